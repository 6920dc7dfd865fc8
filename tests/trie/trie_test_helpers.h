// Small helpers that the trie tests share: values as chunks, saved images, tries built from key
// sets, and the image of a marisa trie without keys.
#ifndef KEYLATTICE_TESTS_TRIE_TRIE_TEST_HELPERS_H_
#define KEYLATTICE_TESTS_TRIE_TRIE_TEST_HELPERS_H_

#include <marisa.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "storage/memory_chunk.h"
#include "storage/persister.h"
#include "tests/storage/image_test_util.h"
#include "trie/trie_builder_interface.h"
#include "trie/trie_factory.h"
#include "trie/trie_interface.h"

namespace i18n_input::engine::hmm::testing {

using engine::testing::BytesOf;
using engine::testing::ChunkOf;

inline MemoryChunk WordChunk(uint32_t word) {
  std::string bytes(sizeof word, '\0');
  std::memcpy(bytes.data(), &word, sizeof word);
  return ChunkOf(bytes);
}

inline uint32_t WordOf(const MemoryChunk& chunk) {
  uint32_t word = 0;
  if (chunk.size() >= sizeof word) std::memcpy(&word, chunk.data(), sizeof word);
  return word;
}

// The bytes that `Save` writes; empty when it fails.
inline std::string SavedBytes(const TrieInterface& trie) {
  bool ok = false;
  std::string bytes = engine::testing::WrittenBy(
      [&trie](StoragePersisterInterface* w) { return trie.Save(w); }, &ok);
  return ok ? bytes : std::string();
}

// Builds a trie of the kind from sorted keys with 4-byte values, over the bytes 1 to 255.
inline std::unique_ptr<TrieInterface> BuildTrie(const std::string& kind,
                                                const std::map<std::string, uint32_t>& keys) {
  std::unique_ptr<TrieBuilderInterface> builder = CreateTrieBuilder(kind);
  if (builder == nullptr) return nullptr;
  TrieBuilderInterface::Options options;
  for (int byte = 1; byte < 256; ++byte) options.alphabet.push_back(static_cast<uint8_t>(byte));
  // The wrapping kinds keep their keys in a double-array trie and values of one word.
  options.inner_type_name = "DATrie";
  options.value_size = sizeof(uint32_t);
  std::vector<TrieBuilderInterface::Entry> entries;
  for (const auto& [key, value] : keys) {
    TrieBuilderInterface::Entry entry;
    entry.key = TextSpan(key);
    entry.values.push_back(WordChunk(value));
    entries.push_back(std::move(entry));
  }
  return builder->Build(options, &entries);
}

// A marisa trie without keys as the library writes it, framed and padded as a MarisaTrie image.
inline std::string EmptyMarisaTrieBytes() {
  marisa::Keyset none;
  marisa::Trie library;
  library.build(none);
  std::ostringstream stream;
  stream << library;
  const std::string image = stream.str();
  const uint64_t sizes[2] = {image.size(), 4};
  std::string bytes(reinterpret_cast<const char*>(sizes), sizeof sizes);
  bytes += image;
  bytes.append((8 - image.size() % 8) % 8, '\0');
  return bytes;
}

}  // namespace i18n_input::engine::hmm::testing

#endif  // KEYLATTICE_TESTS_TRIE_TRIE_TEST_HELPERS_H_
