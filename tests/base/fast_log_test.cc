#include "base/fast_log.h"

#include <gtest/gtest.h>

#include <cmath>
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
