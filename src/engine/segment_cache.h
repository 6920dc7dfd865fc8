// The segments of the last composition, kept for the next one. A key mostly changes only the end
// of the composition, yet every rebuild would spell each word again and walk the token paths of
// every state. A kept segment is shown again for its state when nothing it was built from
// changed since: the state lattice's list at the state's end vertex, the token and input
// lattices' lists at the vertices of its range, and the token selections.
#ifndef KEYLATTICE_ENGINE_SEGMENT_CACHE_H_
#define KEYLATTICE_ENGINE_SEGMENT_CACHE_H_

#include <cstdint>
#include <vector>

#include "decoder/input/range.h"
#include "decoder/state/decoding_state.h"
#include "decoder/state/state_decoding_context.h"
#include "engine/segment.h"

namespace i18n_input::engine::hmm {

class SegmentCache {
 public:
  // Both are borrowed. Without a state lattice nothing is kept; the Append calls need the
  // builder.
  SegmentCache(const StateLattice* state_lattice, const SegmentBuilder* builder)
      : state_lattice_(state_lattice), builder_(builder) {}

  // Takes the segments that `Append` built (and those it took again) for the next rebuild;
  // `segments` is left empty.
  void Keep(std::vector<Segment>* segments);
  // Drops what is kept: the lattices were cut back, or `segments` was changed elsewhere.
  void Forget();

  // Appends the segment of the state: a kept one that shows the state as a new one would, or
  // else a new one.
  void Append(const DecodingState& state, std::vector<Segment>* segments);
  // Appends the segment of the input stretch; it is never kept.
  void Append(const Range& range, std::vector<Segment>* segments);

 private:
  // What one segment was built from; `state` is null for one that is not kept. Its stamps are
  // the run [first, first + count) of the stamps beside the marks: the state lattice's at the
  // end vertex, then the token and the input lattice's at each vertex after the start up to
  // the end.
  struct Mark {
    const DecodingState* state = nullptr;
    uint64_t selections = 0;
    size_t first = 0;
    size_t count = 0;
  };

  // Only the states that the state lattice shows are kept: their stamps speak for them.
  bool IsInLattice(const DecodingState& state) const;
  // Calls `visit` with each stamp of what the state's segment is built from, in mark order.
  template <typename Visit>
  void ForEachStamp(const DecodingState& state, Visit visit) const;
  uint64_t Selections() const;
  // The index of the kept segment that shows the state as it is now, or -1.
  int FindKept(const DecodingState& state);
  bool IsKeptCurrent(size_t index, const DecodingState& state);

  const StateLattice* state_lattice_;
  const SegmentBuilder* builder_;
  // Parallel to the segments appended since the last Keep.
  std::vector<Mark> marks_;
  std::vector<uint64_t> stamps_;
  std::vector<Segment> kept_;
  std::vector<Mark> kept_marks_;
  std::vector<uint64_t> kept_stamps_;
  // Where the next kept segment is looked for first: compositions keep their order.
  size_t next_kept_ = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_ENGINE_SEGMENT_CACHE_H_
