// The iterators of the two-trie mutable dictionary. Each walks one trie with that trie's own
// iterator and turns every node into the entries of its list: all entries of one node, in list
// order, before the next node in the trie iterator's order. A key iterator walks the key trie
// and hands out key-side ids; a value iterator walks the value trie and hands out value-side ids.
//
// An iterator stands only on entries whose record it can read: nodes with empty lists (or with
// damaged ones) are passed over, so no read ever answers from an entry that is not current.
#ifndef KEYLATTICE_USER_MUTABLE_DICTIONARY_ITERATORS_H_
#define KEYLATTICE_USER_MUTABLE_DICTIONARY_ITERATORS_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "user/mutable_dictionary.h"

namespace i18n_input::engine::hmm {

// The state that every iterator shares: the trie iterator, the current node's list and the
// current entry's record.
template <typename TrieIterator>
class MutableDictionary::CommonIterator : public MutableDictionaryInterface::IteratorBase {
 public:
  uint64_t GetEntryIndex() const override { return position_; }
  uint64_t GetEntryCount() const override { return list_.count; }

 protected:
  CommonIterator(const MutableDictionary* dictionary, ReleasedPtr<TrieIterator> trie_iterator,
                 bool key_side)
      : dictionary_(dictionary), trie_iterator_(std::move(trie_iterator)), key_side_(key_side) {}

  void ClearEntry() {
    list_ = {};
    position_ = 0;
    record_ = nullptr;
  }

  // Moves to the first readable entry of the trie iterator's current node or of a later node.
  void Settle() {
    ClearEntry();
    while (!trie_iterator_->Done()) {
      if (trie_iterator_->GetId(&node_) && trie_iterator_->GetValue(&node_value_) &&
          mutable_dictionary::ReadEntryList(node_value_, dictionary_->node_size(key_side_),
                                            &list_) &&
          FindReadableEntry()) {
        return;
      }
      trie_iterator_->Next();
      ClearEntry();
    }
  }

  void NextEntry() {
    if (record_ == nullptr) return;
    ++position_;
    if (FindReadableEntry()) return;
    trie_iterator_->Next();
    Settle();
  }

  bool ReadKey(std::string* key) {
    if (record_ == nullptr || key == nullptr) return false;
    if (key_side_) return trie_iterator_->GetKey(key);
    return dictionary_->key_.trie->GetKey(counterpart(), key);
  }

  bool ReadValue(std::string* value) {
    if (record_ == nullptr || value == nullptr) return false;
    if (!key_side_) return trie_iterator_->GetKey(value);
    return dictionary_->value_.trie->GetKey(counterpart(), value);
  }

  bool ReadPayload(MemoryChunk* payload) {
    if (record_ == nullptr || payload == nullptr) return false;
    if (key_side_) {
      return mutable_dictionary::CopyToChunk(record_ + 4, dictionary_->layout_.payload_size,
                                             payload);
    }
    return dictionary_->ReadPayload(counterpart(), node_, payload);
  }

  bool ReadValueData(MemoryChunk* value_data) {
    const MemoryChunk* value_node_value = ValueNodeValue();
    return value_node_value != nullptr &&
           dictionary_->ReadValueDataFrom(*value_node_value, value_data);
  }

  bool ReadFingerprint(uint16_t* fingerprint) {
    if (!dictionary_->layout_.value_fingerprints) return false;
    const MemoryChunk* value_node_value = ValueNodeValue();
    return value_node_value != nullptr &&
           dictionary_->ReadFingerprintFrom(*value_node_value, fingerprint);
  }

  bool ReadId(uint64_t* id) {
    if (record_ == nullptr || id == nullptr) return false;
    *id = mutable_dictionary::MakeEntryId(node_, position_, key_side_);
    return true;
  }

  TrieIterator& trie_iterator() { return *trie_iterator_; }

 private:
  uint32_t counterpart() const { return mutable_dictionary::LoadU32(record_); }

  bool FindReadableEntry() {
    for (; position_ < list_.count; ++position_) {
      record_ = dictionary_->ReadRecord(key_side_, list_, position_);
      if (record_ != nullptr) return true;
    }
    ClearEntry();
    return false;
  }

  // The node value of the current entry's value node: the walked node for a value iterator,
  // the counterpart, fetched afresh, for a key iterator.
  const MemoryChunk* ValueNodeValue() {
    if (record_ == nullptr) return nullptr;
    if (!key_side_) return &node_value_;
    if (!dictionary_->value_.trie->GetValue(counterpart(), 0, &counterpart_value_)) return nullptr;
    return &counterpart_value_;
  }

