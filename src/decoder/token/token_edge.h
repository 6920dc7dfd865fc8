// `TokenEdge`, the edge of the token lattice: one token of a token dictionary matched over a path
// of input edges. The path itself lives in the token decoder's path store (edge_path_store.h);
// the edge names it by an offset into the row of its end vertex and a length.
#ifndef KEYLATTICE_DECODER_TOKEN_TOKEN_EDGE_H_
#define KEYLATTICE_DECODER_TOKEN_TOKEN_EDGE_H_

#include <cstdint>

#include "lattice/lattice.h"
#include "lattice/scored_edge_comparator.h"
#include "token/token_value.h"

namespace i18n_input::engine::hmm {

// A token id bit that the token decoders never let through as an expansion.
inline constexpr uint32_t kNoExpansionTokenBit = 1u << 25;

struct TokenEdge {
  int16_t start = 0;
  int16_t end = 0;
  // The input edges' scores plus the dictionary's token score (plus an expansion's score).
  float score = 0.0f;
  // The token the edge stands for, after expansion.
  TokenValue output;
  // The token matched in the dictionary; the output token unless expanded or corrected.
  TokenValue source;
  // Where the input path starts in the path store row of `end`; below 2^24.
  uint32_t path_offset = 0;
  // The number of input edges on the path.
  uint8_t path_length = 0;
  // The input edges' second scores.
  float second_score = 0.0f;
  // The number of edits of a correction edge; 0 for matched and expanded edges.
  uint16_t correction = 0;
  // Every input edge on the path is confident.
  bool confident = false;
  // Made by automatic correction.
  bool corrected = false;
};

using TokenLattice = lib::lattice::Lattice<TokenEdge>;

// The order of token edges where they are sorted: start vertex ascending, then score descending
// (a NaN score last).
struct TokenEdgeStartThenScore {
  bool operator()(const TokenEdge& a, const TokenEdge& b) const {
    if (a.start != b.start) return a.start < b.start;
    return ScoreRanksAbove(a.score, b.score);
  }
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DECODER_TOKEN_TOKEN_EDGE_H_
