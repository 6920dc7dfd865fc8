// Remembers which states of the state lattice the user has fixed: a selected candidate, a range
// selected for conversion, and what unconverting undoes. The tracked states form connected
// paths from vertex 0 to the end of the converted range, kept in a lattice of their own whose
// edges point at states of the state lattice. Nothing is copied, so the pointers hold only
// while the state lattice keeps those states in place: whoever cuts the state lattice back
// cuts the tracker back too.
#ifndef KEYLATTICE_DECODER_STATE_STATE_LATTICE_TRACKER_H_
#define KEYLATTICE_DECODER_STATE_STATE_LATTICE_TRACKER_H_

#include <cstdint>
#include <vector>

#include "decoder/input/range.h"
#include "decoder/state/decoding_state.h"
#include "decoder/state/state_decoding_context.h"
#include "lattice/lattice.h"

namespace i18n_input::engine::hmm {

// An edge of the tracker's lattice: a tracked state. In a full vertex list the state with the
// later start ranks above, so the list keeps the shortest states ending at the vertex.
struct TrackedState {
  int16_t start = 0;
  int16_t end = 0;
  float score = 0.0f;
  const DecodingState* state = nullptr;
};

inline bool RanksAbove(const TrackedState& a, const TrackedState& b) { return a.start > b.start; }

class StateLatticeTracker {
 public:
  // A sequence of states in path order.
  using StatePath = std::vector<const DecodingState*>;

  // The state lattice is borrowed and must outlive the tracker. Nothing is tracked, and the
  // per-vertex limit is 0 until `Reset`.
  explicit StateLatticeTracker(const StateLattice* state_lattice);

  // Forgets everything tracked and sets the per-vertex limit (negative counts as 0).
  void Reset(int64_t limit);

  // {0, end of the converted range}; {0, 0} when nothing is tracked.
  Range GetRange() const;

  // Whether a state over the range could be tracked: its start is vertex 0 or the end of a
  // tracked path from 0, and in the state lattice its end is reached from its start and leads
  // on to the last vertex.
  bool IsTrackable(const Range& range) const;

  // Tracks the state in place of everything tracked after its start and writes its end. False,
  // with nothing changed, when the state cannot be tracked.
  bool AddState(const DecodingState& state, int* end);

  // Tracks every state of the paths, in place of everything after the first path's start, and
  // writes the smallest end among the paths' first states. False, with nothing changed, when
  // the first path cannot be tracked or the paths hold no state.
  bool AddPaths(const std::vector<StatePath>& paths, int* vertex);

  // Tracks, in place of everything after the range's start, every state of the state lattice
  // inside the range that starts on a tracked path from the range's start and leads on to the
  // range's end; writes the first vertex at which a state was added. False when none was (the
  // tracker stays cut back) or the range cannot be tracked.
  bool SelectRange(const Range& range, int* first);

  // Drops everything after the range's start and writes that start + 1. The range must end
  // at the converted range's end and follow tracked paths.
  bool Unconvert(const Range& range, int* vertex);

  // Forgets what is tracked at `vertex` and after it.
  void Truncate(int vertex);

  // Whether this very record (not an equal copy) is tracked on a path to the converted end.
  bool IsStateTracked(const DecodingState& state) const;

  // Appends the tracked states ending at `vertex`, when the converted end is reached from
  // there; false when there are none.
  bool GetStatesAt(int vertex, std::vector<const DecodingState*>* out) const;

  // Puts one tracked path over the range, in path order, in front of what `out` holds; false,
  // with `out` unchanged, when the tracked states form none.
  bool GetPaths(const Range& range, StatePath* out) const;

  // Changes whenever what is tracked changes, so that readers can tell their copies are stale.
  uint64_t revision() const { return revision_; }

  const StateLattice* state_lattice() const { return state_lattice_; }

 private:
  // Cuts the tracker lattice back to `vertex` and then past the vertices at its end that no
  // tracked state ends at, so that the converted range always ends where a tracked state does.
  void CutBack(int vertex);
  bool Track(const DecodingState& state);

  const StateLattice* state_lattice_;
  lib::lattice::Lattice<TrackedState> tracked_;
  uint64_t revision_ = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DECODER_STATE_STATE_LATTICE_TRACKER_H_
