// The iterators of the single-trie mutable dictionary. Each walks the trie with one of its
// iterators and turns every node into the entries of its list in which the node has the
// iterator's role: the key for key iterators, the value for value iterators. Entries of one node
// come in list order before the walk moves on to the next node; nodes without such an entry are
// passed over.
#ifndef KEYLATTICE_USER_SINGLE_TRIE_ITERATORS_H_
#define KEYLATTICE_USER_SINGLE_TRIE_ITERATORS_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dictionary/dictionary_interface.h"
#include "storage/memory_chunk.h"
#include "trie/trie_interface.h"
#include "user/mutable_dictionary_interface.h"
#include "user/single_trie_parts.h"

namespace i18n_input::engine::hmm {
namespace single_trie {

// The walk over entries shared by the depth-first and the breadth-first iterators, and the
// entry operations that both interfaces have. `Interface` is the dictionary iterator interface,
// `TrieIterator` the trie iterator walked.
template <typename Interface, typename TrieIterator>
class CommonIterator : public Interface, public MutableDictionaryInterface::IteratorBase {
 public:
  // The rank of the current entry among its node's entries of the iterator's role.
  uint64_t GetEntryIndex() const override { return has_record_ ? place_.rank : 0; }
  // The number of those entries.
  uint64_t GetEntryCount() const override;

  bool GetKey(std::string* key) override;
  bool GetValue(std::string* value) override;
  bool GetPayload(MemoryChunk* payload) override;
  // There is no value data: an empty chunk.
  bool GetValueData(MemoryChunk* value_data) override {
    return mutable_dictionary::CopyToChunk(nullptr, 0, value_data);
  }
  bool GetId(uint64_t* id) override;
  bool GetFingerprint(uint16_t* fingerprint) override;
  bool Done() override { return !has_record_ || iterator_->Done(); }
  // Moves to the next entry of the role, in this node's list or in the next nodes.
  void Next() override;

 protected:
  CommonIterator(const Parts& parts, bool value_fingerprints, ReleasedPtr<TrieIterator> iterator,
                 bool key_side)
      : parts_(parts),
        value_fingerprints_(value_fingerprints),
        key_side_(key_side),
        iterator_(std::move(iterator)) {}

  TrieIterator& trie_iterator() { return *iterator_; }
  bool has_record() const { return has_record_; }

  // Forgets the current entry.
  void Clear() { has_record_ = false; }
  // Stands on the first entry of the role from the trie iterator's current node on.
  void Settle();

 private:
  // Takes the trie iterator's current node and its list.
  bool EnterNode();

  Parts parts_;
  bool value_fingerprints_;
  bool key_side_;
  ReleasedPtr<TrieIterator> iterator_;
  bool has_record_ = false;
  uint32_t node_ = 0;
  EntryList list_;
  ListPlace place_;
  Record record_;
  // Counted on demand for the current node.
  mutable int64_t role_count_ = -1;
  MemoryChunk node_value_;
  MemoryChunk counterpart_value_;
};

// A depth-first key or value iterator over a trie iterator of any match kind.
class DFSIterator final
    : public CommonIterator<DictionaryInterface::Iterator, TrieInterface::Iterator> {
 public:
  DFSIterator(const Parts& parts, bool value_fingerprints, TrieInterface::IteratorPtr iterator,
              bool key_side)
      : CommonIterator(parts, value_fingerprints, std::move(iterator), key_side) {}

  bool Extend(const char* bytes, uint64_t length) override;
  bool Pop() override;
  uint64_t GetDepth() override { return trie_iterator().GetDepth(); }
  void Reset() override;
};

// The breadth-first key iterator: the trie's breadth-first iterator, standing on entries.
class BFSKeyIterator final
    : public CommonIterator<DictionaryInterface::BFSIterator, TrieInterface::BFSIterator> {
 public:
  BFSKeyIterator(const Parts& parts, bool value_fingerprints,
                 TrieInterface::BFSIteratorPtr iterator)
      : CommonIterator(parts, value_fingerprints, std::move(iterator), /*key_side=*/true) {}

  void Expand(const BFSExpandEdge& edge) override;
  bool MoveToLevel(int32_t level) override;
  void Rollback(int32_t level) override;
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
  bool HasValue() override { return trie_iterator().HasValue(); }
  void SetPruner(BFSPrunerInterface* pruner) override { trie_iterator().SetPruner(pruner); }
  void SetPrefixArbiter(BFSPrefixArbiterInterface* arbiter) override {
    trie_iterator().SetPrefixArbiter(arbiter);
  }

 private:
  // The level of the last `MoveToLevel`.
  int64_t level_ = -1;
};

}  // namespace single_trie
}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_USER_SINGLE_TRIE_ITERATORS_H_
