// The iterators of a user dictionary. Each wraps one iterator of the inner mutable dictionary and
// forwards to it, except that it stands only on what has been counted, and that it answers
// scores where the inner iterator would give raw payloads:
//
// - a key iterator (depth-first or breadth-first) passes over entries with count 0 and gives
//   the entry score of the count as payload;
// - a value iterator stands once on every value, on the last of its entries, passes over values
//   whose summed count (derived and unreadable entries left out) is 0, and gives the value score
//   of the sum as payload and as value data;
// - a traversal of the entries of values stands on every counted entry of the values it reaches
//   and gives neither payload nor value data.
//
// Stepping happens after every successful `Extend`, `Next` and `MoveToLevel`; `Pop`, `Reset`,
// `Expand` and `Rollback` are forwarded as they are.
#ifndef KEYLATTICE_USER_USER_DICTIONARY_ITERATORS_H_
#define KEYLATTICE_USER_USER_DICTIONARY_ITERATORS_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dictionary/dictionary_interface.h"
#include "storage/memory_chunk.h"
#include "user/mutable_dictionary_interface.h"
#include "user/user_dictionary.h"

namespace i18n_input::engine::hmm::user_dictionary {

// The forwarding that both iterator interfaces share, and the stepping over uncounted entries.
template <typename Interface>
class IteratorBase : public Interface {
 public:
  bool GetKey(std::string* key) override { return inner_->GetKey(key); }
  bool GetValue(std::string* value) override { return inner_->GetValue(value); }
  bool GetPayload(MemoryChunk* payload) override {
    return count_ > 0 && dictionary_->GetEntryScore(count_, payload);
  }
  bool GetValueData(MemoryChunk* value_data) override { return inner_->GetValueData(value_data); }
  bool GetId(uint64_t* id) override { return inner_->GetId(id); }
  bool GetFingerprint(uint16_t* fingerprint) override {
    return inner_->GetFingerprint(fingerprint);
  }
  bool Done() override { return inner_->Done(); }

  IteratorBase(const UserDictionary* dictionary, ReleasedPtr<Interface> inner)
      : dictionary_(dictionary), inner_(std::move(inner)) {}

 protected:
  Interface& inner() { return *inner_; }
  const UserDictionary& dictionary() const { return *dictionary_; }

  // Whether the inner iterator stands on an entry.
  bool OnEntry() {
    uint64_t id;
    return !inner_->Done() && inner_->GetId(&id);
  }

  // The decoded payload of the inner iterator's entry.
  bool ReadFields(UserDictionary::PayloadFields* fields) {
    return inner_->GetPayload(&payload_) && dictionary_->DecodePayload(payload_, fields);
  }

  // Moves on to the first entry, from the current one on, whose count is above 0.
  void StepToCountedEntry() {
    count_ = 0;
    for (; OnEntry(); inner_->Next()) {
      UserDictionary::PayloadFields fields;
      if (ReadFields(&fields) && fields.count > 0) {
        count_ = fields.count;
        return;
      }
    }
  }

  // The count (or summed count) found by the last stepping; 0 for none.
  int64_t count_ = 0;

 private:
  const UserDictionary* dictionary_;
  ReleasedPtr<Interface> inner_;
  MemoryChunk payload_;
};

// The depth-first iterators: `Step` runs after each successful extension and each `Next`.
class DFSIteratorBase : public IteratorBase<DictionaryInterface::Iterator> {
 public:
  using IteratorBase::IteratorBase;

  bool Extend(const char* bytes, uint64_t length) override {
    if (!inner().Extend(bytes, length)) {
      count_ = 0;
      return false;
    }
    Step();
    return true;
  }
  bool Pop() override {
    count_ = 0;
    return inner().Pop();
  }
  uint64_t GetDepth() override { return inner().GetDepth(); }
  void Next() override {
    inner().Next();
    Step();
  }
  void Reset() override {
    count_ = 0;
    inner().Reset();
  }

 protected:
  virtual void Step() { StepToCountedEntry(); }
};

// Every counted entry, from its key.
class KeyIterator final : public DFSIteratorBase {
 public:
  using DFSIteratorBase::DFSIteratorBase;
};

// Every counted value once, with the value score.
class ValueIterator final : public DFSIteratorBase {
 public:
  ValueIterator(const UserDictionary* dictionary, DictionaryInterface::IteratorPtr inner);

  bool GetPayload(MemoryChunk* payload) override;
  bool GetValueData(MemoryChunk* value_data) override;

 private:
  void Step() override;
  // Sums the counts of the value's entries from the current one to the value's last, on which
  // the inner iterator is left. False when the walk ran into another value (or off the end)
  // before the list said it should; the inner iterator then stands there.
  bool SumToLastEntry(int64_t* sum);
  // The value node of the inner iterator's entry.
  bool CurrentNode(uint32_t* node);

  MutableDictionaryInterface::IteratorBase* entries_;
};

// The counted entries of the values reached, each from its key; for finding a value's keys.
class TraverseByEntryValueIterator final : public DFSIteratorBase {
 public:
  using DFSIteratorBase::DFSIteratorBase;

  // Not offered: they log that they should not be called.
  bool GetPayload(MemoryChunk* payload) override;
  bool GetValueData(MemoryChunk* value_data) override;
};

// The breadth-first key iterator.
class BFSKeyIterator final : public IteratorBase<DictionaryInterface::BFSIterator> {
 public:
  using IteratorBase::IteratorBase;

  void Expand(const BFSExpandEdge& edge) override { inner().Expand(edge); }
  bool MoveToLevel(int32_t level) override {
    inner().MoveToLevel(level);
    StepToCountedEntry();
    return !inner().Done();
  }
  void Rollback(int32_t level) override { inner().Rollback(level); }
  bool GetCurrentNode(uint32_t* node) override { return inner().GetCurrentNode(node); }
  bool GetEdgePath(uint32_t node, std::vector<std::pair<uint32_t, uint32_t>>* path) override {
    return inner().GetEdgePath(node, path);
  }
  bool GetNodeInfo(uint32_t node, std::pair<uint32_t, uint32_t>* info) override {
    return inner().GetNodeInfo(node, info);
  }
  bool GetNodeScore(uint32_t node, float* score) override {
    return inner().GetNodeScore(node, score);
  }
  // An expansion or a rollback may have taken the inner iterator off its entry.
  bool GetPayload(MemoryChunk* payload) override {
    return OnEntry() && IteratorBase::GetPayload(payload);
  }
  bool HasValue() override { return inner().HasValue(); }
  void Next() override {
    inner().Next();
    StepToCountedEntry();
  }
  void SetPruner(BFSPrunerInterface* pruner) override { inner().SetPruner(pruner); }
  void SetPrefixArbiter(BFSPrefixArbiterInterface* arbiter) override {
    inner().SetPrefixArbiter(arbiter);
  }
};

}  // namespace i18n_input::engine::hmm::user_dictionary

#endif  // KEYLATTICE_USER_USER_DICTIONARY_ITERATORS_H_
