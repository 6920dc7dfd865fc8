// What holds for any input of each script: the segments tile the input, selecting a candidate
// and unconverting gives the same candidates back, a reset engine behaves as a fresh one, and
// input decoded in one go after a suspension reads as input decoded key by key.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "decoder/input/input_edge.h"
#include "tests/support/engine_fixtures.h"

namespace i18n_input::engine::hmm::testing {
namespace {

// As a range end it reaches the end of the input, so a test need not know the input's length:
// Delete with 0 and kEnd has to leave no segment at all.
constexpr int32_t kEnd = HmmEngineInterface::kDefaultVertex;

// A case holds a function that builds the world, not the world itself, so a test can build a
// second world of the same script and change its setting without touching the first.
struct WorldCase {
  std::string name;
  std::function<EngineWorld()> make;
  // Inputs typed key by key.
  std::vector<std::string> inputs;
};

// Tests pick a case by its index here, so an added case runs only once its index joins the values
// of the suite at the end. Each case needs at least two inputs, since the reset test reads
// inputs[0] and inputs[1].
std::vector<WorldCase> Worlds() {
  return {
      {"pinyin",
       PinyinEngineWorld,
       {"nihao", "zhongguoren", "nihaozhongguorenmen", "renmenh", "xni"}},
      {"latin", LatinEngineWorld, {"hello", "thenworld", "helpword", "wprld", "qq"}},
      {"korean", KoreanEngineWorld, {"ㅎㅏㄴㄱㅜㄱ", "ㅅㅏㄹㅏㅁ", "ㅎㅏㄴㅏ", "ㅎㄴ", "ㅋ"}},
  };
}

// One string for each UTF-8 character, not for each byte: "ㅎㄴ" is six bytes but gives two keys,
// which is also the number of positions it takes.
std::vector<std::string> Characters(const std::string& text) {
  std::vector<std::string> out;
  SplitUTF8Chars(text.data(), static_cast<int32_t>(text.size()), &out);
  return out;
}

// The segments, in order, cover 0 to the last vertex without a gap or an overlap. A composition
// taken from the single best state (`composition_from_best_state`) is that state alone and may
// end before the input does.
void ExpectTiled(HmmEngineInterface& engine, const proto::DecoderSetting& setting) {
  const std::vector<Range> ranges = SegmentRanges(engine);
  // No segments passes silently, so a caller that expects some must check the count itself.
  if (ranges.empty()) return;
  EXPECT_EQ(ranges.front().start, 0) << Snapshot(engine);
  // With input of length 5, the ranges 0-2 and 2-5 pass; 0-2 and 3-5 fail on the gap, 0-3 and 2-5
  // on the overlap.
  for (size_t i = 1; i < ranges.size(); ++i) {
    EXPECT_EQ(ranges[i].start, ranges[i - 1].end) << Snapshot(engine);
  }
  // An empty segment such as 2-2 would slip through the comparison of neighbours, hence the strict
  // check.
  for (const Range& range : ranges) EXPECT_LT(range.start, range.end) << Snapshot(engine);
  const int32_t last = engine.GetDecodingRange().end;
  // The looser bound needs all three: the setting, a single segment, and that segment being
  // convertible. Otherwise the last segment must end exactly at the last vertex.
  if (setting.composition_from_best_state() && ranges.size() == 1 &&
      engine.IsSegmentConvertible(engine.GetSegment(0))) {
    EXPECT_LE(ranges.back().end, last) << Snapshot(engine);
  } else {
    EXPECT_EQ(ranges.back().end, last) << Snapshot(engine);
  }
}

// The candidate texts with their ranges.
std::vector<std::string> CandidatesWithRanges(HmmEngineInterface& engine) {
  // The list's order is kept, so comparing two results checks the ranking as well as texts and
  // ranges. The same text over another range counts as a different candidate.
  std::vector<std::string> out;
  for (int32_t i = 0; i < engine.GetCandidateCount(); ++i) {
    const Range range = engine.GetCandidateRange(i);
    out.push_back(engine.GetCandidateString(i) + " " + std::to_string(range.start) + "-" +
                  std::to_string(range.end));
  }
  return out;
}

class EngineInvariantTest : public ::testing::TestWithParam<size_t> {
 protected:
  EngineInvariantTest() : case_(Worlds()[GetParam()]), world_(case_.make()) {}

