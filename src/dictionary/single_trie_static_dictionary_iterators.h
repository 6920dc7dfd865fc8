// The iterators of `SingleTrieStaticDictionary`. All of them walk the one trie: key iterators
// stand on the entries of each trie string that has a sound range, value iterators on the trie
// strings that the node flags mark as values. They share the depth-first and breadth-first moves
// of the static dictionary's iterators.
#ifndef KEYLATTICE_DICTIONARY_SINGLE_TRIE_STATIC_DICTIONARY_ITERATORS_H_
#define KEYLATTICE_DICTIONARY_SINGLE_TRIE_STATIC_DICTIONARY_ITERATORS_H_

#include <cstdint>
#include <string>
#include <utility>

#include "dictionary/dictionary_interface.h"
#include "dictionary/entry_id.h"
#include "dictionary/single_trie_static_dictionary.h"
#include "dictionary/static_dictionary_iterators.h"
#include "trie/trie_interface.h"

namespace i18n_input::engine::hmm {
namespace single_trie_internal {

// Stands on one entry of one key at a time: each entry of the key's range in table order, or the
// key itself for an identity entry. Keys whose range cannot be read or passes the table are
// skipped, so the cursor is either on an entry or done.
template <typename Interface, typename TrieIterator>
class KeyCursor : public Interface {
 public:
  using DictionaryIterator = Interface;

  KeyCursor(const SingleTrieStaticDictionary* dictionary, ReleasedPtr<TrieIterator> trie_iterator)
      : dictionary_(dictionary), trie_iterator_(std::move(trie_iterator)) {}

  bool GetKey(std::string* key) override { return trie_iterator_->GetKey(key); }
  bool GetValue(std::string* value) override {
    uint32_t value_id;
    return CurrentValueId(&value_id) && dictionary_->GetString(value_id, value);
  }
  bool GetPayload(MemoryChunk* payload) override {
    if (!OnEntry()) return false;
    if (IsIdentity()) return dictionary_->GetIdentityPayload(payload);
    return dictionary_->GetEntryPayload(range_.start + offset_, payload);
  }
  bool GetValueData(MemoryChunk* value_data) override {
    uint32_t value_id;
    return CurrentValueId(&value_id) && dictionary_->GetValueData(value_id, value_data);
  }
  bool GetId(uint64_t* id) override {
    uint32_t key_id;
    if (!trie_iterator_->GetId(&key_id)) return false;
    if (id != nullptr) *id = dictionary_utils::MakeEntryId(key_id, offset_);
    return true;
  }
  bool GetFingerprint(uint16_t* fingerprint) override {
    uint32_t value_id;
    return CurrentValueId(&value_id) && dictionary_->GetValueFingerprint(value_id, fingerprint);
  }
  bool Done() override { return trie_iterator_->Done(); }
  // An identity entry is the key's one entry, so the step after it goes to the next key.
  void Next() override {
    if (on_entry_ && !IsIdentity() && offset_ + 1 < range_.count) {
      ++offset_;
      return;
    }
    trie_iterator_->Next();
    SkipToValidKey();
  }

 protected:
  void ClearRange() {
    range_ = {};
    offset_ = 0;
    on_entry_ = false;
  }

  void SkipToValidKey() {
    ClearRange();
    while (!trie_iterator_->Done()) {
      uint32_t key_id;
      SingleTrieStaticDictionary::Range range;
      if (trie_iterator_->GetId(&key_id) && dictionary_->GetRange(key_id, &range) &&
          dictionary_->HasEntries(range)) {
        range_ = range;
        offset_ = range.count == 0 ? dictionary_utils::kSelfValuePosition : 0;
        on_entry_ = true;
        return;
      }
      trie_iterator_->Next();
    }
  }

  TrieIterator& inner() { return *trie_iterator_; }

 private:
  bool OnEntry() { return on_entry_ && !trie_iterator_->Done(); }
  bool IsIdentity() const { return range_.count == 0; }
  bool CurrentValueId(uint32_t* value_id) {
    if (!OnEntry()) return false;
    if (IsIdentity()) return trie_iterator_->GetId(value_id);
    return dictionary_->GetEntryValueId(range_.start + offset_, value_id);
  }

  const SingleTrieStaticDictionary* dictionary_;
  ReleasedPtr<TrieIterator> trie_iterator_;
  SingleTrieStaticDictionary::Range range_;
  uint32_t offset_ = 0;
  bool on_entry_ = false;
};

}  // namespace single_trie_internal

class SingleTrieStaticDictionary::KeyIterator final
    : public static_dictionary_internal::DepthFirst<
          single_trie_internal::KeyCursor<DictionaryInterface::Iterator, TrieInterface::Iterator>> {
 public:
  using DepthFirst::DepthFirst;
};

class SingleTrieStaticDictionary::ValueIterator final
    : public static_dictionary_internal::DepthFirst<static_dictionary_internal::ValueCursor<
          SingleTrieStaticDictionary, DictionaryInterface::Iterator, TrieInterface::Iterator>> {
 public:
  using DepthFirst::DepthFirst;
};

class SingleTrieStaticDictionary::BFSKeyIterator final
    : public static_dictionary_internal::BreadthFirst<single_trie_internal::KeyCursor<
          DictionaryInterface::BFSIterator, TrieInterface::BFSIterator>> {
 public:
  using BreadthFirst::BreadthFirst;
};

class SingleTrieStaticDictionary::BFSValueIterator final
    : public static_dictionary_internal::BreadthFirst<static_dictionary_internal::ValueCursor<
          SingleTrieStaticDictionary, DictionaryInterface::BFSIterator,
          TrieInterface::BFSIterator>> {
 public:
  using BreadthFirst::BreadthFirst;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DICTIONARY_SINGLE_TRIE_STATIC_DICTIONARY_ITERATORS_H_
