// Empty single-trie mutable dictionaries of a chosen layout, and the ways of reading one back
// that the tests share.
#ifndef KEYLATTICE_TESTS_USER_SINGLE_TRIE_TEST_UTIL_H_
#define KEYLATTICE_TESTS_USER_SINGLE_TRIE_TEST_UTIL_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/user/mutable_dictionary_test_util.h"
#include "user/single_trie_mutable_dictionary.h"

namespace i18n_input::engine::hmm {

// Builds an empty single-trie dictionary from a layout and flattens what its iterators yield into
// plain structs that tests can compare with ==. The layout's sizes and flags go into the metadata,
// while the two tables are initialised separately and handed over with the trie. WalkKeys and
// WalkValues each open an iterator and pass it to Walk, which extends it by the prefix and copies
// entries until Done().
inline std::unique_ptr<SingleTrieMutableDictionary> NewEmptySingleTrie(
    const MutableLayout& layout) {
  proto::MutableDictionaryMetaData metadata;
  metadata.set_payload_size(layout.payload_size);
  metadata.set_value_record_size(layout.value_data_size);
  metadata.set_key_record_extended(layout.key_fingerprints);
  metadata.set_value_record_extended(layout.value_fingerprints);
  metadata.set_token_category(layout.token_category);
  auto slots = std::make_unique<PTable>();
  slots->Init();
  // The record size must follow the payload size set in the metadata above: a payload_size of 4
  // makes records of 12.
  auto records = std::make_unique<FixedPhraseTable>(8 + layout.payload_size);
  records->Init();
  return std::make_unique<SingleTrieMutableDictionary>(metadata, NewEmptyTrie(layout.trie_type, 6),
                                                       std::move(slots), std::move(records));
}

// One entry as an iterator shows it.
struct WalkedEntry {
  std::string key;
  std::string value;
  std::string payload;
  uint64_t id = 0;
  uint64_t index = 0;
  uint64_t count = 0;

  // Equality covers id, index and count too, so an expected entry has to give them as well as the
  // strings.
  friend bool operator==(const WalkedEntry&, const WalkedEntry&) = default;
};

// The entries that an iterator yields after `Extend(prefix)`.
inline std::vector<WalkedEntry> Walk(DictionaryInterface::Iterator* it, const std::string& prefix) {
  std::vector<WalkedEntry> entries;
  // A null iterator and a prefix that Extend() refuses both give an empty result, so callers
  // cannot tell them apart.
  if (it == nullptr || !it->Extend(prefix.data(), prefix.size())) return entries;
  MutableDictionaryInterface::IteratorBase* base = AsMutableIterator(it);
  for (; !it->Done(); it->Next()) {
    WalkedEntry entry;
    MemoryChunk payload;
    it->GetKey(&entry.key);
    it->GetValue(&entry.value);
    it->GetPayload(&payload);
    entry.payload = TextOf(payload);
    it->GetId(&entry.id);
    // Without the mutable interface, index and count keep their default of 0.
    if (base != nullptr) {
      entry.index = base->GetEntryIndex();
      entry.count = base->GetEntryCount();
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

inline std::vector<WalkedEntry> WalkKeys(const DictionaryInterface& dictionary, uint32_t type,
                                         const std::string& prefix) {
  DictionaryInterface::IteratorPtr it = dictionary.NewKeyIterator(type);
  return Walk(it.get(), prefix);
}

inline std::vector<WalkedEntry> WalkValues(const DictionaryInterface& dictionary, uint32_t type,
                                           const std::string& prefix) {
  DictionaryInterface::IteratorPtr it = dictionary.NewValueIterator(type);
  return Walk(it.get(), prefix);
}

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TESTS_USER_SINGLE_TRIE_TEST_UTIL_H_
