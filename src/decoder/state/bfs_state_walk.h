// What the breadth-first dictionary decoder and the confident decoder share in driving a
// breadth-first iterator of the generation model with token edges: the iterator of a kind, the
// expansion that offers one token edge to it, the token path behind one of its nodes, and the
// rule that a new iterator is fed from the first vertices.
//
// The iterator's levels are token-lattice vertices. A token edge i ending at v expands level v
// from the edge's start with the edge's text; the path of a node comes back as the (vertex,
// position) pairs of its token edges, the last edge first, which is the order of a state's run
// in the path store.
#ifndef KEYLATTICE_DECODER_STATE_BFS_STATE_WALK_H_
#define KEYLATTICE_DECODER_STATE_BFS_STATE_WALK_H_

#include <cstdint>
#include <utility>
#include <vector>

#include "decoder/token/token_edge.h"
#include "model/generation/generation_model_interface.h"
#include "proto/decoder_setting.pb.h"

namespace i18n_input::engine::hmm {

using BFSIteratorKind = proto::SubStateDecoderSetting::IteratorKind;

// A new breadth-first iterator of the model over its keys or its values; null without a model,
// or for a kind that is neither.
GenerationModelInterface::BFSIteratorPtr NewStateBFSIterator(
    const GenerationModelInterface* model, BFSIteratorKind kind,
    const TrieInterface::BFSIteratorOptions& options);

// The expansion of token edge `index` ending at `vertex`: from the edge's start into level
// `vertex`, with the edge's score and its first token's text. Nodes are continued through the
// edge, and carried over an empty text, unless the token begins with bulk input. The caller
// sets the input count and whether a path may start with the edge.
BFSExpandEdge TokenEdgeExpansion(const TokenEdge& edge, uint32_t index, int vertex);

// The category an iterator of `kind` is expanded in: the token's for a key iterator, any for a
// value iterator.
uint32_t ExpansionCategory(BFSIteratorKind kind, const TokenEdge& edge);

// The token path behind a node of the iterator, and what it adds up to. Rebuilt only when the
// records of a level move on to another node, so that its storage is reused.
struct BFSStatePath {
  // Rebuilds the path of `node`, which must end at `vertex`. False, after ERROR lines, when
  // the iterator doesn't know the node or its edges are no path of the token lattice.
  bool Rebuild(GenerationModelInterface::BFSIterator* iterator, uint64_t node, int vertex,
               const TokenLattice& tokens);
  // The walk alone: neither the node's score nor a log line on failure.
  bool Walk(GenerationModelInterface::BFSIterator* iterator, uint64_t node, int vertex,
            const TokenLattice& tokens);

  uint64_t node = 0;
  // The positions of the path's token edges, the last edge first, as the path store keeps them.
  std::vector<int16_t> run;
  // The start of the path's first edge.
  int start = 0;
  // The iterator's score of the node: the sum of the edges' scores.
  float weight = 0.0f;
  // Some edge's second token id carries the bonus bit (bit 21).
  bool bonus = false;
  // Some edge is a correction edge.
  bool corrected = false;
  // Some edge's first token is a word token rather than a code-point token.
  bool word_token = false;
  // The edges' numbers of edits, and of input edges.
  uint32_t edits = 0;
  uint32_t length = 0;

 private:
  std::vector<std::pair<uint32_t, uint32_t>> pairs_;
};

// A breadth-first iterator is fed from the first vertices on: after a new iterator, decoding
// from a vertex above 1 is refused, with an ERROR line, until a pass starts at vertex 0 or 1.
class DecodeFromStartRule {
 public:
  // The iterator was replaced.
  void Reset() { reset_ = true; }
  // Whether `vertex` may be decoded; a vertex below 2 lifts the rule.
  bool Admits(int vertex);

 private:
  bool reset_ = true;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DECODER_STATE_BFS_STATE_WALK_H_
