#include "base/fast_log.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace i18n_input::engine {
namespace {

TEST(FastLogTest, ExactPoints) {
  EXPECT_EQ(FastLog(1.0f), 0.0f);
  EXPECT_EQ(FastLog(2.0f), kFastLn2);
  EXPECT_EQ(FastLog(0.25f), -2.0f * kFastLn2);
  const float stored = static_cast<float>(std::log(1.0 + 1.0 / 128) / 0.6931471805599453);
  EXPECT_EQ(FastLog(1.0f + 1.0f / 128), stored * kFastLn2);
  EXPECT_EQ(FastLog(0.0f), -127.0f * kFastLn2);
}

TEST(FastLogTest, AgreesWithTheMathematicsLibrary) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> exponent(-120.0f, 120.0f);
  for (int i = 0; i < 200000; ++i) {
    const float x = std::exp2(exponent(random));
    ASSERT_NEAR(FastLog(x), std::log(static_cast<double>(x)), 2e-5) << x;
  }
  // Every mantissa step, including the last one below the next power of two.
  for (uint32_t top = 0; top < 128; ++top) {
    for (uint32_t low : {0u, 0x7FFFu, 0xFFFFu}) {
      const float x = std::bit_cast<float>(0x3F800000u | top << 16 | low);
      ASSERT_NEAR(FastLog(x), std::log(static_cast<double>(x)), 2e-5) << x;
    }
  }
}

TEST(FastLogTest, Log2AtTableIdentities) {
  // A power of two has an empty mantissa: exactly its exponent.
  for (int k = -126; k <= 127; ++k) EXPECT_EQ(FastLog2(std::ldexp(1.0f, k)), float(k)) << k;
  // The start of each mantissa step is the stored logarithm itself.
  for (int i = 0; i < 128; ++i) {
    const float stored = static_cast<float>(std::log(1.0 + i / 128.0) / 0.6931471805599453);
    EXPECT_EQ(FastLog2(8.0f * (1.0f + i / 128.0f)), 3.0f + stored) << i;
  }
}

TEST(FastLogTest, Log2AgreesWithTheMathematicsLibrary) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> exponent(-125.0f, 127.0f);
  for (int i = 0; i < 200000; ++i) {
    const float x = std::exp2(exponent(random));
    // The linear steps between table entries are off by at most 1.1e-5, plus the rounding of
    // exponents up to 127.
    ASSERT_NEAR(FastLog2(x), std::log2(static_cast<double>(x)), 1.6e-5) << x;
  }
}

// The bits of 2^(k + i / 128 + j * 2^-15) as the tables build them: the exponent k, the truncated
// mantissa bits of 2^(i / 128), times the rounded factor 2^(j * 2^-15).
float TablePower(int k, int i, int j) {
  const auto mantissa = static_cast<uint32_t>((std::pow(2.0, i / 128.0) - 1.0) * 0x1p23);
  const float coarse = std::bit_cast<float>(static_cast<uint32_t>(k + 127) << 23 | mantissa);
  return static_cast<float>(std::pow(2.0, j * 0x1p-15)) * coarse;
}

TEST(FastLogTest, PowersOfTwoAtTableIdentities) {
  using internal_fast_log::Exp2;
  for (int k = -126; k <= 127; ++k) EXPECT_EQ(Exp2(float(k)), std::ldexp(1.0f, k)) << k;
  for (int k : {-126, -3, 0, 1, 100, 127}) {
    for (int i : {0, 1, 64, 127}) {
      for (int j : {0, 1, 128, 255}) {
        const float t = static_cast<float>(k + i / 128.0 + j * 0x1p-15);
        EXPECT_EQ(Exp2(t), TablePower(k, i, j)) << k << " " << i << " " << j;
      }
    }
  }
  EXPECT_EQ(FastExp(0.0f), 1.0f);
}

TEST(FastLogTest, PowersOfTwoAgreeWithTheMathematicsLibrary) {
  using internal_fast_log::Exp2;
  std::mt19937 random(3);
  std::uniform_real_distribution<float> power(-126.0f, 127.9f);
  for (int i = 0; i < 200000; ++i) {
    const float t = power(random);
    // t is taken to the nearest 2^-15: 2^(2^-16) - 1 = 1.06e-5, plus the tables' own rounding.
    const double exact = std::exp2(static_cast<double>(t));
    ASSERT_NEAR(Exp2(t) / exact, 1.0, 1.1e-5) << t;
  }
  std::uniform_real_distribution<float> exponent(-87.0f, 88.0f);
  for (int i = 0; i < 200000; ++i) {
    const float x = exponent(random);
    // The rounding of t = x * 1.442695 and the shortened log2(e) add up to 5e-6 at |x| = 88.
    ASSERT_NEAR(FastExp(x) / std::exp(static_cast<double>(x)), 1.0, 1.6e-5) << x;
  }
}

TEST(FastLogTest, PowersOutsideTheNormalRange) {
  const float infinity = std::numeric_limits<float>::infinity();
  EXPECT_EQ(FastExp(-infinity), 0.0f);
  EXPECT_EQ(FastExp(-88.0f), 0.0f);  // below 2^-126
  EXPECT_GT(FastExp(-87.3f), 0.0f);
  EXPECT_EQ(FastExp(89.0f), infinity);
  EXPECT_EQ(FastExp(infinity), infinity);
  EXPECT_TRUE(std::isnan(FastExp(std::numeric_limits<float>::quiet_NaN())));
  EXPECT_EQ(internal_fast_log::Exp2(-126.5f), 0.0f);
  EXPECT_EQ(internal_fast_log::Exp2(128.0f), infinity);
  EXPECT_TRUE(std::isfinite(internal_fast_log::Exp2(127.99f)));
}

TEST(FastLogTest, LogAddOfEqualAndDistantScores) {
  for (float a : {0.0f, -1.5f, -20.0f, 3.25f, -300.0f}) {
    EXPECT_EQ(FastLogAdd(a, a), a + FastLog(2.0f)) << a;
  }
  EXPECT_EQ(FastLogAdd(0.0f, -100.0f), 0.0f);
  EXPECT_EQ(FastLogAdd(-100.0f, 0.0f), 0.0f);
  EXPECT_EQ(FastLogAdd(-5.0f, -500.0f), -5.0f);
  EXPECT_EQ(FastLogAdd(-std::numeric_limits<float>::infinity(), -2.0f), -2.0f);
}

TEST(FastLogTest, LogAddAgreesWithTheMathematicsLibrary) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> score(-90.0f, 10.0f);
  for (int i = 0; i < 200000; ++i) {
    const float a = score(random);
    const float b = score(random);
    const double exact = std::max<double>(a, b) + std::log1p(std::exp(-std::fabs(double{a} - b)));
    ASSERT_NEAR(FastLogAdd(a, b), exact, 3e-5) << a << " " << b;
    // The two forms of the difference round apart by at most one step of 2^-15 in log2 units.
    ASSERT_NEAR(FastLogAdd(a, b), FastLogAdd(b, a), 0x1p-15 * kFastLn2 * 1.5) << a << " " << b;
  }
}

}  // namespace
}  // namespace i18n_input::engine
