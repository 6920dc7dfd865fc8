// Logarithms, powers of e and log-domain sums in single precision from small tables, for the
// scores of the decoders, candidate lists, word records and user dictionaries. The tables are
// filled once while the library loads; afterwards a logarithm costs two table reads and one fused
// multiply-add, and a power two table reads. Being our own arithmetic rather than the platform's
// mathematics library, they give the same bits on every processor.
//
// The logarithms have no special cases: zero, negative numbers, denormals, infinities and NaN
// give whatever the table arithmetic gives (FastLog(0) is -127 * ln 2), but never read outside the
// tables.
#ifndef KEYLATTICE_BASE_FAST_LOG_H_
#define KEYLATTICE_BASE_FAST_LOG_H_

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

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

struct Tables {
  float log2_base[kMantissaSteps];        // log2(1 + i / 128)
  float log2_slope[kMantissaSteps];       // the rise to the next entry per unit of the low 16 bits
  uint32_t exp_mantissa[kMantissaSteps];  // the mantissa bits of 2^(i / 128)
  float exp_fine[kFineSteps];             // 2^(j * 2^-15)
};

extern Tables tables;

// Powers of two are read off the float y = 383 + t for 2^t with -126 <= t < 128: then
// 256 <= y < 512, so y's 23 mantissa bits count y - 256 in steps of 2^-15. Bits 15 to 22 are the
// integer part of t plus 127, which is the biased exponent of 2^t, bits 8 to 14 the next seven
// binary digits and bits 0 to 7 the eight after them.
inline constexpr float kPowerOffset = 383.0f;
inline constexpr float kSmallestPower = -126.0f;  // the smallest normal exponent
inline constexpr float kPowerEnd = 128.0f;        // 2^t overflows from here on

// 2^t = `coarse` * `fine`, from y = kPowerOffset + t.
struct PowerParts {
  float coarse;  // 2^(integer part of t) * 2^(seven digits / 128)
  float fine;    // 2^(eight digits * 2^-15)
};

inline PowerParts SplitPower(float y) {
  const uint32_t y_bits = std::bit_cast<uint32_t>(y);
  const uint32_t biased_exponent = y_bits >> 15 & 0xFF;
  const uint32_t coarse = y_bits >> 8 & 0x7F;
  const uint32_t fine = y_bits & 0xFF;
  return {std::bit_cast<float>(biased_exponent << kMantissaBits | tables.exp_mantissa[coarse]),
          tables.exp_fine[fine]};
}

inline float Log2(float x) {
  const uint32_t bits = std::bit_cast<uint32_t>(x);
  const int32_t exponent = static_cast<int32_t>(bits >> kMantissaBits & 0xFF) - kExponentBias;
  const uint32_t top = bits >> 16 & 0x7F;
  const uint32_t low = bits & 0xFFFF;
  return static_cast<float>(exponent) +
         std::fma(static_cast<float>(low), tables.log2_slope[top], tables.log2_base[top]);
}

// 2^t, for FastExp.
inline float Exp2(float t) {
  if (t < kSmallestPower) return 0.0f;
  if (!(t < kPowerEnd)) return std::isnan(t) ? t : std::numeric_limits<float>::infinity();
  const PowerParts power = SplitPower(t + kPowerOffset);
  return power.fine * power.coarse;
}

}  // namespace internal_fast_log

// Fills the tables. Runs while the library loads; calling it again rewrites the same values.
void InitFastLogTables();

// The base-2 logarithm of x: the exponent plus the table logarithm of the mantissa.
inline float FastLog2(float x) { return internal_fast_log::Log2(x); }

// The natural logarithm of x.
inline float FastLog(float x) { return FastLog2(x) * kFastLn2; }

// e^x, as 2^t with t = x * log2(e), the power split into the exponent and two table factors.
// Exact where t is a whole number; otherwise within a relative 1.1e-5 (t is taken in steps of
// 2^-15). Below 2^-126 the result is 0 (so e^-inf adds nothing), from 2^128 on infinity; NaN
// stays NaN.
inline float FastExp(float x) { return internal_fast_log::Exp2(x * kFastLog2E); }

// log(e^a + e^b).
inline float FastLogAdd(float a, float b) {
  using namespace internal_fast_log;  // NOLINT(google-build-using-namespace)
  const float d = (a - b) * kFastLog2E;
  if (std::fabs(d) > -kSmallestPower) return a > b ? a : b;
  // The power 2^(smaller - larger) in log2 units; for a > b the difference is formed again, fused.
  const float larger = a > b ? a : b;
  const float y = a > b ? std::fma(b - a, kFastLog2E, kPowerOffset) : d + kPowerOffset;
  const PowerParts power = SplitPower(y);
  return larger + FastLog(std::fma(power.fine, power.coarse, 1.0f));
}

}  // namespace i18n_input::engine

#endif  // KEYLATTICE_BASE_FAST_LOG_H_
