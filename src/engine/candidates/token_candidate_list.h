// The alternative tokens that start at one input vertex: every distinct token of the token
// lattice that begins at the range start and ends within the range, grouped by its input text
// and ordered best first. The user picks one to fix that token.
//
// Entries hold copies of their token edges, so that they stay readable after the token lattice
// is cut back or decoded again; they are replaced by the next fill.
#ifndef KEYLATTICE_ENGINE_CANDIDATES_TOKEN_CANDIDATE_LIST_H_
#define KEYLATTICE_ENGINE_CANDIDATES_TOKEN_CANDIDATE_LIST_H_

#include <cstdint>
#include <string>
#include <vector>

#include "decoder/input/input_edge.h"
#include "decoder/input/range.h"
#include "decoder/token/lattice_path_iterator.h"
#include "decoder/token/token_edge.h"
#include "engine/candidates/token_candidate_strategy_score_provider.h"
#include "engine/candidates/token_string_provider.h"
#include "lattice/lattice_best_path_to_end_recorder.h"
#include "token/token_value.h"

namespace i18n_input::engine::hmm {

// The visible token edges that start at vertex `start`, by ascending end vertex, over the end
// vertices that lead on to the lattice's last vertex.
class TokenEdgeStartIterator {
 public:
  TokenEdgeStartIterator(const TokenLattice* lattice, int32_t start);
  bool Done() const { return edge_ == nullptr; }
  // Only while not `Done`.
  const TokenEdge& edge() const { return *edge_; }
  void Next();

 private:
  // Moves to the first matching edge at or after (end_, position_).
  void Find();

  const TokenLattice* lattice_;
  int32_t start_;
  int32_t last_;
  int32_t end_;
  int64_t position_ = 0;
  const TokenEdge* edge_ = nullptr;
};

class TokenCandidateList {
 public:
  struct Entry {
    std::string text;
    // Every edge of one entry has the same start and end vertex.
    std::vector<TokenEdge> edges;
  };

  // Everything is borrowed; the token decoder gives the input paths of token edges.
  TokenCandidateList(const TokenLattice* token_lattice,
                     const LatticePathIteratorFactory<TokenEdge, InputEdge>* token_decoder,
                     TokenStringProviderInterface* string_provider,
                     lib::lattice::LatticeBestPathToEndRecorder* recorder,
                     const TokenCandidateStrategyScoreProvider* score_provider);

  // The languages whose tokens typed as bulk input are not offered.
  void SetLanguages(const std::vector<int32_t>& languages);

  // Collects the entries for the range; false, with the entries untouched, when its end lies
  // beyond the token lattice; otherwise whether any entry was found.
  bool Fill(const Range& range);
  void Clear() { entries_.clear(); }

  int32_t GetCount() const { return static_cast<int32_t>(entries_.size()); }
  // "" outside the entries.
  std::string GetString(int32_t index) const;
  // The range of the entry's first edge and, per edge in order, its source token; false outside
  // the entries. Either output may be null.
  bool GetEntry(int32_t index, Range* range, std::vector<const TokenValue*>* sources) const;
  const std::vector<Entry>& entries() const { return entries_; }

  // Whether the input path of the edge ends, at its last input edge with text, in bulk input.
  bool IsFromBulkTokenInput(const TokenEdge& edge) const;

 private:
  std::vector<Entry> entries_;
  const TokenLattice* token_lattice_;
  const LatticePathIteratorFactory<TokenEdge, InputEdge>* token_decoder_;
  TokenStringProviderInterface* string_provider_;
  lib::lattice::LatticeBestPathToEndRecorder* recorder_;
  const TokenCandidateStrategyScoreProvider* score_provider_;
  std::vector<int32_t> excluded_languages_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_ENGINE_CANDIDATES_TOKEN_CANDIDATE_LIST_H_
