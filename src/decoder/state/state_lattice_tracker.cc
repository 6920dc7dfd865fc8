/*
 * Keeps the fixed states as edges of a second lattice, whose last vertex is the end of the
 * converted range. Adding a state or a range first tests it for connections in both lattices, then
 * cuts the tracked part back to just after its start, then adds, so a range that fails the test
 * changes nothing. Queries answer from the connections between tracked edges. Changes raise the
 * revision, which tells holders of earlier results to read again.
 */
#include "decoder/state/state_lattice_tracker.h"

#include <algorithm>

namespace i18n_input::engine::hmm {

StateLatticeTracker::StateLatticeTracker(const StateLattice* state_lattice)
    : state_lattice_(state_lattice) {}

void StateLatticeTracker::Reset(int64_t limit) {
  tracked_.Truncate(0);
  tracked_.set_edge_limit(limit);
  ++revision_;
}

Range StateLatticeTracker::GetRange() const { return {0, tracked_.GetLastVertex()}; }

bool StateLatticeTracker::IsTrackable(const Range& range) const {
  return tracked_.IsConnected(0, range.start) &&
         state_lattice_->IsConnected(range.start, range.end) &&
         state_lattice_->IsConnected(range.end, state_lattice_->GetLastVertex());
}

// With states 0-2 and 2-5 tracked, cutting back to 4 drops 2-5 and leaves vertex 3 last, where no
// state ends. The loop then cuts at 3, and the converted range ends at 2.
void StateLatticeTracker::CutBack(int vertex) {
  tracked_.Truncate(vertex);
  for (int last = tracked_.GetLastVertex(); last > 0 && tracked_.GetEdgeCount(last) == 0;
       last = tracked_.GetLastVertex()) {
    tracked_.Truncate(last);
  }
  ++revision_;
}

// The edge holds the state's address, so the argument must be the record inside the state lattice,
// not a temporary copy. The score can stay 0 because ranking compares starts alone.
bool StateLatticeTracker::Track(const DecodingState& state) {
  if (!tracked_.AddEdge({state.start, state.end, 0.0f, &state})) return false;
  ++revision_;
  return true;
}

bool StateLatticeTracker::AddState(const DecodingState& state, int* end) {
  if (state.end <= state.start || !IsTrackable({state.start, state.end})) return false;
  // The + 1 keeps the states that end at the new state's start, which it continues. Adding 2-5 to
  // tracked 0-2 and 2-4 cuts at 3: 0-2 stays, 2-4 goes.
  CutBack(state.start + 1);
  if (!Track(state)) return false;
  if (end != nullptr) *end = state.end;
  return true;
}

bool StateLatticeTracker::AddPaths(const std::vector<StatePath>& paths, int* vertex) {
  // Null pointers are looked for in all paths before anything is dereferenced or cut, so such a
  // call fails with the tracker untouched.
  for (const StatePath& path : paths) {
    if (std::find(path.begin(), path.end(), nullptr) != path.end()) return false;
  }
  Range range{0, 0};
  if (!paths.empty() && !paths.front().empty()) {
    range = {paths.front().front()->start, paths.front().back()->end};
  }
  // For the paths 2-4-7 and 2-3-7 the tested range is {2, 7}, read from the first path alone, and
  // the vertex written is 3, the smaller first end.
  int first_end = lib::lattice::kNoVertex;
  for (const StatePath& path : paths) {
    if (!path.empty()) first_end = std::min<int>(first_end, path.front()->end);
  }
  if (first_end == lib::lattice::kNoVertex || !IsTrackable(range)) return false;
  CutBack(range.start + 1);
  for (const StatePath& path : paths) {
    for (const DecodingState* state : path) Track(*state);
  }
  if (vertex != nullptr) *vertex = first_end;
  return true;
}

bool StateLatticeTracker::SelectRange(const Range& range, int* first) {
  if (!IsTrackable(range)) return false;
  CutBack(range.start + 1);
  int first_added = lib::lattice::kNoVertex;
  // In increasing end order, so that a state can start where one added before it ends.
  for (int v = range.start + 1; v <= range.end; ++v) {
    if (!state_lattice_->IsConnected(v, range.end)) continue;
    for (const DecodingState& state : state_lattice_->GetEdges(v)) {
      // For the range {2, 6} with states 2-4, 3-6 and 4-6, vertex 4 takes 2-4. At vertex 6, 4-6 is
      // then accepted, while 3-6 is left out because no tracked path reaches 3.
      if (state.start >= range.start && tracked_.IsConnected(range.start, state.start) &&
          Track(state)) {
        first_added = std::min(first_added, v);
      }
    }
  }
  if (first_added == lib::lattice::kNoVertex) return false;
  if (first != nullptr) *first = first_added;
  return true;
}

bool StateLatticeTracker::Unconvert(const Range& range, int* vertex) {
  // With a converted end of 7, the range {4, 7} keeps the states ending at 4 or earlier and writes
  // 5; a range ending at 6 is refused.
  if (range.end != GetRange().end || !tracked_.IsConnected(0, range.start)) return false;
  if (range.start < range.end && !tracked_.IsConnected(range.start, range.end)) return false;
  CutBack(range.start + 1);
  if (vertex != nullptr) *vertex = range.start + 1;
  return true;
}

void StateLatticeTracker::Truncate(int vertex) {
  // A vertex past the tracked ones changes nothing, and skipping the cut keeps the revision, so
  // readers' copies stay valid.
  if (vertex < tracked_.vertex_count()) CutBack(vertex);
}

bool StateLatticeTracker::IsStateTracked(const DecodingState& state) const {
  const int last = tracked_.GetLastVertex();
  if (state.end > last || !tracked_.IsConnected(state.end, last)) return false;
  const auto tracked = tracked_.GetEdges(state.end);
  return std::any_of(tracked.begin(), tracked.end(),
                     [&](const TrackedState& edge) { return edge.state == &state; });
}

bool StateLatticeTracker::GetStatesAt(int vertex, std::vector<const DecodingState*>* out) const {
  if (out == nullptr || tracked_.GetEdgeCount(vertex) == 0 || vertex >= tracked_.vertex_count() ||
      !tracked_.IsConnected(vertex, tracked_.GetLastVertex())) {
    return false;
  }
  for (const TrackedState& edge : tracked_.GetEdges(vertex)) out->push_back(edge.state);
  return !out->empty();
}

bool StateLatticeTracker::GetPaths(const Range& range, StatePath* out) const {
  if (out == nullptr || range.start >= range.end || range.end > tracked_.GetLastVertex() ||
      !tracked_.IsConnected(0, range.start) || !tracked_.IsConnected(range.start, range.end)) {
    return false;
  }
  StatePath path;
  // Each step moves to an earlier vertex, so the walk ends.
  for (int v = range.end; v > range.start;) {
    const auto tracked = tracked_.GetEdges(v);
    // Takes the first state in list order that still connects back to the range's start; without
    // that test the walk could run into a branch that misses the start.
    const auto found = std::find_if(tracked.begin(), tracked.end(), [&](const TrackedState& e) {
      return e.start == range.start ||
             (e.start > range.start && tracked_.IsConnected(range.start, e.start));
    });
    if (found == tracked.end()) return false;
    path.push_back(found->state);
    v = found->start;
  }
  // The walk collected the states last first, so they go in reversed. `out` is touched only here,
  // after the whole path was found.
  out->insert(out->begin(), path.rbegin(), path.rend());
  return true;
}

}  // namespace i18n_input::engine::hmm
