// A range of vertices {start, end}, as the decoders, the engine and the native bridge pass them.
#ifndef KEYLATTICE_LATTICE_RANGE_H_
#define KEYLATTICE_LATTICE_RANGE_H_

#include <algorithm>
#include <cstdint>

namespace i18n_input::engine::hmm {

struct Range {
  int32_t start = 0;
  int32_t end = 0;

  friend bool operator==(const Range&, const Range&) = default;
};

// What an operation that fails returns in place of a range.
inline constexpr Range kFailedRange{-1, -1};

}  // namespace i18n_input::engine::hmm

namespace i18n_input::engine::lib::viterbi {

// The overlap of two ranges: false when it is empty (start not before end); otherwise true,
// with the overlap written to `out` when that is given.
inline bool IntersectRange(const hmm::Range& a, const hmm::Range& b, hmm::Range* out) {
  const hmm::Range overlap{std::max(a.start, b.start), std::min(a.end, b.end)};
  if (overlap.start >= overlap.end) return false;
  if (out != nullptr) *out = overlap;
  return true;
}

}  // namespace i18n_input::engine::lib::viterbi

#endif  // KEYLATTICE_LATTICE_RANGE_H_
