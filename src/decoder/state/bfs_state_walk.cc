/*
 * Opens a breadth-first iterator, turns token edges into expansions for it, and leads a node of
 * the iterator back to the token edges behind it. The edge position given to an expansion is what
 * the walk later looks up in the token lattice, so the lattice must still hold the same edges by
 * then. A failed walk returns false and can leave the path half filled.
 */
#include "decoder/state/bfs_state_walk.h"

#include "base/logging.h"
#include "decoder/state/state_decoding_context.h"
#include "token/token_value.h"

namespace i18n_input::engine::hmm {

GenerationModelInterface::BFSIteratorPtr NewStateBFSIterator(
    const GenerationModelInterface* model, BFSIteratorKind kind,
    const TrieInterface::BFSIteratorOptions& options) {
  if (model == nullptr) return nullptr;
  switch (kind) {
    case proto::SubStateDecoderSetting::KEY_ITERATOR:
      return model->NewBFSIterator(options);
    case proto::SubStateDecoderSetting::VALUE_ITERATOR:
      return model->NewBFSValueIterator(options);
  }
  return nullptr;
}

BFSExpandEdge TokenEdgeExpansion(const TokenEdge& edge, uint32_t index, int vertex) {
  BFSExpandEdge expansion;
  expansion.source_level = static_cast<uint32_t>(edge.start);
  expansion.target_level = static_cast<uint32_t>(vertex);
  expansion.score = edge.score;
  expansion.text = TextSpan(edge.output.text);
  expansion.edge_id = index;
  const bool continues = !IsBulkStartToken(edge);
  expansion.carry_over_empty_text = continues;
  expansion.carry_flag = continues;
  return expansion;
}

uint32_t ExpansionCategory(BFSIteratorKind kind, const TokenEdge& edge) {
  return kind == proto::SubStateDecoderSetting::KEY_ITERATOR
             ? static_cast<uint32_t>(TokenCategoryOf(edge.output.id))
             : GenerationModelInterface::kAnyCategory;
}

bool BFSStatePath::Rebuild(GenerationModelInterface::BFSIterator* iterator, uint64_t node_id,
                           int vertex, const TokenLattice& tokens) {
  // `Walk` doesn't touch `weight`, so after a failure it still holds the score of an earlier node.
  bool walked = Walk(iterator, node_id, vertex, tokens);
  if (!walked) {
    LOG(ERROR) << "Can't get the reversed lattice edge path";
  } else if (!iterator->GetNodeScore(node_id, &weight)) {
    LOG(ERROR) << "Can't get weight of new reversed lattice edge path";
    walked = false;
  }
  if (!walked) LOG(ERROR) << "Update token path info fail.";
  return walked;
}

bool BFSStatePath::Walk(GenerationModelInterface::BFSIterator* iterator, uint64_t node_id,
                        int vertex, const TokenLattice& tokens) {
  node = node_id;
  run.clear();
  // While walking back, this is where the next edge must end. With `vertex` 5 and the pairs (5, 2)
  // and (3, 0), edge 2 must start at 3; if edge 0 then starts at 0, the run is {2, 0} and `start`
  // is 0.
  start = vertex;
  bonus = corrected = word_token = false;
  edits = length = 0;
  pairs_.clear();
  bool walked = iterator->GetChildren(node_id, &pairs_) && !pairs_.empty();
  for (const auto& [end, position] : pairs_) {
    const TokenEdge* edge =
        walked ? tokens.GetEdge(static_cast<int>(end), static_cast<int64_t>(position)) : nullptr;
    // The edges must lead back from `vertex` one after another.
    if (edge == nullptr || static_cast<int>(end) != start) {
      walked = false;
      break;
    }
    run.push_back(static_cast<int16_t>(position));
    start = edge->start;
    bonus = bonus || (edge->source.id & kTokenDecoderBit21) != 0;
    corrected = corrected || edge->corrected;
    word_token = word_token || !IsCodePointToken(edge->output.id);
    edits += edge->correction;
    length += edge->path_length;
  }
  return walked;
}

bool DecodeFromStartRule::Admits(int vertex) {
  // A refused vertex leaves `reset_` set, so later ones are refused too, until vertex 0 or 1
  // clears it.
  if (vertex >= 2 && reset_) {
    LOG(ERROR) << "Must decode from start vertex if generation model is "
               << "reset, " << vertex;
    return false;
  }
  reset_ = false;
  return true;
}

}  // namespace i18n_input::engine::hmm
