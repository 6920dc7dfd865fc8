// The one implementation of breadth-first trie iteration, completed by each trie kind with the
// few hooks that know its states. Paths are chains of fixed-size nodes linked by (level, index),
// one array per level; an edge's text is kept once per `Expand` call and level. Key strings are
// rebuilt only for the nodes that the caller visits.
//
// A level holds at most 32768 nodes; further paths into it are dropped silently. Levels are
// below 32768, so that a node's links fit its 16-bit fields, and every edge must go up: a path's
// parent always lies on a lower level, which makes every walk along a path end.
#ifndef KEYLATTICE_TRIE_BFS_TRIE_ITERATOR_BASE_H_
#define KEYLATTICE_TRIE_BFS_TRIE_ITERATOR_BASE_H_

#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/memory_chunk.h"
#include "trie/trie_interface.h"

namespace i18n_input::engine::hmm {

template <typename State>
class BFSTrieIteratorBase : public TrieInterface::BFSIterator {
 public:
  struct Node {
    State state{};
    // Sum of the edge scores of the path.
    float score = 0.0f;
    // The prefix arbiter's number.
    uint32_t count = 0;
    // Source level of the path's first edge.
    int16_t start_level = 0;
    // -1 for a path's first node.
    int16_t parent_level = -1;
    int16_t parent_index = -1;
    // Into the edge table of the node's own level.
    int16_t edge_index = 0;
    // Bytes of text from the path's start.
    int16_t key_length = 0;
    int16_t input_count = 0;
    // Edges on the path.
    uint8_t edge_count = 0;
    uint8_t carry_flag = 0;
  };

  // The most nodes a level holds, and the bound of the level numbers.
  static constexpr int32_t kMaxNodesPerLevel = 32768;
  static constexpr int32_t kMaxLevels = 32768;

  // A node handle: the level in the low 16 bits, the index in the level above them.
  static constexpr uint32_t kHandleIndexShift = 16;
  static constexpr uint32_t kHandleLevelMask = (1u << kHandleIndexShift) - 1;

  static constexpr uint32_t MakeHandle(uint32_t level, uint32_t index) {
    return (level & kHandleLevelMask) | (index << kHandleIndexShift);
  }

  explicit BFSTrieIteratorBase(const TrieInterface::BFSIteratorOptions& options)
      : min_input_count_(options.min_input_count), mode_(options.type) {}

  // Paths that don't fit in memory are dropped, as those past the node limit are.
  void Expand(const BFSExpandEdge& edge) override;
  void MarkLevel(int32_t level) override;
  void Rollback(int32_t level) override;
  bool MoveToLevel(int32_t level) override;
  void Next() override;
  // Final, so that the getters below, which every breadth-first entry passes, test it inline.
  bool Done() final { return current_level_ < 0; }
  bool GetEdgePath(uint32_t node, std::vector<std::pair<uint32_t, uint32_t>>* path) override;
  bool GetNodeInfo(uint32_t node, std::pair<uint32_t, uint32_t>* info) override;
  bool GetNodeScore(uint32_t node, float* score) override;
  bool GetCurrentNode(uint32_t* node) override;
  bool GetId(uint32_t* id) override { return !Done() && GetEntryId(id); }
  bool GetValue(MemoryChunk* value) override { return !Done() && GetEntryValue(value); }
  bool GetValueIndex(uint64_t* index) override { return !Done() && GetEntryValueIndex(index); }
  bool GetKey(std::string* key) override { return !Done() && GetEntryKey(key); }
  bool HasValue() override { return EntryHasValue(); }
  void SetPruner(BFSPrunerInterface* pruner) override { pruner_ = pruner; }
  void SetPrefixArbiter(BFSPrefixArbiterInterface* arbiter) override { arbiter_ = arbiter; }

  ~BFSTrieIteratorBase() override = default;

