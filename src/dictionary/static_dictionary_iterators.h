// The iterators of `StaticDictionary`. Key iterators walk the key trie and, on each key, step
// through the key's entries; value iterators walk the value trie. The depth-first and the
// breadth-first forms differ only in how they move, so each form is a thin layer over a cursor
// that reads entries (keys) or value strings (values).
#ifndef KEYLATTICE_DICTIONARY_STATIC_DICTIONARY_ITERATORS_H_
#define KEYLATTICE_DICTIONARY_STATIC_DICTIONARY_ITERATORS_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dictionary/dictionary_interface.h"
#include "dictionary/forwarded_bfs_queries.h"
#include "dictionary/static_dictionary.h"
#include "trie/trie_interface.h"

namespace i18n_input::engine::hmm {
namespace static_dictionary_internal {

// Stands on one entry of one key at a time. Keys whose range cannot be read, is empty or passes
// the entry count are skipped, so the cursor is either on an entry of a sound key or done.
template <typename Interface, typename TrieIterator>
class KeyCursor : public Interface {
 public:
  using DictionaryIterator = Interface;

  KeyCursor(const StaticDictionary* dictionary, ReleasedPtr<TrieIterator> trie_iterator)
      : dictionary_(dictionary), trie_iterator_(std::move(trie_iterator)) {}

  bool GetKey(std::string* key) override { return trie_iterator_->GetKey(key); }
  bool GetValue(std::string* value) override {
    uint32_t value_id;
    return CurrentValueId(&value_id) && dictionary_->GetValueString(value_id, value);
  }
  bool GetPayload(MemoryChunk* payload) override {
    uint32_t entry;
    return CurrentEntry(&entry) && dictionary_->GetEntryPayload(entry, payload);
  }
  bool GetValueData(MemoryChunk* value_data) override {
    uint32_t value_id;
    return CurrentValueId(&value_id) && dictionary_->GetValueData(value_id, value_data);
  }
  // Read in place, without a chunk.
  bool GetPayloadByte(MemoryChunk* /*scratch*/, uint8_t* byte) override {
    uint32_t entry;
    return CurrentEntry(&entry) && dictionary_->GetEntryPayloadByte(entry, byte);
  }
  bool GetValueWord(MemoryChunk* /*scratch*/, uint64_t* word) override {
    uint32_t value_id;
    return CurrentValueId(&value_id) && dictionary_->GetValueWord(value_id, word);
  }
  bool GetId(uint64_t* id) override {
    uint32_t key_id;
    if (!trie_iterator_->GetId(&key_id)) return false;
    if (id != nullptr) *id = dictionary_utils::MakeEntryId(key_id, position_);
    return true;
  }
  bool GetFingerprint(uint16_t* fingerprint) override {
    uint32_t value_id;
    return CurrentValueId(&value_id) && dictionary_->GetValueFingerprint(value_id, fingerprint);
  }
  bool ReadEntry(MemoryChunk* /*scratch*/, DictionaryEntryFields* fields) override {
    // On an entry, the key is the one whose id was read when the cursor settled on it.
    uint32_t entry;
    if (CurrentEntry(&entry)) {
      fields->id = dictionary_utils::MakeEntryId(key_id_, position_);
      ReadCells(entry, fields);
      return true;
    }
    uint32_t key_id;
    if (!trie_iterator_->GetId(&key_id)) return false;
    fields->id = dictionary_utils::MakeEntryId(key_id, position_);
    fields->has_payload_byte = false;
    fields->has_fingerprint = false;
    fields->value_word = 0;
    fields->has_value_id = false;
    fields->value_id = 0;
    return true;
  }
  // Reads the fields of the current entry and the key's further entries, and steps past them;
  // false, with nothing read, when the cursor stands on no entry. The key's id and range were
  // read when the cursor settled on it, so only each entry's cells are read here.
  bool ReadEntriesOfKey(std::vector<DictionaryEntryFields>* out) {
    uint32_t entry;
    if (!CurrentEntry(&entry)) return false;
    for (; position_ < range_.count; ++position_, ++entry) {
      DictionaryEntryFields& fields = out->emplace_back();
      fields.id = dictionary_utils::MakeEntryId(key_id_, position_);
      ReadCells(entry, &fields);
    }
    trie_iterator_->Next();
    SkipToValidKey();
    return true;
  }
  bool Done() override { return trie_iterator_->Done(); }
  void Next() override {
    if (position_ < range_.count) ++position_;
    if (position_ >= range_.count) {
      trie_iterator_->Next();
      SkipToValidKey();
    }
  }

