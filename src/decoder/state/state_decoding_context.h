// What every sub-state decoder shares with the state decoder that owns it: the token lattice it
// reads, the state lattice and path store it writes, the two best-path recorders over the state
// lattice, the separators and the user's token selections. All of it is borrowed.
//
// A decoder puts a state into the state lattice in three steps: `StorePath` records its token
// path, the decoder fills the record (with `BestScoreTo` its start), and `AddState` inserts it
// and tells both recorders its own score (`Report` alone tells them of a state kept back, or of
// the best of several, see `MayMergeReports`).
#ifndef KEYLATTICE_DECODER_STATE_STATE_DECODING_CONTEXT_H_
#define KEYLATTICE_DECODER_STATE_STATE_DECODING_CONTEXT_H_

#include <cstdint>
#include <span>

#include "decoder/input/separator_manager.h"
#include "decoder/state/decoding_state.h"
#include "decoder/token/confident_path_tracker.h"
#include "decoder/token/edge_path_store.h"
#include "decoder/token/lattice_path_iterator.h"
#include "decoder/token/token_edge.h"
#include "lattice/lattice.h"
#include "lattice/lattice_best_path_from_start_recorder.h"
#include "lattice/lattice_best_path_to_end_recorder.h"

namespace i18n_input::engine::hmm {

using StateLattice = lib::lattice::Lattice<DecodingState>;

// A token edge whose text is not what was typed: unconfident, and its token differs from the
// token matched in the dictionary.
inline bool IsCorrectedToken(const TokenEdge& edge) {
  return !edge.confident && edge.output.id != edge.source.id;
}

// A token edge that begins with bulk input: it can only be the last token of a word, and no
// word is read through it.
inline bool IsBulkStartToken(const TokenEdge& edge) {
  return (edge.output.id & kTokenDecoderBit26) != 0;
}

struct StateDecodingContext {
  const TokenLattice* token_lattice = nullptr;
  // Per-vertex separator values; 2 or more marks a hard word boundary.
  const SeparatorManager* separators = nullptr;
  const ConfidentPathTracker* confident_path_tracker = nullptr;
  lib::lattice::LatticeBestPathFromStartRecorder* from_start_recorder = nullptr;
  lib::lattice::LatticeBestPathToEndRecorder* to_end_recorder = nullptr;
  StateLattice* state_lattice = nullptr;
  EdgePathStore* path_store = nullptr;

  // Appends `run` (the state's token-edge positions, last edge first) to the path store row of
  // `state->end` and points the state at it. False, leaving the state as it was, when the run
  // cannot be stored or named by the state (see EdgePathStore::Append).
  bool StorePath(std::span<const int16_t> run, DecodingState* state) const;

  // The best score of a path of states from vertex 0 to `vertex`; kNoPathScore when none is
  // known.
  float BestScoreTo(int vertex) const;

  // Whether a word may start at `vertex` after the states so far: vertex 0 always, another
  // vertex when a path of states from vertex 0 reaches it.
  bool IsReachedByStates(int vertex) const;

  // The last hard word boundary before `vertex`: the largest u with 1 <= u < vertex at which a
  // separator value of 2 or more stands; 0 when there is none.
  int HardBoundaryBefore(int vertex) const;

  // The token edges behind a state, its last edge first.
  LatticePathIterator<TokenEdge> PathOf(const DecodingState& state) const;

  // Inserts the state into the state lattice and reports {start, end, own_score} to both
  // recorders, whether or not the lattice kept the state. False when the lattice refused it.
  bool AddState(const DecodingState& state, float own_score) const;
  // Reports {start, end, own_score} to both recorders.
  void Report(int start, int end, float own_score) const;

  // Whether the reports of several states from one start to `end`, made one after the other,
  // come to the same as one report of their best own score: the from-start recorder keeps the
  // best sum, and the to-end recorder keeps the best score of the pair unless its vertices may
  // fill up and refuse or evict pairs, which they cannot while they show more edges than `end`
  // has starts. A decoder that adds many words over one path then inserts each with
  // `state_lattice->AddEdge` and reports once.
  bool MayMergeReports(int end) const;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DECODER_STATE_STATE_DECODING_CONTEXT_H_
