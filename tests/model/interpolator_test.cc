/*
 * Checks how three log scores become one, at the level of the interpolator and of the log-sum it
 * rests on. The count and rate fix how much weight moves from the main and secondary scores to the
 * user score; Interpolate then reads the three scores of a record and writes the result back into
 * it. Expected values come from double-precision formulas with small tolerances, except where a
 * result must match exactly or bit for bit. The last tests feed in extreme rates and counts, for
 * which scores must stay finite.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "base/fast_log.h"
#include "gtest/gtest.h"
#include "model/generation/entry_data.h"
#include "model/generation/word_score_interpolator.h"
#include "tests/model/generation_test_support.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr float kNone = EntryData::kNoScore;

using testing::MixedScore;

// Leaves the other fields at their defaults. A score the word doesn't have is passed as kNone, not
// as 0, since 0 is a real score and means probability 1.
EntryData Record(float main, float secondary, float user) {
  EntryData record;
  record.value_score = main;
  record.secondary_score = secondary;
  record.user_score = user;
  return record;
}

TEST(WordScoreInterpolatorTest, DefaultsGiveTheUserTermATinyShare) {
  WordScoreInterpolator interpolator;
  EXPECT_EQ(interpolator.count(), 1);
  EXPECT_FLOAT_EQ(interpolator.rate(), 0.0002f);
  // Count 1 times rate 0.0002, over the same product plus 3: about 0.00007.
  const double x = 0.0002 / 3.0002;
  EXPECT_NEAR(interpolator.log_user_lambda(), std::log(x), 1e-5);
  // The constants are logs of about 0.8333 and 0.1667. These shares sum to 1, and each is scaled
  // by the 1 - x that the user term leaves over.
  EXPECT_NEAR(interpolator.main_offset(), std::log(1 - x) - 0.18236156, 1e-6);
  EXPECT_NEAR(interpolator.secondary_offset(), std::log(1 - x) - 1.7915595, 1e-6);
}

struct MixCase {
  int64_t count;
  float rate;
  float user_log_weight;
  float main, secondary, user;
};

// The cases cover missing scores in several combinations, split user weights and products from
// 0.0002 up to 1000.
TEST(WordScoreInterpolatorTest, MixesTheThreeScoresInTheProbabilityDomain) {
  const MixCase cases[] = {
      {1, 0.0002f, 0.0f, -3.0f, kNone, kNone},  // main only: about v + ln(1 - x) + w_main
      {1, 0.0002f, 0.0f, kNone, kNone, kNone},  // no score at all
      {1, 0.0002f, 0.0f, -2.0f, -1.0f, -0.5f},
      {40, 0.0002f, std::log(0.75f), -5.0f, -4.0f, -1.0f},
      {100000, 0.01f, std::log(0.25f), -5.0f, kNone, -1.0f},  // c·r >> 3: the user term rules
      {1000, 0.5f, 0.0f, -1.0f, -2.0f, kNone},
  };
  for (const MixCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.count << " " << c.rate << " " << c.main << " "
                                      << c.secondary << " " << c.user);
    WordScoreInterpolator interpolator;
    interpolator.SetCount(c.count);
    interpolator.SetRate(c.rate);
    interpolator.set_user_log_weight(c.user_log_weight);
    EntryData record = Record(c.main, c.secondary, c.user);
    interpolator.Interpolate(record);
    // The product is rounded to float first and only then widened. For the fifth case it is about
    // 1000, so x is about 0.997.
    const double p = static_cast<double>(static_cast<float>(c.count) * c.rate);
    EXPECT_NEAR(record.score, MixedScore(p, c.main, c.secondary, c.user, c.user_log_weight), 2e-5);
  }
}

// Checks exact results where the exponentials are trivial, then compares random triples with a
// double-precision sum.
TEST(WordScoreInterpolatorTest, LogAdd3WorksFromTheTables) {
  const float infinity = std::numeric_limits<float>::infinity();
  for (float a : {0.0f, -1.5f, -23.0f, 4.25f}) {
    SCOPED_TRACE(a);
    // e^-inf adds nothing and e^0 is exactly 1, so only the table logarithm of 1, 2 or 3 is left.
    EXPECT_EQ(LogAdd3(a, -infinity, -infinity), a);
    EXPECT_EQ(LogAdd3(-infinity, a, a), a + FastLog(2.0f));
    EXPECT_EQ(LogAdd3(a, a, a), a + kFastLn2 * FastLog2(3.0f));
  }
  // Needs care because the largest value is itself minus infinity, and subtracting it from the
  // others would give NaN.
  EXPECT_EQ(LogAdd3(-infinity, -infinity, -infinity), -infinity);
  std::mt19937 random(13);
  std::uniform_real_distribution<float> score(-40.0f, 5.0f);
  for (int i = 0; i < 100000; ++i) {
    const float a = score(random), b = score(random), c = score(random);
    // Taking out the maximum keeps the sum of exponentials between 1 and 3, so it can't underflow
    // however low the scores are.
    const double m = std::max({double{a}, double{b}, double{c}});
    const double exact = m + std::log(std::exp(a - m) + std::exp(b - m) + std::exp(c - m));
    // ASSERT stops at the first bad triple instead of reporting up to 100000 of them.
    ASSERT_NEAR(LogAdd3(a, b, c), exact, 2e-5) << a << " " << b << " " << c;
  }
}

// The memo must give LogAdd3's own bits, for arguments it has seen and for ones that share
// their slot with them.
TEST(WordScoreInterpolatorTest, TheMemoGivesWhatLogAdd3Gives) {
  std::mt19937 random(17);
  std::uniform_int_distribution<int> level(0, 2000);
  const float infinity = std::numeric_limits<float>::infinity();
  // One memo serves the whole loop, so that later arguments meet slots filled by earlier ones.
  LogAdd3Memo memo;
  for (int i = 0; i < 20000; ++i) {
    const float a = -0.01f * static_cast<float>(level(random));
    // Few distinct values for the second and third arguments make repeats likely, while the first
    // spreads over 2001 levels. Minus infinity and the floor of -23 are mixed in at fixed
    // intervals.
    const float b = i % 3 == 0 ? -infinity : -0.01f * static_cast<float>(level(random) % 50);
    const float c = i % 5 == 0 ? -23.0f : -0.01f * static_cast<float>(level(random) % 7);
    const float expected = LogAdd3(a, b, c);
    // Compares bits because float equality would accept 0 and -0 as the same. The call is repeated
    // below so that the result is also checked right after these arguments were used.
    ASSERT_EQ(std::bit_cast<uint32_t>(memo(a, b, c)), std::bit_cast<uint32_t>(expected))
        << a << " " << b << " " << c;
    ASSERT_EQ(std::bit_cast<uint32_t>(memo(a, b, c)), std::bit_cast<uint32_t>(expected));
  }
}

TEST(WordScoreInterpolatorTest, MoreCountsMoveWeightFromMainToUser) {
  float previous_main = 0.0f;
  float previous_user = -std::numeric_limits<float>::infinity();
  // At the default rate these counts give products of 0.0002, 0.02, 2 and 200, so the user's share
  // goes from about 0.00007 through 0.007 and 0.4 to 0.985.
  for (int64_t count : {1, 100, 10000, 1000000}) {
    WordScoreInterpolator interpolator;
    interpolator.SetCount(count);
    EntryData main_word = Record(-1.0f, kNone, kNone);
    EntryData user_word = Record(kNone, kNone, -1.0f);
    interpolator.Interpolate(main_word);
    interpolator.Interpolate(user_word);
    // The first round only records its scores, as there is nothing yet to compare them with.
    if (count > 1) {
      EXPECT_LT(main_word.score, previous_main) << count;
      EXPECT_GT(user_word.score, previous_user) << count;
    }
    previous_main = main_word.score;
    previous_user = user_word.score;
  }
}

TEST(WordScoreInterpolatorTest, ACountOfZeroIsKeptAsOne) {
  WordScoreInterpolator interpolator;
  // Starts from 7 so that the zero is seen to bring the count down to 1, and not merely to be
  // ignored.
  interpolator.SetCount(7);
  interpolator.SetCount(0);
  EXPECT_EQ(interpolator.count(), 1);
  // The derived values must follow the corrected count as well; leaving them as computed for 7
  // would give a larger user share.
  EXPECT_FLOAT_EQ(interpolator.log_user_lambda(), WordScoreInterpolator().log_user_lambda());
}

// With x = 0 the log of the user's share is minus infinity and ln(1 - x) is 0, so the offsets are
// the bare weights. Even a strong user score of -0.1 must then leave the result unchanged.
TEST(WordScoreInterpolatorTest, ARateOfZeroSwitchesTheUserTermOff) {
  WordScoreInterpolator interpolator;
  interpolator.SetRate(0.0f);
  EXPECT_EQ(interpolator.log_user_lambda(), -std::numeric_limits<float>::infinity());
  EXPECT_FLOAT_EQ(interpolator.main_offset(), WordScoreInterpolator::kMainLogWeight);
  EXPECT_FLOAT_EQ(interpolator.secondary_offset(), WordScoreInterpolator::kSecondaryLogWeight);
  EntryData with_user = Record(-2.0f, kNone, -0.1f);
  EntryData without_user = Record(-2.0f, kNone, kNone);
  interpolator.Interpolate(with_user);
  interpolator.Interpolate(without_user);
  EXPECT_FLOAT_EQ(with_user.score, without_user.score);
  EXPECT_NEAR(with_user.score, MixedScore(0.0, -2.0, kNone, kNone), 2e-5);
}

// Rates and counts that make no sense as input must not turn into NaN or infinity in a score.
TEST(WordScoreInterpolatorTest, EveryRateAndCountGivesFiniteScores) {
  const float rates[] = {0.0f,
                         -0.0f,
                         -0.0002f,
                         -1.0f,
                         -1e30f,
                         1e30f,
                         std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()};
  // Includes a negative count and 2^62. Multiplied by a rate of 1e30, the latter exceeds the range
  // of a float, and infinity over infinity would be NaN.
  const int64_t counts[] = {1, -5, 1000, int64_t{1} << 62};
  for (float rate : rates) {
    for (int64_t count : counts) {
      WordScoreInterpolator interpolator;
      interpolator.SetCount(count);
      interpolator.SetRate(rate);
      for (const EntryData& start : {Record(kNone, kNone, kNone), Record(-1.0f, -2.0f, -3.0f),
                                     Record(kNone, kNone, -1.0f), Record(-4.0f, kNone, kNone)}) {
        // Interpolate writes into the record, and the loop's starting records are const.
        EntryData record = start;
        interpolator.Interpolate(record);
        EXPECT_TRUE(std::isfinite(record.score)) << rate << " " << count;
      }
    }
  }
}

}  // namespace
}  // namespace i18n_input::engine::hmm