 protected:
  void ClearRange() {
    range_ = {};
    position_ = 0;
  }

  void SkipToValidKey() {
    ClearRange();
    while (!trie_iterator_->Done()) {
      uint32_t key_id;
      StaticDictionary::Range range;
      if (trie_iterator_->GetId(&key_id) && dictionary_->GetRange(key_id, &range) &&
          range.count != 0 && uint64_t{range.first} + range.count <= dictionary_->GetNumEntries()) {
        range_ = range;
        key_id_ = key_id;
        return;
      }
      trie_iterator_->Next();
    }
  }

  TrieIterator& inner() { return *trie_iterator_; }

 private:
  // The entry index that the cursor stands on; false when it stands on none.
  bool CurrentEntry(uint32_t* entry) {
    if (position_ >= range_.count || trie_iterator_->Done()) return false;
    *entry = range_.first + position_;
    return true;
  }
  // What a merge reads of entry `entry` besides its id.
  void ReadCells(uint32_t entry, DictionaryEntryFields* fields) const {
    dictionary_->ReadEntryCells(entry, fields);
  }
  // The fingerprint, the value and the value data of an entry all start from its value id, so
  // the id of the last entry asked about is kept.
  bool CurrentValueId(uint32_t* value_id) {
    uint32_t entry;
    return CurrentEntry(&entry) && ValueIdOf(entry, value_id);
  }
  bool ValueIdOf(uint32_t entry, uint32_t* value_id) {
    if (entry != looked_up_entry_) {
      has_value_id_ = dictionary_->GetEntryValueId(entry, &value_id_);
      looked_up_entry_ = entry;
    }
    *value_id = value_id_;
    return has_value_id_;
  }

  // No entry index reaches this: a sound range ends at or before the entry count.
  static constexpr uint32_t kNoEntry = 0xffffffffu;

  const StaticDictionary* dictionary_;
  ReleasedPtr<TrieIterator> trie_iterator_;
  StaticDictionary::Range range_;
  // The trie id of the key whose range `range_` is.
  uint32_t key_id_ = 0;
  uint32_t position_ = 0;
  uint32_t looked_up_entry_ = kNoEntry;
  uint32_t value_id_ = 0;
  bool has_value_id_ = false;
};

// Stands on value strings: the string is the value, its trie id the value id, and it knows no
// key or payload. A dictionary whose trie holds its keys too marks its values (`IsValue`) and
// keeps their data records beside the trie; the cursor passes over the strings that are not
// values. In a trie of values alone every string is one, and its trie value is its data.
template <typename Dictionary, typename Interface, typename TrieIterator>
class ValueCursor : public Interface {
 public:
  using DictionaryIterator = Interface;

  ValueCursor(const Dictionary* dictionary, ReleasedPtr<TrieIterator> trie_iterator)
      : dictionary_(dictionary), trie_iterator_(std::move(trie_iterator)) {}

  bool GetKey(std::string* /*key*/) override { return false; }
  bool GetValue(std::string* value) override { return trie_iterator_->GetKey(value); }
  bool GetPayload(MemoryChunk* /*payload*/) override { return false; }
  bool GetValueData(MemoryChunk* value_data) override {
    if constexpr (kMarksValues) {
      uint32_t value_id;
      return trie_iterator_->GetId(&value_id) && dictionary_->GetValueData(value_id, value_data);
    } else {
      return trie_iterator_->GetValue(value_data);
    }
  }
  bool GetId(uint64_t* id) override {
    uint32_t value_id;
    if (!trie_iterator_->GetId(&value_id)) return false;
    if (id != nullptr) *id = value_id;
    return true;
  }
  bool GetFingerprint(uint16_t* fingerprint) override {
    uint32_t value_id;
    return trie_iterator_->GetId(&value_id) &&
           dictionary_->GetValueFingerprint(value_id, fingerprint);
  }
  bool Done() override { return trie_iterator_->Done(); }
  void Next() override {
    trie_iterator_->Next();
    SkipToValidKey();
  }

