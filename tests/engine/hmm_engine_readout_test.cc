// The engine's read-out with handles and indices it must refuse, and the values that read-outs
// derive from the records behind a handle.
#include <memory>
#include <string>

#include "decoder/input/range.h"
#include "decoder/token/token.h"
#include "engine/hmm_engine_interface.h"
#include "engine/segment.h"
#include "gtest/gtest.h"
#include "tests/support/engine_fixtures.h"
#include "token/token_value.h"

namespace i18n_input::engine::hmm {
namespace {

using testing::EngineWorld;
using testing::PinyinEngineWorld;
using testing::ToEnd;
using testing::TypeKeys;

// The null handle, which the engine returns for an index out of range, reads as each
// operation's default.
TEST(HmmEngineReadoutTest, NullHandlesReadAsDefaults) {
  EngineWorld world = PinyinEngineWorld();
  auto engine = world.CreateEngine();
  ASSERT_EQ(TypeKeys(*engine, "nihao"), 5);
  // Valid segment indices run from 0 to the count less one, so the count itself is the first index
  // that gives the null handle.
  const Segment* segment = engine->GetSegment(engine->GetSegmentCount());
  ASSERT_EQ(segment, nullptr);
  EXPECT_FALSE(engine->IsSegmentConverted(segment));
  EXPECT_FALSE(engine->IsSegmentConvertible(segment));
  EXPECT_FALSE(engine->IsSegmentTargeted(segment));
  EXPECT_FALSE(engine->IsSegmentTokenFullyMatched(segment));
  // Ranges fall back to kFailedRange, so a caller has to compare with that value before it uses
  // start or end.
  EXPECT_EQ(engine->GetSegmentRange(segment), kFailedRange);
  EXPECT_EQ(engine->GetSegmentConvertedString(segment), "");
  EXPECT_EQ(engine->GetSegmentTokenCount(segment), 0);

  // A null segment passed on gives a null token even for index 0, so a failed lookup carries
  // through a chain of read-outs.
  const Token* token = engine->GetSegmentToken(segment, 0);
  ASSERT_EQ(token, nullptr);
  EXPECT_FALSE(engine->IsTokenSelected(token));
  EXPECT_FALSE(engine->IsTokenConfident(token));
  EXPECT_EQ(engine->GetTokenRange(token), kFailedRange);
  EXPECT_EQ(engine->GetTokenString(token), "");
  EXPECT_EQ(engine->GetTokenConfidentString(token), "");
  EXPECT_EQ(engine->GetTokenNormalizedString(token), "");
  EXPECT_EQ(engine->GetTokenInputType(token), 0);
  // The category falls back to -1 while the input type falls back to 0. A token with a value has a
  // category of 0 or more, so 0 could not stand for "none" here.
  EXPECT_EQ(engine->GetTokenCategory(token), -1);
  EXPECT_EQ(engine->GetTokenLanguage(token), static_cast<int32_t>(kAnyLanguage));
  EXPECT_EQ(engine->GetTokenInputUnitCount(token), 0);

  // An InputUnit is a pointer to an edge pointer, so it can be null at two levels. The checks that
  // follow cover the outer null first and then the inner one.
  const InputUnit unit = engine->GetTokenInputUnit(token, 0);
  ASSERT_EQ(unit, nullptr);
  EXPECT_EQ(engine->GetInputUnitRange(unit), kFailedRange);
  EXPECT_EQ(engine->GetInputUnitString(unit), "");
  EXPECT_EQ(engine->GetInputUnitConfidentString(unit), "");
  EXPECT_FALSE(engine->IsInputUnitConfident(unit));
  // This is the one predicate in the test whose default is true: a unit without an edge holds no
  // input.
  EXPECT_TRUE(engine->IsInputUnitEmpty(unit));
  // A unit that holds a null edge reads the same.
  const InputEdge* no_edge = nullptr;
  EXPECT_EQ(engine->GetInputUnitString(&no_edge), "");
  EXPECT_EQ(engine->GetInputUnitRange(&no_edge), kFailedRange);
}

TEST(HmmEngineReadoutTest, IndicesOutOfRangeGiveTheDefaults) {
  EngineWorld world = PinyinEngineWorld();
  auto engine = world.CreateEngine();
  ASSERT_EQ(TypeKeys(*engine, "nihao"), 5);
  ASSERT_TRUE(engine->FillCandidateList(ToEnd(0)));
  ASSERT_TRUE(engine->FillTokenCandidateList(ToEnd(0)));
  // The result is not asserted, because a bad index has to read as an empty string whether or not
  // there are predictions.
  engine->FillPredictionCandidateList();
  ASSERT_GT(engine->GetSegmentCount(), 0);
  // With a real segment and a real token, the index is the only bad argument in the nested
  // read-outs below.
  const Segment* segment = engine->GetSegment(0);
  ASSERT_NE(segment, nullptr);
  const Token* token = engine->GetSegmentToken(segment, 0);
  ASSERT_NE(token, nullptr);

  for (const int32_t bad : {-1, 1 << 20}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(engine->GetSegment(bad), nullptr);
    EXPECT_EQ(engine->GetSegmentToken(segment, bad), nullptr);
    EXPECT_EQ(engine->GetTokenInputUnit(token, bad), nullptr);
    EXPECT_EQ(engine->GetCandidateString(bad), "");
    EXPECT_EQ(engine->GetCandidateRange(bad), kFailedRange);
    EXPECT_EQ(engine->GetCandidateType(bad), 0);
    EXPECT_FALSE(engine->IsCandidateDuplicated(bad));
    EXPECT_EQ(engine->GetCandidateSegmentCount(bad), 0);
    EXPECT_EQ(engine->GetCandidateSegment(bad, 0), nullptr);
    EXPECT_EQ(engine->GetCandidateTokenCount(bad), 0);
    EXPECT_EQ(engine->GetCandidateToken(bad, 0), nullptr);
    // A missing data source reads as -1, unlike the counts and the type above, which read as 0.
    EXPECT_EQ(engine->GetCandidatePrimaryDataSource(bad), -1);
    EXPECT_FALSE(engine->IsCandidateFromSingleDataSource(bad));
    EXPECT_EQ(engine->GetCandidateRankingScore(bad), 0.0f);
    EXPECT_EQ(engine->GetCandidateEdgeScore(bad), 0.0f);
    EXPECT_EQ(engine->GetCandidateChannelScore(bad), 0.0f);
    EXPECT_EQ(engine->GetTokenCandidateString(bad), "");
    EXPECT_EQ(engine->GetTokenCandidateRange(bad), kFailedRange);
    EXPECT_EQ(engine->GetPredictionCandidateString(bad), "");
    // Inside the candidates, a segment or token index outside the candidate's.
    EXPECT_EQ(engine->GetCandidateSegment(0, bad), nullptr);
    EXPECT_EQ(engine->GetCandidateToken(0, bad), nullptr);
  }
  // An index equal to the count is the boundary case. The loop above would still pass if a bound
  // were wrongly inclusive, since -1 and 1 << 20 both lie well away from it.
  EXPECT_EQ(engine->GetSegment(engine->GetSegmentCount()), nullptr);
  EXPECT_EQ(engine->GetCandidateString(engine->GetCandidateCount()), "");
  EXPECT_EQ(engine->GetTokenCandidateString(engine->GetTokenCandidateCount()), "");
  // This read-out takes no index. It is 0 here although the candidate list has been filled.
  EXPECT_EQ(engine->GetCandidateListBaseScore(), 0.0f);
}

TEST(HmmEngineReadoutTest, TokensReadTheirValuesAndInputUnits) {
  EngineWorld world = PinyinEngineWorld();
  auto engine = world.CreateEngine();
  // Each key adds one vertex, so the expected ranges can be counted off the letters: ni is 0-2,
  // hao is 2-5 and x is 5-6.
  ASSERT_EQ(TypeKeys(*engine, "nihaox"), 6);
  // 你好 and then the bare input x.
  ASSERT_EQ(engine->GetSegmentCount(), 2);
  const Segment* word = engine->GetSegment(0);
  EXPECT_EQ(engine->GetSegmentConvertedString(word), "你好");
  EXPECT_TRUE(engine->IsSegmentConvertible(word));
  EXPECT_TRUE(engine->IsSegmentTokenFullyMatched(word));
  ASSERT_EQ(engine->GetSegmentTokenCount(word), 2);
  const Token* hao = engine->GetSegmentToken(word, 1);
  EXPECT_EQ(engine->GetTokenRange(hao), (Range{2, 5}));
  EXPECT_EQ(engine->GetTokenString(hao), "hao");
  // The token dictionary stores syllables reversed; the normalized string reads forward.
  EXPECT_EQ(engine->GetTokenNormalizedString(hao), "hao");
  EXPECT_EQ(engine->GetTokenLanguage(hao), testing::kPinyinLanguage);
  // Only the sign is checked: it separates a token that has a value from the bare token below,
  // which gives -1.
  EXPECT_GE(engine->GetTokenCategory(hao), 0);
  ASSERT_EQ(engine->GetTokenInputUnitCount(hao), 3);
  // Unit indices count within the token, but ranges are in vertices of the whole input: unit 1 of
  // hao, which starts at vertex 2, covers 3-4.
  const InputUnit a = engine->GetTokenInputUnit(hao, 1);
  EXPECT_EQ(engine->GetInputUnitRange(a), (Range{3, 4}));
  EXPECT_EQ(engine->GetInputUnitString(a), "a");
  EXPECT_TRUE(engine->IsInputUnitConfident(a));
  EXPECT_FALSE(engine->IsInputUnitEmpty(a));

  const Segment* rest = engine->GetSegment(1);
  EXPECT_FALSE(engine->IsSegmentConvertible(rest));
  // Fully matched does not imply convertible: the bare x answers true here and false just above.
  EXPECT_TRUE(engine->IsSegmentTokenFullyMatched(rest));
  EXPECT_EQ(engine->GetSegmentRange(rest), (Range{5, 6}));
  ASSERT_EQ(engine->GetSegmentTokenCount(rest), 1);
  // Bare input is also read through a token, so code that walks segments and their tokens needs no
  // special case for it.
  const Token* bare = engine->GetSegmentToken(rest, 0);
  // A token without a value has no category.
  EXPECT_EQ(engine->GetTokenCategory(bare), -1);
  EXPECT_EQ(engine->GetTokenString(bare), "x");
}

}  // namespace
}  // namespace i18n_input::engine::hmm
