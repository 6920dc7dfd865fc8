// Natural logarithms and log-domain sums in single precision from small tables, for the scores
// of the decoders, candidate lists and user dictionaries. The tables are filled once while the
// library loads; afterwards a logarithm costs two table reads and one fused multiply-add.
//
// There are no special cases: zero, negative numbers, denormals, infinities and NaN give whatever
// the table arithmetic gives (FastLog(0) is -127 * ln 2), but never read outside the tables.
#ifndef KEYLATTICE_BASE_FAST_LOG_H_
#define KEYLATTICE_BASE_FAST_LOG_H_

#include <bit>
#include <cmath>
#include <cstdint>

namespace i18n_input::engine {

// ln 2 and log2(e) as the evaluation uses them.
inline constexpr float kFastLn2 = 0.6931472f;
inline constexpr float kFastLog2E = 1.442695f;

namespace internal_fast_log {

inline constexpr int kMantissaSteps = 128;  // the top 7 bits of a mantissa
inline constexpr int kFineSteps = 256;      // 8 further bits of a power of two's exponent

// The single-precision layout: 23 mantissa bits under an 8-bit exponent biased by 127.
inline constexpr int kMantissaBits = 23;
inline constexpr int32_t kExponentBias = 127;

// Past this gap in log2 units the smaller term no longer shows in a sum.
inline constexpr float kLargestLog2Gap = 126.0f;
// Added to the gap (at most 0) so that the result lies in [256, 512), where the mantissa holds
// the gap in fixed point.
inline constexpr float kGapOffset = 383.0f;

struct Tables {
  float log2_base[kMantissaSteps];        // log2(1 + i / 128)
  float log2_slope[kMantissaSteps];       // the rise to the next entry per unit of the low 16 bits
  uint32_t exp_mantissa[kMantissaSteps];  // the mantissa bits of 2^(i / 128)
  float exp_fine[kFineSteps];             // 2^(j * 2^-15)
};

extern Tables tables;

inline float Log2(float x) {
  const uint32_t bits = std::bit_cast<uint32_t>(x);
  const int32_t exponent = static_cast<int32_t>(bits >> kMantissaBits & 0xFF) - kExponentBias;
  const uint32_t top = bits >> 16 & 0x7F;
  const uint32_t low = bits & 0xFFFF;
  return static_cast<float>(exponent) +
         std::fma(static_cast<float>(low), tables.log2_slope[top], tables.log2_base[top]);
}

}  // namespace internal_fast_log

// Fills the tables. Runs while the library loads; calling it again rewrites the same values.
void InitFastLogTables();

// The natural logarithm of x.
inline float FastLog(float x) { return internal_fast_log::Log2(x) * kFastLn2; }

// log(e^a + e^b).
inline float FastLogAdd(float a, float b) {
  using internal_fast_log::kGapOffset;
  using internal_fast_log::kLargestLog2Gap;
  using internal_fast_log::kMantissaBits;
  using internal_fast_log::tables;
  const float d = (a - b) * kFastLog2E;
  if (std::fabs(d) > kLargestLog2Gap) return a > b ? a : b;
  // y = 383 + the smaller minus the larger in log2 units, so 256 <= y < 512 and its mantissa
  // counts y - 256 in steps of 2^-15: bits 15 to 22 the integer part, then 7 and 8 finer bits.
  const float larger = a > b ? a : b;
  const float y = a > b ? std::fma(b - a, kFastLog2E, kGapOffset) : d + kGapOffset;
  const uint32_t y_bits = std::bit_cast<uint32_t>(y);
  const uint32_t whole = y_bits >> 15 & 0xFF;
  const uint32_t coarse = y_bits >> 8 & 0x7F;
  const uint32_t fine = y_bits & 0xFF;
  // 2^(whole - 127) * 2^(coarse / 128), then times 2^(fine * 2^-15): 2^(smaller - larger).
  const float power = std::bit_cast<float>(whole << kMantissaBits | tables.exp_mantissa[coarse]);
  const float sum = std::fma(tables.exp_fine[fine], power, 1.0f);
  return larger + FastLog(sum);
}

}  // namespace i18n_input::engine

#endif  // KEYLATTICE_BASE_FAST_LOG_H_
