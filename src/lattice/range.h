// Operations on vertex ranges: any record with int32 `start` and `end` fields, such as the range
// that the decoders and the engine pass around.
#ifndef KEYLATTICE_LATTICE_RANGE_H_
#define KEYLATTICE_LATTICE_RANGE_H_

#include <algorithm>

namespace i18n_input::engine::lib::viterbi {

// The overlap of two ranges: false when it is empty (start not before end); otherwise true, with
// the overlap written to `out` when that is given.
template <typename Range>
bool IntersectRange(const Range& a, const Range& b, Range* out) {
  const auto start = std::max(a.start, b.start);
  const auto end = std::min(a.end, b.end);
  if (start >= end) return false;
  if (out != nullptr) {
    out->start = start;
    out->end = end;
  }
  return true;
}

}  // namespace i18n_input::engine::lib::viterbi

#endif  // KEYLATTICE_LATTICE_RANGE_H_
