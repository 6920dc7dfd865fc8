// The depth-first and breadth-first iterators of the double-array trie. Each holds its trie by
// plain pointer; the trie must not be edited while they are in use.
#ifndef KEYLATTICE_TRIE_DA_DA_TRIE_ITERATORS_H_
#define KEYLATTICE_TRIE_DA_DA_TRIE_ITERATORS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "storage/memory_chunk.h"
#include "trie/bfs_trie_iterator_base.h"
#include "trie/da/da_trie.h"
#include "trie/trie_interface.h"

namespace i18n_input::engine::hmm {

// Keeps the accumulated key and the node reached by each extension; a kind decides the current
// entry from them.
class DATrie::IteratorBase : public TrieInterface::Iterator {
 public:
  explicit IteratorBase(const DATrie* trie) : trie_(trie) {}

  bool Extend(const char* text, uint64_t length) override;
  bool Pop() override;
  uint64_t GetDepth() override { return stack_.size(); }
  bool GetKey(std::string* key) override { return trie_->GetKey(id_, key); }
  bool GetValue(MemoryChunk* value) override;
  bool GetValueIndex(uint64_t* index) override;
  bool GetId(uint32_t* id) override;
  bool Done() override { return id_ == 0; }
  void Reset() override;

 protected:
  // Sets the current entry from the accumulated key.
  virtual void Search() = 0;

  uint32_t top_node() const { return stack_.empty() ? da::kRoot : stack_.back().node; }

  struct Extension {
    uint64_t length_before;
    uint32_t node;
  };

  const DATrie* trie_;
  std::string key_;
  std::vector<Extension> stack_;
  // 0 when there is no current entry.
  uint32_t id_ = 0;
  uint32_t value_ = 0;
};

class DATrie::ExactMatchIterator : public DATrie::IteratorBase {
 public:
  using IteratorBase::IteratorBase;
  void Next() override { id_ = 0; }

 protected:
  void Search() override { id_ = trie_->KeyEndOf(top_node(), &value_); }
};

// Visits the keys that start with the accumulated key, in byte order with a key before its
// extensions.
class DATrie::PrefixMatchIterator : public DATrie::IteratorBase {
 public:
  using IteratorBase::IteratorBase;
  void Next() override;

 protected:
  void Search() override;

 private:
  // The node of the accumulated key.
  uint32_t prefix_unit_ = 0;
};

class DATrie::BFSIteratorBase : public BFSTrieIteratorBase<uint32_t> {
 public:
  BFSIteratorBase(const DATrie* trie, const TrieInterface::BFSIteratorOptions& options)
      : BFSTrieIteratorBase(options), trie_(trie) {}

 protected:
  bool ExtendFromNode(const TextSpan& text, const Node& node, uint32_t source_level, uint32_t index,
                      uint32_t* out) override;
  bool ExtendFromRoot(const TextSpan& text, uint32_t* out) override;
  bool IsNodeExhausted() override { return id_ == 0; }
  bool GetEntryId(uint32_t* id) override;
  bool GetEntryValue(MemoryChunk* value) override;
  bool GetEntryValueIndex(uint64_t* index) override;
  bool GetEntryKey(std::string* key) override;

  const DATrie* trie_;
  uint32_t id_ = 0;
  uint32_t value_ = 0;
};

// The keys that end exactly at a visited node.
class DATrie::BFSExactMatchIterator : public DATrie::BFSIteratorBase {
 public:
  using BFSIteratorBase::BFSIteratorBase;

 protected:
  bool VisitNode(const Node& node, bool accepted, uint32_t level, uint32_t index) override;
  void AdvanceInNode() override { id_ = 0; }
  bool EntryHasValue() override { return id_ != 0; }
};

// At an accepted node, every key below it in prefix order; elsewhere the node's own key.
class DATrie::BFSPrefixIterator : public DATrie::BFSIteratorBase {
 public:
  using BFSIteratorBase::BFSIteratorBase;

 protected:
  bool VisitNode(const Node& node, bool accepted, uint32_t level, uint32_t index) override;
  void AdvanceInNode() override;
  bool EntryHasValue() override;

 private:
  bool exact_visit_ = false;
  // The visited node's unit.
  uint32_t unit_ = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TRIE_DA_DA_TRIE_ITERATORS_H_
