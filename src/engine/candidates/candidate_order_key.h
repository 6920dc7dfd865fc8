// The sort key of a candidate list: one integer per candidate, so that the sort compares
// integers instead of a pair of keys with the NaN rule of `ScoreRanksAbove`.
#ifndef KEYLATTICE_ENGINE_CANDIDATES_CANDIDATE_ORDER_KEY_H_
#define KEYLATTICE_ENGINE_CANDIDATES_CANDIDATE_ORDER_KEY_H_

#include <bit>
#include <cmath>
#include <cstdint>

namespace i18n_input::engine::hmm {

// Orders as the primary key (higher first) and then the score by `ScoreRanksAbove` do, a larger
// key first: a NaN score below every number and equal to another NaN, -0 equal to 0.
inline uint64_t CandidateOrderKey(int32_t primary, float score) {
  constexpr uint32_t kSignBit = 0x80000000u;
  uint32_t bits = 0;
  if (!std::isnan(score)) {
    bits = std::bit_cast<uint32_t>(score == 0.0f ? 0.0f : score);
    // Negative floats order backwards as integers; the sign bit lifts the others above them.
    bits = (bits & kSignBit) != 0 ? ~bits : bits | kSignBit;
  }
  const uint32_t ordered_primary = static_cast<uint32_t>(primary) ^ kSignBit;
  return (uint64_t{ordered_primary} << 32) | bits;
}

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_ENGINE_CANDIDATES_CANDIDATE_ORDER_KEY_H_
