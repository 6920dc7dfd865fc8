// The iterators of `MarisaTrie`: depth-first exact and prefix cursors, and the breadth-first
// exact and prefix iterators over a lattice. Each owns its agents, whose buffers keep their
// capacity from one keystroke to the next.
#ifndef KEYLATTICE_TRIE_MARISA_MARISA_TRIE_ITERATORS_H_
#define KEYLATTICE_TRIE_MARISA_MARISA_TRIE_ITERATORS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "trie/bfs_trie_iterator_base.h"
#include "trie/marisa/marisa_agent.h"
#include "trie/marisa/marisa_predictive_key_cache.h"
#include "trie/marisa/marisa_trie.h"

namespace i18n_input::engine::hmm {

class MarisaTrieIteratorBase : public TrieInterface::Iterator {
 public:
  explicit MarisaTrieIteratorBase(const MarisaTrie* trie) : trie_(trie) {}

  bool Extend(const char* text, uint64_t length) override;
  bool Pop() override;
  uint64_t GetDepth() override { return stack_.size(); }
  bool GetKey(std::string* key) override;
  bool GetValue(MemoryChunk* value) override;
  bool GetValueIndex(uint64_t* index) override;
  bool GetId(uint32_t* id) override;
  bool Done() override { return !found_; }
  void Reset() override;

 protected:
  // Searches again after the key text grew.
  virtual bool Search() = 0;
  // The text of the current key.
  virtual std::string_view FoundKey() const { return agent_.key(); }

  struct Extension {
    uint64_t length;
    uint32_t node_id;
    uint32_t query_pos;
  };

  const MarisaTrie* trie_;
  MarisaAgent agent_;
  std::string key_text_;
  std::vector<Extension> stack_;
  bool found_ = false;
};

class MarisaTrieExactMatchIterator final : public MarisaTrieIteratorBase {
 public:
  using MarisaTrieIteratorBase::MarisaTrieIteratorBase;
  bool Extend(const char* text, uint64_t length) override;
  bool GetNextBytes(ByteSet* bytes) override;
  void Next() override { found_ = false; }

 private:
  bool Search() override;
  std::string_view FoundKey() const override { return found_key_; }

  // A copy: the agent's key views the key text, which later extensions change.
  std::string found_key_;
};

class MarisaTriePrefixIterator final : public MarisaTrieIteratorBase {
 public:
  using MarisaTrieIteratorBase::MarisaTrieIteratorBase;
  void Next() override;

 private:
  bool Search() override;
};

class MarisaTrieBFSIteratorBase : public BFSTrieIteratorBase<TrieSearchStatus> {
 public:
  MarisaTrieBFSIteratorBase(const MarisaTrie* trie,
                            const TrieInterface::BFSIteratorOptions& options)
      : BFSTrieIteratorBase(options), trie_(trie) {
    // The keys below a node are counted by their ids; a key's text is rebuilt when asked for.
    value_agent_.set_predictive_text(false);
  }

 protected:
  bool ExtendFromNode(const TextSpan& text, const Node& node, uint32_t source_level, uint32_t index,
                      TrieSearchStatus* out) override;
  bool ExtendFromRoot(const TextSpan& text, TrieSearchStatus* out) override;
  bool IsNodeExhausted() override { return !found_; }
  bool GetEntryId(uint32_t* id) override;
  bool GetEntryValue(MemoryChunk* value) override;
  bool GetEntryValueIndex(uint64_t* index) override;

  // Positions the value agent on the key that ends at the node; false when none does.
  bool VisitExact(const Node& node);
  bool LookUpExpansion(TrieSearchStatus* out);

  const MarisaTrie* trie_;
  bool found_ = false;
  // The id of the key the iterator stands on, while `found_`.
  uint32_t key_id_ = 0;
  std::string prefix_text_;
  MarisaAgent value_agent_;
  std::string expansion_text_;
  MarisaAgent expansion_agent_;
};

class MarisaTrieBFSExactMatchIterator : public MarisaTrieBFSIteratorBase {
 public:
  using MarisaTrieBFSIteratorBase::MarisaTrieBFSIteratorBase;

 protected:
  bool VisitNode(const Node& node, bool accepted, uint32_t level, uint32_t index) override;
  void AdvanceInNode() override { found_ = false; }
  bool GetEntryKey(std::string* key) override;
  bool EntryHasValue() override { return found_; }
};

class MarisaTrieBFSPrefixIterator final : public MarisaTrieBFSExactMatchIterator {
 public:
  using MarisaTrieBFSExactMatchIterator::MarisaTrieBFSExactMatchIterator;

 private:
  bool VisitNode(const Node& node, bool accepted, uint32_t level, uint32_t index) override;
  void AdvanceInNode() override;
  bool GetEntryKey(std::string* key) override;
  bool EntryHasValue() override;
  // Stands on the next key of the search, from the cache or from the trie.
  void FindNextKey();

  uint32_t pending_length_ = 0;
  bool exact_mode_ = false;
  // Whether the key stood on ends at the visited node itself.
  bool key_is_query_ = false;
  MarisaPredictiveKeyCache cache_;
  // The kept search being replayed, and the next of its ids; null while searching the trie.
  const MarisaPredictiveKeyCache::Span* cached_ = nullptr;
  uint32_t cached_at_ = 0;
  // The ids that the search from the visited node found so far, kept for the cache; the
  // node searched from, and whether its search is being recorded.
  std::vector<uint32_t> found_ids_;
  uint32_t searched_node_ = 0;
  bool recording_ = false;
  bool first_is_query_ = false;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TRIE_MARISA_MARISA_TRIE_ITERATORS_H_
