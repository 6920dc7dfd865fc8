// A range of lattice vertices, as the engine's operations take and return them.
#ifndef KEYLATTICE_DECODER_INPUT_RANGE_H_
#define KEYLATTICE_DECODER_INPUT_RANGE_H_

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

#endif  // KEYLATTICE_DECODER_INPUT_RANGE_H_