 protected:
  // The hooks of a kind.
  // Follows the text from the node's state; false when the trie has no such path.
  virtual bool ExtendFromNode(const TextSpan& text, const Node& node, uint32_t source_level,
                              uint32_t index, State* out) = 0;
  // Follows the text from the root.
  virtual bool ExtendFromRoot(const TextSpan& text, State* out) = 0;
  // Positions on the node's first entry; false when the node yields none.
  virtual bool VisitNode(const Node& node, bool accepted, uint32_t level, uint32_t index) = 0;
  // Moves to the node's next entry, or to none.
  virtual void AdvanceInNode() = 0;
  virtual bool IsNodeExhausted() = 0;
  virtual bool GetEntryId(uint32_t* id) = 0;
  virtual bool GetEntryValue(MemoryChunk* value) = 0;
  virtual bool GetEntryValueIndex(uint64_t* index) = 0;
  virtual bool GetEntryKey(std::string* key) = 0;
  // Whether the current entry's key ends at the visited node itself rather than beyond it.
  virtual bool EntryHasValue() = 0;

  bool prefix_mode() const { return mode_ == TrieInterface::kPrefixMatch; }

  // The concatenated edge texts of the path that ends at the node of `level`.
  void RebuildKey(uint32_t level, const Node& node, std::string* key) const;
  // The last `n` bytes of that text (all of it when shorter), read from the path's last edges
  // only: an expansion asks for the few bytes that a trie label still owes.
  void RebuildKeySuffix(uint32_t level, const Node& node, uint64_t n, std::string* suffix) const;
  // The same for the node the iterator stands on; false when unpositioned.
  bool GetCurrentNodeKey(std::string* key) const;

 private:
  struct EdgeEntry {
    uint32_t offset;  // Into the level's edge bytes.
    uint32_t length;
    uint32_t edge_id;
  };
  // The arrays keep their capacity across rollbacks: the iterator lives for many keystrokes.
  struct Level {
    std::vector<Node> nodes;
    std::vector<EdgeEntry> edges;
    std::string edge_bytes;
    bool marked = false;
  };

  void ExpandEdge(const BFSExpandEdge& edge);
  // The children of the source level's nodes along the edge.
  void ExtendSourceNodes(const BFSExpandEdge& edge, Level* target, int16_t* edge_index);
  // A node that begins at the edge, from the root.
  void StartAtRoot(const BFSExpandEdge& edge, Level* target, int16_t* edge_index);
  // Makes levels 0 to `level` exist.
  void EnsureLevel(uint32_t level);
  bool IsFull(const Level& level) const {
    return level.nodes.size() >= static_cast<size_t>(kMaxNodesPerLevel);
  }
  // The node of a handle, or null.
  const Node* FindNode(uint32_t handle, uint32_t* level) const;
  int16_t AddEdgeText(Level* level, const BFSExpandEdge& edge);
  std::string_view EdgeText(const Level& level, int16_t edge_index) const;
  // Calls `visit` with the edge text of the node and of each ancestor, last edge first, until
  // `visit` returns false.
  template <typename Visit>
  void ForEachPathText(uint32_t level, const Node& node, Visit visit) const;
  // Positions on the first node of the level from `index` on that yields an entry.
  bool PositionFrom(int32_t level, int32_t index);
  void Unposition() { current_level_ = current_index_ = -1; }

