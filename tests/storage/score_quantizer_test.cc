/*
 * Checks the mapping between float costs and evenly spaced levels, by default 256 levels from 0 to
 * 20. Quantize picks the nearest level and clamps what lies outside, while Dequantize reads the
 * cost of a level back from a table. That table can be made longer so that sums of several levels
 * can be looked up as well.
 */
#include "storage/score_quantizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/log_sink.h"

namespace i18n_input::engine::hmm {
namespace {

TEST(ScoreQuantizerTest, DefaultTableSpansZeroToTwenty) {
  ScoreQuantizer quantizer;
  EXPECT_EQ(quantizer.n(), 1u);
  EXPECT_EQ(quantizer.levels(), 256u);
  EXPECT_EQ(quantizer.max_index(), 255u);
  EXPECT_EQ(quantizer.Dequantize(0), 0.0f);
  EXPECT_EQ(quantizer.Dequantize(255), 20.0f);
  // An index one past the table reads as 0, not as the highest cost.
  EXPECT_EQ(quantizer.Dequantize(256), 0.0f);
  const float step = 20.0f / 255.0f;
  EXPECT_EQ(quantizer.Dequantize(100), 100.0f * step);
}

TEST(ScoreQuantizerTest, QuantizesToTheNearestLevel) {
  ScoreQuantizer quantizer;
  const float step = 20.0f / 255.0f;
  // The step is about 0.078, so 19.99 lies nearer to level 255 than to 254. NaN is given the
  // highest level, like positive infinity.
  struct Case {
    float cost;
    uint32_t level;
  } cases[] = {
      {0.0f, 0},
      {20.0f, 255},
      {1000.0f, 255},
      {-3.0f, 0},
      {std::numeric_limits<float>::infinity(), 255},
      {-std::numeric_limits<float>::infinity(), 0},
      {std::nanf(""), 255},
      {10.0f * step, 10},
      {10.0f * step + step * 0.4f, 10},
      {10.0f * step + step * 0.6f, 11},
      {19.99f, 255},
  };
  for (const Case& c : cases) EXPECT_EQ(quantizer.Quantize(c.cost), c.level) << c.cost;
}

TEST(ScoreQuantizerTest, HalfWayGoesToTheLowerLevel) {
  ScoreQuantizer quantizer;
  for (uint32_t level = 0; level < 255; ++level) {
    const float low = quantizer.Dequantize(level);
    const float high = quantizer.Dequantize(level + 1);
    // Rounding can put the computed middle nearer to one side, and such levels say nothing about
    // ties, so they are skipped.
    const float middle = low + (high - low) / 2.0f;
    // Only where the middle is exactly half-way in float arithmetic is it a tie.
    if (middle - low != high - middle) continue;
    EXPECT_EQ(quantizer.Quantize(middle), level) << level;
  }
  EXPECT_EQ(quantizer.Quantize(quantizer.Dequantize(1) / 2.0f), 0u);
}

TEST(ScoreQuantizerTest, EveryLevelRoundTrips) {
  ScoreQuantizer quantizer;
  for (uint32_t level = 0; level < 256; ++level) {
    EXPECT_EQ(quantizer.Quantize(quantizer.Dequantize(level)), level);
  }
}

TEST(ScoreQuantizerTest, TableForSumsOfTwoScores) {
  // Two scores reach at most 255 + 255 = 510, which stands for 40. Quantize still stops at 255,
  // since it handles a single score.
  ScoreQuantizer quantizer(2);
  EXPECT_EQ(quantizer.max_index(), 510u);
  EXPECT_EQ(quantizer.Dequantize(510), 40.0f);
  EXPECT_EQ(quantizer.Dequantize(511), 0.0f);
  EXPECT_EQ(quantizer.Quantize(35.0f), 255u);
  EXPECT_EQ(quantizer.Quantize(quantizer.Dequantize(300)), 255u);
  // Two quantized scores add up to a level of the longer table.
  EXPECT_FLOAT_EQ(quantizer.Dequantize(quantizer.Quantize(12.0f) + quantizer.Quantize(7.5f)),
                  quantizer.Dequantize(quantizer.Quantize(12.0f)) +
                      quantizer.Dequantize(quantizer.Quantize(7.5f)));
}

TEST(ScoreQuantizerTest, BadArgumentsKeepATable) {
  ScopedLogCapture capture;
  ScoreQuantizer quantizer(0);
  EXPECT_EQ(quantizer.n(), 1u);
  quantizer.Init(0, 5.0f);
  quantizer.Init(40, 5.0f);
  EXPECT_EQ(capture.messages().size(), 2u);
  EXPECT_EQ(quantizer.levels(), 256u);
  EXPECT_EQ(quantizer.Quantize(20.0f), 255u);
  // The first argument is a number of bits: 4 gives 16 levels, and a range of 15 makes the step
  // exactly 1, so 7.4 goes to 7.
  quantizer.Init(4, 15.0f);
  EXPECT_EQ(quantizer.levels(), 16u);
  EXPECT_EQ(quantizer.Dequantize(15), 15.0f);
  EXPECT_EQ(quantizer.Quantize(7.4f), 7u);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
