// Fixtures shared by the dictionary tests: entry lists that own their strings, byte helpers and
// readers that collect what an iterator walks.
#ifndef KEYLATTICE_TESTS_DICTIONARY_DICTIONARY_FIXTURES_H_
#define KEYLATTICE_TESTS_DICTIONARY_DICTIONARY_FIXTURES_H_

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dictionary/dictionary_interface.h"
#include "storage/memory_chunk.h"
#include "trie/trie_interface.h"

namespace i18n_input::engine::hmm::testing {

struct TestEntry {
  TestEntry(std::string key, std::string value, uint8_t payload = 0, std::string value_data = "")
      : key(std::move(key)),
        value(std::move(value)),
        payload(payload),
        value_data(std::move(value_data)) {}

  std::string key;
  std::string value;
  uint8_t payload = 0;
  std::string value_data;
};

MemoryChunk ChunkOf(std::string_view bytes);
// The four bytes of a stored u32.
std::string U32(uint32_t value);
std::string StringOf(const MemoryChunk& chunk);

// Builder entries over strings that the list owns.
class EntryList {
 public:
  explicit EntryList(std::vector<TestEntry> source);
  EntryList(const EntryList&) = delete;
  EntryList& operator=(const EntryList&) = delete;

  std::vector<DictionaryBuilderInterface::Entry>* entries() { return &entries_; }

 private:
  std::vector<TestEntry> source_;
  std::vector<DictionaryBuilderInterface::Entry> entries_;
};

// Marisa tries for keys and values.
DictionaryBuilderInterface::Options StaticOptions(bool compact);

std::string SaveToString(const DictionaryInterface& dictionary);

// A loaded trie of the keys, each with the given value, through the kind's builder; key ids go
// to `ids` when given.
std::unique_ptr<TrieInterface> BuildTrie(const std::string& type,
                                         const std::vector<std::string>& keys,
                                         const std::vector<std::string>& values,
                                         std::vector<uint32_t>* ids = nullptr);

// What one iterator step shows.
struct Found {
  std::string key;
  std::string value;
  int payload = -1;
  std::string value_data;
  uint64_t id = 0;

  bool operator==(const Found&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Found& found);

// Every step from the iterator's current one until it is done.
std::vector<Found> Drain(DictionaryInterface::Iterator* iterator);
std::vector<Found> Drain(DictionaryInterface::BFSIterator* iterator);

// The entries under an exact (or prefix) look-up of `text`.
std::vector<Found> LookUp(const DictionaryInterface& dictionary, uint32_t type,
                          std::string_view text);

// For exact and prefix match: a breadth-first key walk along `word`, one byte per level, finds
// at each level the entries, in any order, that a depth-first look-up of the prefix finds.
void ExpectBreadthFirstFindsWhatDepthFirstFinds(const DictionaryInterface& dictionary,
                                                const std::string& word);

}  // namespace i18n_input::engine::hmm::testing

#endif  // KEYLATTICE_TESTS_DICTIONARY_DICTIONARY_FIXTURES_H_