  // Must stay declared before world_, because members are initialized in declaration order and
  // world_ is built by case_.make().
  WorldCase case_;
  EngineWorld world_;
};

TEST_P(EngineInvariantTest, SegmentsTileTheInputAfterEveryKey) {
  const auto engine = world_.CreateEngine();
  for (const std::string& input : case_.inputs) {
    SCOPED_TRACE(input);
    for (const std::string& key : Characters(input)) {
      ASSERT_GT(TypeKeys(*engine, key), 0);
      EXPECT_GT(engine->GetSegmentCount(), 0);
      ExpectTiled(*engine, world_.decoder_setting());
    }
    // And after a list was filled, a candidate highlighted and one selected.
    if (engine->FillCandidateList({0, kEnd})) {
      ExpectTiled(*engine, world_.decoder_setting());
      // Highlighting and selecting may be refused; the tiling is checked again only after a call
      // that succeeds.
      if (engine->HighlightCandidate(engine->GetCandidateCount() - 1))
        ExpectTiled(*engine, world_.decoder_setting());
      if (engine->SelectCandidate(engine->GetCandidateCount() - 1))
        ExpectTiled(*engine, world_.decoder_setting());
    }
    // Emptied by Delete and not by Reset, so every input after the first also checks typing into
    // an engine whose input was deleted.
    ASSERT_TRUE(engine->Delete({0, kEnd}));
    EXPECT_EQ(engine->GetSegmentCount(), 0);
  }
}

TEST_P(EngineInvariantTest, SelectingAndUnconvertingRestoresTheCandidates) {
  const auto engine = world_.CreateEngine();
  for (const std::string& input : case_.inputs) {
    SCOPED_TRACE(input);
    engine->Reset();
    ASSERT_GT(TypeKeys(*engine, input), 0);
    if (!engine->FillCandidateList({0, kEnd})) continue;
    const std::vector<std::string> before = CandidatesWithRanges(*engine);
    const std::string composition = Composition(*engine);
    // At most six candidates are tried for each input: a list of ten gives six rounds, a list of
    // three gives three.
    const int32_t count = std::min<int32_t>(engine->GetCandidateCount(), 6);
    for (int32_t i = 0; i < count; ++i) {
      SCOPED_TRACE(before[i]);
      // Filled again in each round so that index i refers to the same list that `before` was taken
      // from.
      ASSERT_TRUE(engine->FillCandidateList({0, kEnd}));
      ASSERT_TRUE(engine->SelectCandidate(i));
      // A candidate may cover only the front of the input, so the range to unconvert is read from
      // the engine and not assumed to be the whole.
      const int32_t converted = engine->GetConvertedSegmentsRange().end;
      EXPECT_GT(converted, 0);
      ASSERT_TRUE(engine->UnconvertSegments({0, converted}));
      EXPECT_EQ(engine->GetConvertedSegmentsRange(), (Range{0, 0}));
      ASSERT_TRUE(engine->FillCandidateList({0, kEnd}));
      EXPECT_EQ(CandidatesWithRanges(*engine), before);
      // The composition follows the first candidate again once it is highlighted.
      ASSERT_TRUE(engine->HighlightCandidate(0));
      EXPECT_EQ(Composition(*engine), composition);
    }
  }
}

TEST_P(EngineInvariantTest, AResetEngineReadsAsAFreshOne) {
  const auto used = world_.CreateEngine();
  // Leave every kind of state behind: input, separators, fixed tokens and conversions, lists.
  ASSERT_GT(TypeKeys(*used, case_.inputs[0]), 0);
  used->AddSeparator(1);
  used->SetSeparator(2, 3);
  // Results are ignored from here to the reset, since the steps only have to leave state behind
  // and need not succeed for every script.
  if (used->FillTokenCandidateList({0, kEnd})) used->SelectTokenCandidate(0);
  if (used->FillCandidateList({0, kEnd})) used->SelectCandidate(0);
  // The next input is typed while decoding is suspended, so Reset must also drop pending input and
  // end the suspension. Otherwise the snapshots below would differ as keys are typed.
  used->SuspendDecoding();
  TypeKeys(*used, case_.inputs[1]);
  used->FillPredictionCandidateList();
  used->Reset();

  const auto fresh = world_.CreateEngine();
  EXPECT_EQ(Snapshot(*used), Snapshot(*fresh));
  for (const std::string& input : case_.inputs) {
    SCOPED_TRACE(input);
    for (const std::string& key : Characters(input)) {
      TypeKeys(*used, key);
      TypeKeys(*fresh, key);
      // Stops at the first key where the two differ, as later differences would only follow from
      // it.
      ASSERT_EQ(Snapshot(*used), Snapshot(*fresh));
    }
    EXPECT_EQ(used->FillCandidateList({0, kEnd}), fresh->FillCandidateList({0, kEnd}));
    EXPECT_EQ(used->FillTokenCandidateList({0, kEnd}), fresh->FillTokenCandidateList({0, kEnd}));
    EXPECT_EQ(Snapshot(*used), Snapshot(*fresh));
    used->Reset();
    fresh->Reset();
  }
}

TEST_P(EngineInvariantTest, SuspendedInputDecodesAsKeyByKeyInput) {
  const auto stepwise = world_.CreateEngine();
  const auto suspended = world_.CreateEngine();
  for (const std::string& input : case_.inputs) {
    SCOPED_TRACE(input);
    stepwise->Reset();
    suspended->Reset();
    ASSERT_GT(TypeKeys(*stepwise, input), 0);
    // Needed for each input, because the previous round ended by resuming.
    suspended->SuspendDecoding();
    ASSERT_GT(TypeKeys(*suspended, input), 0);
    // Nothing is shown while the state pass waits.
    EXPECT_EQ(suspended->GetSegmentCount(), 0);
    suspended->ResumeDecoding();
    EXPECT_EQ(Snapshot(*suspended), Snapshot(*stepwise));
    EXPECT_EQ(suspended->FillCandidateList({0, kEnd}), stepwise->FillCandidateList({0, kEnd}));
    EXPECT_EQ(Snapshot(*suspended), Snapshot(*stepwise));
  }
}

TEST_P(EngineInvariantTest, TokenOnlyDecodingCatchesUpWhenAListIsFilled) {
  const auto stepwise = world_.CreateEngine();
  EngineWorld token_only_world = case_.make();
  proto::DecoderSetting setting = token_only_world.decoder_setting();
  setting.set_token_decoding_only(true);
  // Set before the engine is created, and on a world of its own, so that stepwise keeps decoding
  // fully.
  token_only_world.SetDecoderSetting(setting);
  const auto token_only = token_only_world.CreateEngine();
  for (const std::string& input : case_.inputs) {
    SCOPED_TRACE(input);
    stepwise->Reset();
    token_only->Reset();
    ASSERT_GT(TypeKeys(*stepwise, input), 0);
    ASSERT_GT(TypeKeys(*token_only, input), 0);
    EXPECT_EQ(token_only->GetSegmentCount(), 0);
    EXPECT_EQ(token_only->FillCandidateList({0, kEnd}), stepwise->FillCandidateList({0, kEnd}));
    EXPECT_EQ(CandidatesWithRanges(*token_only), CandidatesWithRanges(*stepwise));
  }
}

TEST_P(EngineInvariantTest, SeparatorsSetWhileSuspendedAreDecodedOnResume) {
  const auto stepwise = world_.CreateEngine();
  const auto suspended = world_.CreateEngine();
  for (const std::string& input : case_.inputs) {
    const int32_t last = static_cast<int32_t>(Characters(input).size());
    // Only positions between two keys: "xni" gives 1 and 2, and a single key such as "ㅋ" gives no
    // round.
    for (int32_t position = 1; position < last; ++position) {
      for (int32_t value : {1, 2}) {
        SCOPED_TRACE(input + " " + std::to_string(position) + " " + std::to_string(value));
        stepwise->Reset();
        suspended->Reset();
        ASSERT_EQ(TypeKeys(*stepwise, input), last);
        ASSERT_EQ(TypeKeys(*suspended, input), last);
        ASSERT_TRUE(stepwise->SetSeparator(position, value));
        // The input is already decoded by now, so the separator is the only change left for the
        // resume to pick up.
        suspended->SuspendDecoding();
        ASSERT_TRUE(suspended->SetSeparator(position, value));
        suspended->ResumeDecoding();
        EXPECT_EQ(Snapshot(*suspended), Snapshot(*stepwise));
      }
    }
  }
}

TEST_P(EngineInvariantTest, BulkInputWhileSuspendedIsDecodedOnResume) {
  const auto stepwise = world_.CreateEngine();
  const auto suspended = world_.CreateEngine();
  for (const FixtureWord& word : world_.fixture().words) {
    SourceTokenSequence sequence;
    for (const std::string& token : word.tokens) {
      sequence.tokens.push_back({token, static_cast<uint32_t>(world_.fixture().language)});
    }
    for (const std::string& input : case_.inputs) {
      SCOPED_TRACE(input + " + " + word.text);
      stepwise->Reset();
      suspended->Reset();
      ASSERT_GT(TypeKeys(*stepwise, input), 0);
      ASSERT_GT(TypeKeys(*suspended, input), 0);
      // The range is empty and lies at the end, so the word's tokens follow the typed keys.
      const Range range = stepwise->BulkInput({&sequence, 1}, {kEnd, kEnd});
      EXPECT_NE(range, kFailedRange);
      suspended->SuspendDecoding();
      // The range must be reported correctly at once, before the tokens are decoded.
      EXPECT_EQ(suspended->BulkInput({&sequence, 1}, {kEnd, kEnd}), range);
      suspended->ResumeDecoding();
      EXPECT_EQ(Snapshot(*suspended), Snapshot(*stepwise));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, EngineInvariantTest, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           // Names the instances by script, as in a test ending in /pinyin;
                           // GoogleTest needs these names unique and free of spaces.
                           return Worlds()[info.param].name;
                         });

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
