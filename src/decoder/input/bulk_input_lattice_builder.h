// Lays out a bulk input (hypotheses of token sequences made outside the library) as a small trie
// of input vertices: token sequences that share a prefix share its vertices, and every sequence
// ends in one final edge into a common new vertex. Node i of the trie stands for vertex
// (bulk start + i) of the input lattice; node 0 is the bulk start itself.
//
// While a bulk input is pending, each further append rebuilds its final vertex: the trie of the
// earlier appends stays (with trimming, only the part that no earlier hypothesis ends in alone),
// the previous final edges go, and only the new hypotheses get final edges.
#ifndef KEYLATTICE_DECODER_INPUT_BULK_INPUT_LATTICE_BUILDER_H_
#define KEYLATTICE_DECODER_INPUT_BULK_INPUT_LATTICE_BUILDER_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "decoder/input/input_edge.h"

namespace i18n_input::engine::hmm {

// What the builder asks of the lattice's owner.
class BulkInputLatticeBuilderDelegate {
 public:
  // One hypothesis's final edge: from its last node to the new final vertex.
  struct ColumnEntry {
    int32_t end_node = 0;
    float score = 0.0f;
    float second_score = 0.0f;
  };

  virtual ~BulkInputLatticeBuilderDelegate() = default;
  // Adds the token edge from the parent node's vertex to the new child node's vertex.
  virtual void AddBulkEdge(const SourceToken& token, int32_t parent, int32_t child) = 0;
  // Adds the final edges; the first `kept_nodes` nodes were there before this append.
  virtual void AppendBulkColumn(std::span<const ColumnEntry> entries, int32_t kept_nodes) = 0;
  // Keeps the vertices of the first `node_count` nodes and drops everything after them.
  virtual void TruncateNodes(int32_t node_count) = 0;
};

class BulkInputLatticeBuilder {
 public:
  // The parent of the root.
  static constexpr int32_t kNoNode = -1;

  struct Node {
    std::string text;
    uint32_t language = kAnyLanguage;
    // In creation order.
    std::vector<int32_t> children;
    int32_t parent = kNoNode;
  };

  // The delegate is borrowed and must outlive the builder.
  explicit BulkInputLatticeBuilder(BulkInputLatticeBuilderDelegate* delegate);

  // Only the root remains.
  void Reset();

  // Lays out the hypotheses after the nodes kept from earlier appends. False, with an ERROR line
  // and nothing changed, when they hold more tokens in all than `capacity`.
  bool Append(std::span<const SourceTokenSequence> sequences, int64_t capacity);

  void set_trim_tail(bool trim) { trim_tail_ = trim; }
  const std::vector<Node>& nodes() const { return nodes_; }

 private:
  // The node of the last token of `tokens`, creating the nodes that are missing.
  int32_t InsertPath(std::span<const SourceToken> tokens);
  // The child of `parent` holding the token, created when there is none.
  int32_t FindOrAddChild(const SourceToken& token, int32_t parent);
  // Walks the nodes from the highest down and removes each one that an earlier hypothesis ended
  // in or that has no children, stopping at the first other node; returns the number of nodes
  // left (at least 1).
  int32_t TrimTail();

  BulkInputLatticeBuilderDelegate* delegate_;
  std::vector<Node> nodes_;
  // The last nodes of the hypotheses appended since the last trim or reset.
  std::vector<int32_t> end_nodes_;
  std::vector<BulkInputLatticeBuilderDelegate::ColumnEntry> column_;
  bool trim_tail_ = false;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DECODER_INPUT_BULK_INPUT_LATTICE_BUILDER_H_
