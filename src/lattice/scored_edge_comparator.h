// The ranking of scored edges shared by every lattice, recorder and search of the engine: a
// higher score ranks above a lower one. A NaN score ranks below every number and ties with
// another NaN, so that a broken score can never break a heap or a sort.
#ifndef KEYLATTICE_LATTICE_SCORED_EDGE_COMPARATOR_H_
#define KEYLATTICE_LATTICE_SCORED_EDGE_COMPARATOR_H_

#include <cmath>

namespace i18n_input::engine::hmm {

// Whether score a ranks strictly above score b.
inline bool ScoreRanksAbove(float a, float b) {
  if (std::isnan(b)) return !std::isnan(a);
  return a > b;  // false when a is NaN
}

// The better of two scores by that ranking (a when neither ranks above the other).
inline float BetterScore(float a, float b) { return ScoreRanksAbove(b, a) ? b : a; }

// A stateless ordering of edges: true when a ranks above b. Edges rank by their `score` field,
// unless a function `RanksAbove(const Edge&, const Edge&)` is declared beside the edge type, in
// its namespace; then that function ranks them (decoding states rank by their type first).
struct ScoredEdgeComparator {
  template <typename Edge>
  bool operator()(const Edge& a, const Edge& b) const {
    if constexpr (requires { RanksAbove(a, b); }) {
      return RanksAbove(a, b);
    } else {
      return ScoreRanksAbove(a.score, b.score);
    }
  }
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_LATTICE_SCORED_EDGE_COMPARATOR_H_
