// The breadth-first walk of the dictionaries that judge each input edge alone (the direct and the
// simple-mapping kinds): accepted edges are stored by the vertex where they end, each with its own
// copy of its text, and the caller walks the edges of one level at a time. The kinds say which
// edges they take and what the nodes of a level are.
//
// Levels and the positions within a level are numbered below 2^16, so that a node's handle names
// it alone; edges past either limit are not stored. The edge copy and the trie search options
// serve the trie-based walks too.
#ifndef KEYLATTICE_TOKEN_DICTIONARY_STORED_EDGE_BFS_ITERATOR_H_
#define KEYLATTICE_TOKEN_DICTIONARY_STORED_EDGE_BFS_ITERATOR_H_

#include <cstdint>
#include <string>
#include <vector>

#include "token/dictionary/token_dictionary_interface.h"

namespace i18n_input::engine::hmm {

// A copy of an input edge that owns its text.
struct StoredEdge {
  uint32_t start = 0;
  uint32_t end = 0;
  float score = 0.0f;
  std::string text;
  uint32_t edge_index = 0;
  uint32_t input_type = BFSExpandEdge::kSourceToken;
  uint32_t language = kAnyLanguage;

  static StoredEdge Of(const BFSExpandEdge& edge) {
    return StoredEdge{edge.source_level, edge.target_level, edge.score,   edge.text.as_string(),
                      edge.edge_id,      edge.input_type,   edge.language};
  }
};

// Breadth-first TrieInterface options of an exact-key search that completes only nodes reached by
// some input.
inline TrieInterface::BFSIteratorOptions ExactMatchBFSOptions() {
  TrieInterface::BFSIteratorOptions options;
  options.min_input_count = 1;
  options.type = TrieInterface::kExactMatch;
  return options;
}

// The node handles of the breadth-first walks: 16-bit fields, field 0 in the lowest bits. A node
// that is one stored edge is named by its level and its position there.
struct NodeHandle {
  static constexpr uint32_t kFieldBits = 16;
  static constexpr uint64_t kFieldMask = (uint64_t{1} << kFieldBits) - 1;
  static constexpr uint32_t kLevelField = 0;
  static constexpr uint32_t kPositionField = 1;
  static constexpr uint32_t kEdgeFields = 2;

  static constexpr uint64_t OfEdge(uint32_t level, uint32_t position) {
    return Pack(level, position);
  }

  static constexpr uint64_t Pack(uint32_t field0, uint32_t field1, uint32_t field2 = 0) {
    return uint64_t{field2} << (2 * kFieldBits) | uint64_t{field1} << kFieldBits | field0;
  }
  static constexpr uint32_t Field(uint64_t handle, uint32_t index) {
    return static_cast<uint32_t>(handle >> (index * kFieldBits) & kFieldMask);
  }
  // Whether the handle sets no bit above its first `count` fields.
  static constexpr bool FitsIn(uint64_t handle, uint32_t count) {
    return handle >> (count * kFieldBits) == 0;
  }
  // The level and the position of an edge's handle; false when it sets other bits.
  static constexpr bool EdgeOf(uint64_t handle, uint32_t* level, uint32_t* position) {
    if (!FitsIn(handle, kEdgeFields)) return false;
    *level = Field(handle, kLevelField);
    *position = Field(handle, kPositionField);
    return true;
  }
};

class StoredEdgeBFSIterator : public TokenDictionaryBFSIterator {
 public:
  static constexpr uint32_t kMaxLevels = uint32_t{1} << NodeHandle::kFieldBits;
  static constexpr uint32_t kMaxEdgesPerLevel = uint32_t{1} << NodeHandle::kFieldBits;

  using Edge = StoredEdge;

  void Expand(const BFSExpandEdge& edge) override;
  // Drops the levels from `level` on. The position stays, and the current level is returned, when
  // `level` lies above it; otherwise the position is lost and -1 returned.
  int32_t Rollback(int32_t level) override;
  bool Done() override { return Find(current_level_, position_) == nullptr; }
  void SetPruner(BFSPrunerInterface* /*pruner*/) override {}

 protected:
  // Whether the kind takes the edge.
  virtual bool Accepts(const BFSExpandEdge& edge) = 0;

  // The edge at `position` of `level`, or null.
  const Edge* Find(int64_t level, int64_t position) const;
  size_t LevelSize(int64_t level) const;
  void Unposition() { current_level_ = position_ = -1; }

  int32_t current_level_ = -1;
  int32_t position_ = -1;

 private:
  // The levels keep their capacity between keystrokes; `level_count_` of them are in use.
  std::vector<std::vector<Edge>> levels_;
  uint32_t level_count_ = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOKEN_DICTIONARY_STORED_EDGE_BFS_ITERATOR_H_