 protected:
  void ClearRange() {}
  void SkipToValidKey() {
    if constexpr (kMarksValues) {
      uint32_t id;
      while (!trie_iterator_->Done() && !(trie_iterator_->GetId(&id) && dictionary_->IsValue(id))) {
        trie_iterator_->Next();
      }
    }
  }
  TrieIterator& inner() { return *trie_iterator_; }

 private:
  static constexpr bool kMarksValues = requires(const Dictionary& dictionary, uint32_t id) {
    dictionary.IsValue(id);
  };

  const Dictionary* dictionary_;
  ReleasedPtr<TrieIterator> trie_iterator_;
};

// The depth-first moves over a cursor.
template <typename Cursor>
class DepthFirst : public Cursor {
 public:
  using Cursor::Cursor;

  bool Extend(const char* bytes, uint64_t length) override {
    if (!this->inner().Extend(bytes, length)) return false;
    SettleOnKey();
    return true;
  }
  bool Pop() override {
    this->ClearRange();
    return this->inner().Pop();
  }
  uint64_t GetDepth() override { return this->inner().GetDepth(); }
  // A cursor extends with whatever its trie extends with.
  bool GetNextBytes(ByteSet* bytes) override { return this->inner().GetNextBytes(bytes); }
  void Reset() override {
    this->inner().Reset();
    this->ClearRange();
  }
  void ReadKeyEntries(MemoryChunk* scratch, std::vector<DictionaryEntryFields>* fields) override {
    if constexpr (requires { this->ReadEntriesOfKey(fields); }) {
      if (this->ReadEntriesOfKey(fields)) return;
    }
    Cursor::DictionaryIterator::ReadKeyEntries(scratch, fields);
  }

 private:
  // Out of line: most extensions that a lattice search tries fail, and this keeps their path a
  // bare forward to the trie.
  [[gnu::noinline]] void SettleOnKey() { this->SkipToValidKey(); }
};

// The breadth-first moves and the lattice queries over a cursor.
template <typename Cursor>
class BreadthFirst : public ForwardedBFSQueries<Cursor> {
 public:
  using ForwardedBFSQueries<Cursor>::ForwardedBFSQueries;

  bool MoveToLevel(int32_t level) override {
    const bool moved = this->inner().MoveToLevel(level);
    this->SkipToValidKey();
    return moved;
  }
};

// The match types that the dictionaries' iterators take.
inline bool IsMatchType(uint32_t type) {
  return type == DictionaryInterface::kExactMatch || type == DictionaryInterface::kPrefixMatch;
}

// The dictionary iterator `Wrapper` over a trie iterator; null when the trie gave none.
template <typename Wrapper, typename Dictionary, typename TrieIterator>
auto WrapTrieIterator(const Dictionary* dictionary, ReleasedPtr<TrieIterator> trie_iterator)
    -> ReleasedPtr<typename Wrapper::DictionaryIterator> {
  if (trie_iterator == nullptr) return nullptr;
  return ReleasedPtr<typename Wrapper::DictionaryIterator>(
      new Wrapper(dictionary, std::move(trie_iterator)));
}

}  // namespace static_dictionary_internal

class StaticDictionary::KeyIterator final
    : public static_dictionary_internal::DepthFirst<static_dictionary_internal::KeyCursor<
          DictionaryInterface::Iterator, TrieInterface::Iterator>> {
 public:
  using DepthFirst::DepthFirst;
};

class StaticDictionary::ValueIterator final
    : public static_dictionary_internal::DepthFirst<static_dictionary_internal::ValueCursor<
          StaticDictionary, DictionaryInterface::Iterator, TrieInterface::Iterator>> {
 public:
  using DepthFirst::DepthFirst;
};

class StaticDictionary::BFSKeyIterator final
    : public static_dictionary_internal::BreadthFirst<static_dictionary_internal::KeyCursor<
          DictionaryInterface::BFSIterator, TrieInterface::BFSIterator>> {
 public:
  using BreadthFirst::BreadthFirst;
};

class StaticDictionary::BFSValueIterator final
    : public static_dictionary_internal::BreadthFirst<static_dictionary_internal::ValueCursor<
          StaticDictionary, DictionaryInterface::BFSIterator, TrieInterface::BFSIterator>> {
 public:
  using BreadthFirst::BreadthFirst;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DICTIONARY_STATIC_DICTIONARY_ITERATORS_H_