  int32_t current_level_ = -1;
  int32_t current_index_ = -1;
  uint32_t min_input_count_;
  uint32_t mode_;
  std::vector<Level> levels_;
  // Levels in use; `levels_` may hold more, kept for their capacity.
  uint32_t level_count_ = 0;
  BFSPrunerInterface* pruner_ = nullptr;
  BFSPrefixArbiterInterface* arbiter_ = nullptr;
};

template <typename State>
void BFSTrieIteratorBase<State>::EnsureLevel(uint32_t level) {
  if (level < level_count_) return;
  if (levels_.size() <= level) levels_.resize(level + 1);
  for (uint32_t i = level_count_; i <= level; ++i) {
    levels_[i].nodes.clear();
    levels_[i].edges.clear();
    levels_[i].edge_bytes.clear();
    levels_[i].marked = false;
  }
  level_count_ = level + 1;
}

template <typename State>
int16_t BFSTrieIteratorBase<State>::AddEdgeText(Level* level, const BFSExpandEdge& edge) {
  const auto offset = static_cast<uint32_t>(level->edge_bytes.size());
  const auto length = static_cast<uint32_t>(edge.text.size());
  level->edge_bytes.append(edge.text.data(), length);
  level->edges.push_back({offset, length, edge.edge_id});
  // One entry per `Expand` that adds a node, so the index stays below the node limit.
  return static_cast<int16_t>(level->edges.size() - 1);
}

template <typename State>
std::string_view BFSTrieIteratorBase<State>::EdgeText(const Level& level,
                                                      int16_t edge_index) const {
  if (edge_index < 0 || static_cast<size_t>(edge_index) >= level.edges.size()) return {};
  const EdgeEntry& entry = level.edges[edge_index];
  return std::string_view(level.edge_bytes).substr(entry.offset, entry.length);
}

template <typename State>
void BFSTrieIteratorBase<State>::Expand(const BFSExpandEdge& edge) {
  try {
    ExpandEdge(edge);
  } catch (const std::bad_alloc&) {
  }
}

template <typename State>
void BFSTrieIteratorBase<State>::ExpandEdge(const BFSExpandEdge& edge) {
  const uint32_t s = edge.source_level;
  const uint32_t t = edge.target_level;
  if (t >= static_cast<uint32_t>(kMaxLevels) || s >= t) return;
  // The text is kept with 32-bit offsets and counted in 16-bit key lengths.
  if (static_cast<uint64_t>(edge.text.size()) > static_cast<uint64_t>(INT16_MAX)) return;
  EnsureLevel(t);
  Level& target = levels_[t];
  if (IsFull(target)) return;
  // The edge's text is stored once, with the first node that takes it.
  int16_t edge_index = -1;
  ExtendSourceNodes(edge, &target, &edge_index);
  if (edge.start_at_root && !edge.text.empty()) StartAtRoot(edge, &target, &edge_index);
}

template <typename State>
void BFSTrieIteratorBase<State>::ExtendSourceNodes(const BFSExpandEdge& edge, Level* target,
                                                   int16_t* edge_index) {
  const uint32_t s = edge.source_level;
  const uint32_t t = edge.target_level;
  const bool empty_text = edge.text.empty();
  const auto text_length = static_cast<int32_t>(edge.text.size());
  if (s >= level_count_ || levels_[s].marked || (empty_text && !edge.carry_over_empty_text)) {
    return;
  }
  const std::vector<Node>& sources = levels_[s].nodes;
  for (size_t i = 0; i < sources.size(); ++i) {
    const Node& n = sources[i];
    if (empty_text && !n.carry_flag) continue;
    const float score = n.score + edge.score;
    if (pruner_ != nullptr &&
        pruner_->ShouldPrunePacked(this, n.start_level, static_cast<int32_t>(t), score)) {
      continue;
    }
    State state = n.state;
    if (!empty_text && !ExtendFromNode(edge.text, n, s, static_cast<uint32_t>(i), &state)) {
      continue;
    }
    if (*edge_index < 0) *edge_index = AddEdgeText(target, edge);
    Node child;
    child.state = std::move(state);
    child.score = score;
    child.count = (prefix_mode() && arbiter_ != nullptr) ? arbiter_->Accumulate(n.count, edge) : 0;
    child.start_level = n.start_level;
    child.parent_level = static_cast<int16_t>(s);
    child.parent_index = static_cast<int16_t>(i);
    child.edge_index = *edge_index;
    child.key_length = static_cast<int16_t>(n.key_length + text_length);
    child.input_count = static_cast<int16_t>(n.input_count + edge.input_count);
    child.edge_count = static_cast<uint8_t>(n.edge_count + 1);
    child.carry_flag = empty_text ? n.carry_flag : static_cast<uint8_t>(edge.carry_flag);
    target->nodes.push_back(std::move(child));
    if (IsFull(*target)) break;
  }
}

template <typename State>
void BFSTrieIteratorBase<State>::StartAtRoot(const BFSExpandEdge& edge, Level* target,
                                             int16_t* edge_index) {
  State state{};
  if (!ExtendFromRoot(edge.text, &state)) return;
  if (IsFull(*target)) return;
  const auto s = static_cast<int32_t>(edge.source_level);
  if (pruner_ != nullptr &&
      pruner_->ShouldPrunePacked(this, s, static_cast<int32_t>(edge.target_level), edge.score)) {
    return;
  }
  if (*edge_index < 0) *edge_index = AddEdgeText(target, edge);
  Node first;
  first.state = std::move(state);
  first.score = edge.score;
  first.count = (prefix_mode() && arbiter_ != nullptr) ? arbiter_->GetInitialCount(edge) : 0;
  first.start_level = static_cast<int16_t>(s);
  first.edge_index = *edge_index;
  first.key_length = static_cast<int16_t>(edge.text.size());
  first.input_count = static_cast<int16_t>(edge.input_count);
  first.edge_count = 1;
  first.carry_flag = edge.carry_flag;
  target->nodes.push_back(std::move(first));
}

template <typename State>
void BFSTrieIteratorBase<State>::MarkLevel(int32_t level) {
  if (level < 0 || level >= kMaxLevels) return;
  try {
    EnsureLevel(static_cast<uint32_t>(level));
  } catch (const std::bad_alloc&) {
    return;
  }
  levels_[level].marked = true;
}

template <typename State>
void BFSTrieIteratorBase<State>::Rollback(int32_t level) {
  const uint32_t keep = level < 0 ? 0 : static_cast<uint32_t>(level);
  if (current_level_ >= 0 && static_cast<uint32_t>(current_level_) >= keep) Unposition();
  if (keep < level_count_) level_count_ = keep;
}

template <typename State>
bool BFSTrieIteratorBase<State>::MoveToLevel(int32_t level) {
  Unposition();
  if (level < 0 || static_cast<uint32_t>(level) >= level_count_) return false;
  return PositionFrom(level, 0);
}

template <typename State>
void BFSTrieIteratorBase<State>::Next() {
  if (Done()) return;
  AdvanceInNode();
  if (IsNodeExhausted()) PositionFrom(current_level_, current_index_ + 1);
}

template <typename State>
bool BFSTrieIteratorBase<State>::PositionFrom(int32_t level, int32_t index) {
  const std::vector<Node>& nodes = levels_[level].nodes;
  for (auto i = static_cast<size_t>(index); i < nodes.size(); ++i) {
    const Node& n = nodes[i];
    const auto handle = MakeHandle(static_cast<uint32_t>(level), static_cast<uint32_t>(i));
    const bool accepted =
        prefix_mode() && static_cast<int32_t>(min_input_count_) <= n.input_count &&
        (arbiter_ == nullptr || arbiter_->IsAccepted(n.start_level, level, handle, n.count));
    if (VisitNode(n, accepted, static_cast<uint32_t>(level), static_cast<uint32_t>(i))) {
      current_level_ = level;
      current_index_ = static_cast<int32_t>(i);
      return true;
    }
  }
  Unposition();
  return false;
}

template <typename State>
const typename BFSTrieIteratorBase<State>::Node* BFSTrieIteratorBase<State>::FindNode(
    uint32_t handle, uint32_t* level) const {
  *level = handle & kHandleLevelMask;
  const uint32_t index = handle >> kHandleIndexShift;
  if (*level >= level_count_ || index >= levels_[*level].nodes.size()) return nullptr;
  return &levels_[*level].nodes[index];
}

template <typename State>
bool BFSTrieIteratorBase<State>::GetEdgePath(uint32_t node,
                                             std::vector<std::pair<uint32_t, uint32_t>>* path) {
  if (path == nullptr) return false;
  path->clear();
  uint32_t level;
  const Node* n = FindNode(node, &level);
  if (n == nullptr) return false;
  // Parents lie on strictly lower levels, so the walk ends.
  while (n != nullptr) {
    const Level& here = levels_[level];
    const auto edge = static_cast<size_t>(n->edge_index);
    path->emplace_back(level, edge < here.edges.size() ? here.edges[edge].edge_id : 0);
    if (n->parent_level < 0) break;
    n = FindNode(
        MakeHandle(static_cast<uint32_t>(n->parent_level), static_cast<uint32_t>(n->parent_index)),
        &level);
  }
  return true;
}

template <typename State>
bool BFSTrieIteratorBase<State>::GetNodeInfo(uint32_t node, std::pair<uint32_t, uint32_t>* info) {
  uint32_t level;
  const Node* n = FindNode(node, &level);
  if (n == nullptr || info == nullptr) return false;
  *info = {static_cast<uint32_t>(static_cast<int32_t>(n->start_level)), level};
  return true;
}

template <typename State>
bool BFSTrieIteratorBase<State>::GetNodeScore(uint32_t node, float* score) {
  uint32_t level;
  const Node* n = FindNode(node, &level);
  if (n == nullptr || score == nullptr) return false;
  *score = n->score;
  return true;
}

template <typename State>
bool BFSTrieIteratorBase<State>::GetCurrentNode(uint32_t* node) {
  if (Done() || node == nullptr) return false;
  *node = MakeHandle(static_cast<uint32_t>(current_level_), static_cast<uint32_t>(current_index_));
  return true;
}

template <typename State>
void BFSTrieIteratorBase<State>::RebuildKey(uint32_t level, const Node& node,
                                            std::string* key) const {
  // Two walks up the path: one to size the key, one to fill it from the back.
  size_t total = 0;
  ForEachPathText(level, node, [&total](std::string_view text) {
    total += text.size();
    return true;
  });
  key->resize(total);
  size_t end = total;
  ForEachPathText(level, node, [key, &end](std::string_view text) {
    end -= text.size();
    key->replace(end, text.size(), text);
    return true;
  });
}

template <typename State>
void BFSTrieIteratorBase<State>::RebuildKeySuffix(uint32_t level, const Node& node, uint64_t n,
                                                  std::string* suffix) const {
  // As `RebuildKey`, but both walks stop once they hold `n` bytes.
  uint64_t total = 0;
  ForEachPathText(level, node, [&total, n](std::string_view text) {
    total += text.size();
    return total < n;
  });
  const uint64_t take = n < total ? n : total;
  suffix->resize(take);
  uint64_t end = take;
  ForEachPathText(level, node, [suffix, &end](std::string_view text) {
    const uint64_t part = text.size() < end ? text.size() : end;
    end -= part;
    suffix->replace(end, part, text.substr(text.size() - part));
    return end > 0;
  });
}

template <typename State>
template <typename Visit>
void BFSTrieIteratorBase<State>::ForEachPathText(uint32_t level, const Node& node,
                                                 Visit visit) const {
  // Parents lie on strictly lower levels, so the walk ends.
  const Node* n = &node;
  while (n != nullptr) {
    if (!visit(EdgeText(levels_[level], n->edge_index))) break;
    if (n->parent_level < 0) break;
    n = FindNode(
        MakeHandle(static_cast<uint32_t>(n->parent_level), static_cast<uint32_t>(n->parent_index)),
        &level);
  }
}

template <typename State>
bool BFSTrieIteratorBase<State>::GetCurrentNodeKey(std::string* key) const {
  if (current_level_ < 0) return false;
  RebuildKey(static_cast<uint32_t>(current_level_), levels_[current_level_].nodes[current_index_],
             key);
  return true;
}

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TRIE_BFS_TRIE_ITERATOR_BASE_H_