  const MutableDictionary* dictionary_;
  ReleasedPtr<TrieIterator> trie_iterator_;
  const bool key_side_;
  uint32_t node_ = 0;
  mutable_dictionary::EntryList list_;
  uint32_t position_ = 0;
  const char* record_ = nullptr;
  MemoryChunk node_value_;
  MemoryChunk counterpart_value_;
};

// The depth-first iterators.
class MutableDictionary::DFSIteratorBase
    : public DictionaryInterface::Iterator,
      public MutableDictionary::CommonIterator<TrieInterface::Iterator> {
 public:
  bool Extend(const char* bytes, uint64_t length) override {
    if (!trie_iterator().Extend(bytes, length)) {
      ClearEntry();
      return false;
    }
    Settle();
    return true;
  }
  bool Pop() override {
    ClearEntry();
    return trie_iterator().Pop();
  }
  uint64_t GetDepth() override { return trie_iterator().GetDepth(); }
  bool GetKey(std::string* key) override { return ReadKey(key); }
  bool GetValue(std::string* value) override { return ReadValue(value); }
  bool GetPayload(MemoryChunk* payload) override { return ReadPayload(payload); }
  bool GetValueData(MemoryChunk* value_data) override { return ReadValueData(value_data); }
  bool GetId(uint64_t* id) override { return ReadId(id); }
  bool GetFingerprint(uint16_t* fingerprint) override { return ReadFingerprint(fingerprint); }
  bool Done() override { return trie_iterator().Done(); }
  void Next() override { NextEntry(); }
  void Reset() override {
    ClearEntry();
    trie_iterator().Reset();
  }

 protected:
  using CommonIterator::CommonIterator;
};

// The breadth-first iterator over the key trie. Entries are read as the depth-first key
// iterator reads them; the lattice operations go to the trie's iterator.
class MutableDictionary::BFSIteratorBase
    : public DictionaryInterface::BFSIterator,
      public MutableDictionary::CommonIterator<TrieInterface::BFSIterator> {
 public:
  void Expand(const BFSExpandEdge& edge) override {
    if (static_cast<int64_t>(edge.target_level) <= level_) ClearEntry();
    trie_iterator().Expand(edge);
  }
  bool MoveToLevel(int32_t level) override {
    level_ = level;
    ClearEntry();
    trie_iterator().MoveToLevel(level);
    Settle();
    return !trie_iterator().Done();
  }
  void Rollback(int32_t level) override {
    if (level <= level_) ClearEntry();
    trie_iterator().Rollback(level);
  }
  bool GetCurrentNode(uint32_t* node) override { return trie_iterator().GetCurrentNode(node); }
  bool GetEdgePath(uint32_t node, std::vector<std::pair<uint32_t, uint32_t>>* path) override {
    return trie_iterator().GetEdgePath(node, path);
  }
  bool GetNodeInfo(uint32_t node, std::pair<uint32_t, uint32_t>* info) override {
    return trie_iterator().GetNodeInfo(node, info);
  }
  bool GetNodeScore(uint32_t node, float* score) override {
    return trie_iterator().GetNodeScore(node, score);
  }
  bool GetKey(std::string* key) override { return ReadKey(key); }
  bool GetValue(std::string* value) override { return ReadValue(value); }
  bool GetPayload(MemoryChunk* payload) override { return ReadPayload(payload); }
  bool GetValueData(MemoryChunk* value_data) override { return ReadValueData(value_data); }
  bool GetId(uint64_t* id) override { return ReadId(id); }
  bool GetFingerprint(uint16_t* fingerprint) override { return ReadFingerprint(fingerprint); }
  bool HasValue() override { return trie_iterator().HasValue(); }
  void Next() override { NextEntry(); }
  bool Done() override { return trie_iterator().Done(); }
  void SetPruner(BFSPrunerInterface* pruner) override { trie_iterator().SetPruner(pruner); }
  void SetPrefixArbiter(BFSPrefixArbiterInterface* arbiter) override {
    trie_iterator().SetPrefixArbiter(arbiter);
  }

 protected:
  using CommonIterator::CommonIterator;

 private:
  // The level of the last `MoveToLevel`; -1 before the first.
  int32_t level_ = -1;
};

// Walks the key trie: each entry is seen from its key.
template <typename Base>
class MutableDictionary::KeyIteratorImpl final : public Base {
 public:
  template <typename TrieIteratorPtr>
  KeyIteratorImpl(const MutableDictionary* dictionary, TrieIteratorPtr trie_iterator)
      : Base(dictionary, std::move(trie_iterator), /*key_side=*/true) {}
};

// Walks the value trie: each entry is seen from its value.
template <typename Base>
class MutableDictionary::ValueIteratorImpl final : public Base {
 public:
  template <typename TrieIteratorPtr>
  ValueIteratorImpl(const MutableDictionary* dictionary, TrieIteratorPtr trie_iterator)
      : Base(dictionary, std::move(trie_iterator), /*key_side=*/false) {}
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_USER_MUTABLE_DICTIONARY_ITERATORS_H_
