// Whole stories of a pinyin user, told through the factory alone: typing, converting a sentence
// and fixing part of it, taking a fix back, choosing a token, deleting, completions and next
// words, a learned word rising and going again, a change of user, and data withdrawn and
// enrolled again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/log_sink.h"
#include "decoder/input/input_edge.h"
#include "proto/decoder_setting.pb.h"
#include "tests/support/engine_fixtures.h"

namespace i18n_input::engine::hmm::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// As the end of a range this stands for the last vertex of the input, so {8, kEnd} over an input
// of 11 keys covers 8 to 11. It is also accepted as a separator position.
constexpr int32_t kEnd = HmmEngineInterface::kDefaultVertex;

// GoogleTest builds a new fixture object for each TEST_F, so words learned, settings changed or
// data withdrawn in one test don't reach the next.
class PinyinStoryTest : public ::testing::Test {
 protected:
  PinyinStoryTest() : world_(PinyinEngineWorld()), engine_(world_.CreateEngine()) {}

  // Declared before engine_, so it is built first and destroyed last; the engine is made from this
  // world and must not outlive it.
  EngineWorld world_;
  std::unique_ptr<HmmEngineInterface> engine_;
};

// Each key adds one vertex, and the input is converted anew after each of them. The loop checks
// the growing composition, and the part after it reads the finished one from segment down to token
// and input unit.
TEST_F(PinyinStoryTest, TypingConvertsEachPrefixToItsBestWords) {
  struct Step {
    std::string keys;
    std::string composition;
  };
  // The step for "n" expects an empty prefix, which any composition has, so that step really
  // checks the vertex and the decoding range only. For "h" and "a", 你 still covers 0 to 2 while
  // the new keys wait for a word.
  const std::vector<Step> kSteps = {
      {"n", ""}, {"i", "你"}, {"h", "你"}, {"a", "你"}, {"o", "你好"}};
  int32_t vertex = 0;
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.keys);
    ++vertex;
    EXPECT_EQ(TypeKeys(*engine_, step.keys), vertex);
    EXPECT_EQ(engine_->GetDecodingRange(), (Range{0, vertex}));
    // The part that no word covers yet shows as input.
    EXPECT_THAT(Composition(*engine_), ::testing::StartsWith(step.composition));
  }
  EXPECT_THAT(SegmentStrings(*engine_), ElementsAre("你好"));
  const Segment* segment = engine_->GetSegment(0);
  // Convertible and converted differ: a word is shown for the segment, but nothing has been
  // selected yet, so it is not fixed and may still change with more input.
  EXPECT_TRUE(engine_->IsSegmentConvertible(segment));
  EXPECT_FALSE(engine_->IsSegmentConverted(segment));
  EXPECT_EQ(engine_->GetSegmentRange(segment), (Range{0, 5}));
  ASSERT_EQ(engine_->GetSegmentTokenCount(segment), 2);
  const Token* ni = engine_->GetSegmentToken(segment, 0);
  const Token* hao = engine_->GetSegmentToken(segment, 1);
  // Ranges count vertices of the whole input, not places inside the segment: ni covers 0 to 2, hao
  // 2 to 5, and so the h that opens hao covers 2 to 3.
  EXPECT_EQ(engine_->GetTokenRange(ni), (Range{0, 2}));
  EXPECT_EQ(engine_->GetTokenString(ni), "ni");
  EXPECT_EQ(engine_->GetTokenString(hao), "hao");
  EXPECT_EQ(engine_->GetTokenNormalizedString(hao), "hao");
  EXPECT_EQ(engine_->GetTokenLanguage(hao), kPinyinLanguage);
  EXPECT_EQ(engine_->GetTokenCategory(hao), 0);
  ASSERT_EQ(engine_->GetTokenInputUnitCount(hao), 3);
  const InputUnit h = engine_->GetTokenInputUnit(hao, 0);
  EXPECT_EQ(engine_->GetInputUnitRange(h), (Range{2, 3}));
  EXPECT_EQ(engine_->GetInputUnitString(h), "h");
  EXPECT_FALSE(engine_->IsInputUnitEmpty(h));
  // hao has three units, at 0 to 2, so 3 is the first index past the end. Tokens and segments
  // follow the same rule: an index on either side of the list gives null.
  EXPECT_EQ(engine_->GetTokenInputUnit(hao, 3), nullptr);
  EXPECT_EQ(engine_->GetTokenInputUnit(hao, -1), nullptr);
  EXPECT_EQ(engine_->GetSegmentToken(segment, 2), nullptr);
  EXPECT_EQ(engine_->GetSegment(1), nullptr);
  EXPECT_EQ(engine_->GetSegment(-1), nullptr);
}

// The syllables end at vertices 2, 5, 10, 13 and 16, and the ranges below are built from these.
// Fixing moves the end of the converted part forward from 0 to 2, 5 and 16, and unconverting moves
// it back.
TEST_F(PinyinStoryTest, ASentenceIsConvertedFixedInPartsAndTakenBack) {
  ASSERT_EQ(TypeKeys(*engine_, "nihaozhongguoren"), 16);
  EXPECT_THAT(SegmentStrings(*engine_), ElementsAre("你好", "中国人"));

  // The candidates of the whole input start at vertex 0; the composition's words lead.
  ASSERT_TRUE(engine_->FillCandidateList({0, kEnd}));
  // Kept until the end of the test, where the list must come out the same once everything fixed
  // has been released.
  const std::vector<std::string> whole = CandidateStrings(*engine_);
  EXPECT_THAT(whole, Contains("你好"));
  EXPECT_THAT(whole, Contains("你"));
  // 中国 begins at vertex 5, so it can't be in a list that starts at 0, although the composition
  // contains it.
  EXPECT_THAT(whole, Not(Contains("中国")));
  EXPECT_EQ(engine_->GetHighlightedCandidate(), 0);
  EXPECT_EQ(engine_->GetCandidateListBaseScore(), 0.0f);

  // Highlighting 你 shows the best conversion that starts with it; highlighting it again changes
  // nothing.
  const int32_t ni = FindCandidate(*engine_, "你");
  // Index 0 is already highlighted. 你 has to stand further down, or highlighting it would change
  // nothing and the check below would prove little.
  ASSERT_GT(ni, 0);
  ASSERT_TRUE(engine_->HighlightCandidate(ni));
  EXPECT_EQ(engine_->GetHighlightedCandidate(), ni);
  EXPECT_THAT(SegmentStrings(*engine_), ElementsAre("你", "好", "中国人"));
  EXPECT_TRUE(engine_->HighlightCandidate(ni));
  EXPECT_THAT(SegmentStrings(*engine_), ElementsAre("你", "好", "中国人"));
  // The count is one past the last index. The call is refused and must leave the earlier highlight
  // where it was.
  EXPECT_FALSE(engine_->HighlightCandidate(engine_->GetCandidateCount()));
  EXPECT_EQ(engine_->GetHighlightedCandidate(), ni);

  // Fix 你 alone: the rest is converted again after it.
  ASSERT_GE(ni, 0);
  EXPECT_EQ(engine_->GetCandidateRange(ni), (Range{0, 2}));
  ASSERT_TRUE(engine_->SelectCandidate(ni));
  EXPECT_EQ(engine_->GetConvertedSegmentsRange(), (Range{0, 2}));
  // Selecting empties the candidate list, so indexes taken from the old list are of no use and a
  // new list has to be filled before the next choice.
  EXPECT_EQ(engine_->GetCandidateCount(), 0);
  ASSERT_GE(engine_->GetSegmentCount(), 2);
  EXPECT_EQ(engine_->GetSegmentConvertedString(engine_->GetSegment(0)), "你");
  EXPECT_TRUE(engine_->IsSegmentConverted(engine_->GetSegment(0)));
  EXPECT_FALSE(engine_->IsSegmentConverted(engine_->GetSegment(1)));
  EXPECT_EQ(Composition(*engine_), "你好中国人");

  // The next list starts where the fixed part ends; a list elsewhere is refused.
  EXPECT_FALSE(engine_->FillCandidateList({0, kEnd}));
  EXPECT_EQ(engine_->GetCandidateCount(), 0);
  ASSERT_TRUE(engine_->FillCandidateList({2, kEnd}));
  EXPECT_THAT(CandidateStrings(*engine_), Contains("好"));
  const int32_t hao = FindCandidate(*engine_, "好");
  ASSERT_TRUE(engine_->SelectCandidate(hao));
  // The converted range grows from its end: 你 gave 0 to 2, and 好 adds 2 to 5.
  EXPECT_EQ(engine_->GetConvertedSegmentsRange(), (Range{0, 5}));

  // Fixing the range up to the end converts the rest as shown.
  ASSERT_TRUE(engine_->SelectRange({5, kEnd}));
  EXPECT_EQ(engine_->GetConvertedSegmentsRange(), (Range{0, 16}));
  EXPECT_EQ(Composition(*engine_), "你好中国人");

  // Unconverting from 2 keeps 你 fixed and releases the rest. A range must end where the
  // converted part ends.
  ASSERT_TRUE(engine_->UnconvertSegments({2, kEnd}));
  EXPECT_EQ(engine_->GetConvertedSegmentsRange(), (Range{0, 2}));
  // Here kEnd reads as 16 while the converted part ends at 2, so the range is refused. The same
  // start with the exact end 2 is accepted just below.
  EXPECT_FALSE(engine_->UnconvertSegments({0, kEnd}));
  EXPECT_EQ(engine_->GetConvertedSegmentsRange(), (Range{0, 2}));
  ASSERT_TRUE(engine_->UnconvertSegments({0, 2}));
  EXPECT_EQ(engine_->GetConvertedSegmentsRange(), (Range{0, 0}));
  EXPECT_THAT(SegmentStrings(*engine_), ElementsAre("你好", "中国人"));
  ASSERT_TRUE(engine_->FillCandidateList({0, kEnd}));
  // Content and order must both match the first list, which shows that the selections left no
  // trace behind once they were taken back.
  EXPECT_EQ(CandidateStrings(*engine_), whole);
}

TEST_F(PinyinStoryTest, AChosenTokenHoldsUntilReleased) {
  ASSERT_EQ(TypeKeys(*engine_, "nihao"), 5);
  // Only tokens that lead on to the end of the input are offered.
  ASSERT_TRUE(engine_->FillTokenCandidateList({2, kEnd}));
  EXPECT_THAT(TokenCandidateStrings(*engine_), ElementsAre("hao"));
  ASSERT_TRUE(engine_->FillTokenCandidateList({0, kEnd}));
  EXPECT_THAT(TokenCandidateStrings(*engine_), ElementsAre("ni"));
  EXPECT_EQ(engine_->GetTokenCandidateRange(0), (Range{0, 2}));
  // The list holds one entry, so 1 lies past its end. Reading there gives a failed range or an
  // empty string, and selecting there is refused without marking the token.
  EXPECT_EQ(engine_->GetTokenCandidateRange(1), kFailedRange);
  EXPECT_EQ(engine_->GetTokenCandidateString(-1), "");
  EXPECT_FALSE(engine_->SelectTokenCandidate(1));
  EXPECT_FALSE(engine_->IsTokenSelected(FirstToken(*engine_)));

  ASSERT_TRUE(engine_->SelectTokenCandidate(0));
  // The token is read from the composition again after the choice instead of being held across it,
  // and the null check protects the reads that follow.
  ASSERT_NE(FirstToken(*engine_), nullptr);
  EXPECT_TRUE(engine_->IsTokenSelected(FirstToken(*engine_)));
  EXPECT_EQ(Composition(*engine_), "你好");

  // Selecting tokens the composition shows counts the ones already chosen.
  const Segment* segment = engine_->GetSegment(0);
  std::vector<const Token*> shown;
  for (int32_t i = 0; i < engine_->GetSegmentTokenCount(segment); ++i) {
    shown.push_back(engine_->GetSegmentToken(segment, i));
  }
  // Both ni and hao count, although ni was selected before this call, so the result is 2 and not
  // the number of newly chosen tokens.
  EXPECT_EQ(engine_->SelectTokens(shown), 2);
  EXPECT_TRUE(engine_->IsTokenSelected(engine_->GetSegmentToken(engine_->GetSegment(0), 1)));

  ASSERT_TRUE(engine_->UnselectTokens({0, kEnd}));
  EXPECT_FALSE(engine_->IsTokenSelected(FirstToken(*engine_)));
  // An empty range such as {3, 3} is a valid request that releases nothing, while a reversed one
  // such as {4, 2} is refused.
  EXPECT_TRUE(engine_->UnselectTokens({3, 3}));
  EXPECT_FALSE(engine_->UnselectTokens({4, 2}));
  // A range whose start is its capped end gives no token list.
  EXPECT_FALSE(engine_->FillTokenCandidateList({5, kEnd}));
}

// The limit of 5 is just enough for the five keys of nihao. Every way of adding input past it must
// then fail and leave the input as it was.
TEST_F(PinyinStoryTest, InputStopsAtTheMaximumVertex) {
  proto::DecoderSetting setting = world_.decoder_setting();
  setting.set_max_input_vertices(5);
  world_.SetDecoderSetting(setting);
  // The engine reads its settings when it refreshes, so without this call the new limit would not
  // apply to the typing below.
  engine_->RefreshData();
  ASSERT_EQ(TypeKeys(*engine_, "nihao"), 5);
  const ScoredInput key{"n", 0.0f};
  EXPECT_EQ(engine_->Append({&key, 1}, 0), -1);
  {
    // The capture has a block of its own, so it covers this one refused call and not the rest of
    // the test.
    const ScopedLogCapture quiet;  // a refused edge is reported
    EXPECT_EQ(engine_->AddInputEdge(5, 6, key, 0), -1);
  }
  const SourceTokenSequence sequence{{{"ni", kPinyinLanguage}}, 0.0f, 0.0f};
  // Bulk input that starts at the last vertex needs a further vertex for its token, which the
  // limit forbids, so no range is given back.
  EXPECT_EQ(engine_->BulkInput({&sequence, 1}, {5, kEnd}), kFailedRange);
  EXPECT_EQ(engine_->GetDecodingRange(), (Range{0, 5}));
  EXPECT_EQ(Composition(*engine_), "你好");
  // Positions outside the input hold no separator.
  EXPECT_EQ(engine_->GetSeparator(-1), 0);
  EXPECT_FALSE(engine_->HasSeparator(-1));
  EXPECT_FALSE(engine_->SetSeparator(-1, 1));
  // The last vertex is 5, so 6 is the first position outside the input.
  EXPECT_FALSE(engine_->AddSeparator(6));
}

// The null segment comes from asking for the index equal to the segment count. It is passed down
// the chain, so a null segment gives a null token, and that gives a null input unit.
TEST_F(PinyinStoryTest, NullHandlesReadAsDefaults) {
  ASSERT_EQ(TypeKeys(*engine_, "nihao"), 5);
  const Segment* segment = engine_->GetSegment(engine_->GetSegmentCount());
  ASSERT_EQ(segment, nullptr);
  EXPECT_FALSE(engine_->IsSegmentConverted(segment));
  EXPECT_FALSE(engine_->IsSegmentConvertible(segment));
  EXPECT_FALSE(engine_->IsSegmentTargeted(segment));
  EXPECT_EQ(engine_->GetSegmentRange(segment), kFailedRange);
  EXPECT_EQ(engine_->GetSegmentConvertedString(segment), "");
  EXPECT_EQ(engine_->GetSegmentTokenCount(segment), 0);
  const Token* token = engine_->GetSegmentToken(segment, 0);
  ASSERT_EQ(token, nullptr);
  EXPECT_FALSE(engine_->IsTokenSelected(token));
  EXPECT_FALSE(engine_->IsTokenConfident(token));
  EXPECT_EQ(engine_->GetTokenRange(token), kFailedRange);
  EXPECT_EQ(engine_->GetTokenString(token), "");
  EXPECT_EQ(engine_->GetTokenConfidentString(token), "");
  EXPECT_EQ(engine_->GetTokenNormalizedString(token), "");
  EXPECT_EQ(engine_->GetTokenCategory(token), -1);
  EXPECT_EQ(engine_->GetTokenInputUnitCount(token), 0);
  const InputUnit unit = engine_->GetTokenInputUnit(token, 0);
  ASSERT_EQ(unit, nullptr);
  EXPECT_EQ(engine_->GetInputUnitRange(unit), kFailedRange);
  EXPECT_EQ(engine_->GetInputUnitString(unit), "");
  EXPECT_EQ(engine_->GetInputUnitConfidentString(unit), "");
  EXPECT_FALSE(engine_->IsInputUnitConfident(unit));
  // A list that holds nothing but a null token is not an error: no token is counted and the
  // composition stays as it was.
  const std::vector<const Token*> none = {nullptr};
  EXPECT_EQ(engine_->SelectTokens(none), 0);
  EXPECT_EQ(Composition(*engine_), "你好");
}

// zhong covers 0 to 5, guo 5 to 8 and ren 8 to 11, so the cuts at 8 and 5 each take off one whole
// syllable.
TEST_F(PinyinStoryTest, DeletingCutsTheInputBackAndConvertsWhatIsLeft) {
  ASSERT_EQ(TypeKeys(*engine_, "zhongguoren"), 11);
  EXPECT_EQ(Composition(*engine_), "中国人");
  // Only a range that ends at the last vertex can go.
  EXPECT_FALSE(engine_->Delete({5, 8}));
  EXPECT_EQ(engine_->GetDecodingRange(), (Range{0, 11}));
  ASSERT_TRUE(engine_->Delete({8, kEnd}));
  EXPECT_EQ(engine_->GetDecodingRange(), (Range{0, 8}));
  EXPECT_THAT(SegmentStrings(*engine_), ElementsAre("中国"));
  ASSERT_TRUE(engine_->Delete({5, kEnd}));
  EXPECT_EQ(engine_->GetDecodingRange(), (Range{0, 5}));
  // Only the absence of 国 is checked, as zhong alone may be converted to any word with that
  // reading.
  EXPECT_THAT(Composition(*engine_), Not(HasSubstr("国")));
  ASSERT_TRUE(engine_->Delete({0, kEnd}));
  EXPECT_EQ(engine_->GetDecodingRange(), (Range{0, 0}));
  EXPECT_EQ(engine_->GetSegmentCount(), 0);
  // Typing goes on from the cut.
  EXPECT_EQ(TypeKeys(*engine_, "ren"), 3);
  EXPECT_EQ(Composition(*engine_), "人");
}

TEST_F(PinyinStoryTest, CommittedTextPredictsCompletionsAndNextWords) {
  // 中 alone: the dictionary's words that go on from it, without what was typed.
  ASSERT_EQ(CommitTexts(*engine_, {"中"}), 1);
  ASSERT_TRUE(engine_->FillPredictionCandidateList());
  // The order is left open on purpose. The entries are the remainders of 中国 and 中国人 after the
  // typed 中.
  EXPECT_THAT(PredictionStrings(*engine_), ::testing::UnorderedElementsAre("国", "国人"));
  EXPECT_EQ(engine_->GetPredictionCandidateString(2), "");

  // 中国 ended by a hard boundary: the next words of the model, each a word of the dictionary.
  engine_->Reset();
  ASSERT_EQ(CommitTexts(*engine_, {"中国"}), 1);
  ASSERT_TRUE(engine_->SetSeparator(kEnd, 2));
  ASSERT_TRUE(engine_->FillPredictionCandidateList());
  EXPECT_THAT(PredictionStrings(*engine_), ::testing::UnorderedElementsAre("人", "人们"));

  // Keyed input predicts nothing.
  engine_->Reset();
  ASSERT_EQ(TypeKeys(*engine_, "ni"), 2);
  EXPECT_FALSE(engine_->FillPredictionCandidateList());
  EXPECT_THAT(PredictionStrings(*engine_), IsEmpty());
}

TEST_F(PinyinStoryTest, ALearnedWordRisesAndGoesOnceRemoved) {
  const std::string kLearned = "仁们";
  const std::string kOther = "任们";
  // The reset makes every call start at vertex 0, without which the second call would not end at
  // 6. No RefreshData is called here, so words written through the accessor must show up without
  // one.
  const auto candidates = [&] {
    engine_->Reset();
    EXPECT_EQ(TypeKeys(*engine_, "renmen"), 6);
    EXPECT_TRUE(engine_->FillCandidateList({0, kEnd}));
    return CandidateStrings(*engine_);
  };
  const auto before = [](const std::vector<std::string>& list, const std::string& first,
                         const std::string& second) {
    const auto a = std::find(list.begin(), list.end(), first);
    const auto b = std::find(list.begin(), list.end(), second);
    // Both words must be in the list. Were one missing, a plain comparison with the end iterator
    // could pass by mistake.
    return a != list.end() && b != list.end() && a < b;
  };
  EXPECT_THAT(candidates(), Not(Contains(kLearned)));

  // Two words learned for one reading: the one used more comes first, until the other is used
  // more still.
  const auto accessor = world_.CreateAccessor();
  ASSERT_NE(accessor, nullptr);
  ASSERT_TRUE(accessor->InsertOrUpdate({"ren", "men"}, kLearned, 1, true));
  ASSERT_TRUE(accessor->InsertOrUpdate({"ren", "men"}, kOther, 5, true));
  EXPECT_TRUE(before(candidates(), kOther, kLearned)) << ::testing::PrintToString(candidates());
  // The learned word started with a count of 1 against 5. Adding 100 puts it well ahead, so the
  // order must turn round.
  ASSERT_TRUE(accessor->AddCount({"ren", "men"}, kLearned, 100));
  EXPECT_TRUE(before(candidates(), kLearned, kOther)) << ::testing::PrintToString(candidates());

  // Removal goes by the word alone, without its tokens, and must not take along the other word
  // learned for the same reading.
  ASSERT_TRUE(accessor->RemoveByValue(kLearned));
  const std::vector<std::string> after = candidates();
  EXPECT_THAT(after, Not(Contains(kLearned)));
  EXPECT_THAT(after, Contains(kOther));
}

TEST_F(PinyinStoryTest, AWordOfTwoReadingsIsOfferedForBothAndMarkedDuplicated) {
  proto::DecoderSetting setting = world_.decoder_setting();
  setting.set_duplicate_end_switch(true);
  world_.SetDecoderSetting(setting);
  // 你 learned also for the reading ni hao: over nihao it ends at 2 and at 5.
  ASSERT_TRUE(world_.CreateAccessor()->InsertOrUpdate({"ni", "hao"}, "你", 100, true));
  // The accessor has written the word already; the refresh is needed for the duplicate switch,
  // which the engine reads only then.
  engine_->RefreshData();
  ASSERT_EQ(TypeKeys(*engine_, "nihao"), 5);
  ASSERT_TRUE(engine_->FillCandidateList({0, kEnd}));
  std::vector<Range> ni_ranges;
  for (int32_t i = 0; i < engine_->GetCandidateCount(); ++i) {
    const bool ni = engine_->GetCandidateString(i) == "你";
    if (ni) ni_ranges.push_back(engine_->GetCandidateRange(i));
    // The mark is checked in both directions: each entry 你 must carry it and every other entry
    // must not.
    EXPECT_EQ(engine_->IsCandidateDuplicated(i), ni) << engine_->GetCandidateString(i);
  }
  EXPECT_THAT(ni_ranges, ::testing::UnorderedElementsAre(Range{0, 2}, Range{0, 5}));
}

TEST_F(PinyinStoryTest, AnotherUserDoesNotSeeTheWordsOfTheFirst) {
  const std::string kLearned = "仁们";
  world_.AddUser("guest");
  ASSERT_TRUE(world_.CreateAccessor()->InsertOrUpdate({"ren", "men"}, kLearned, 1000, true));
  // Unlike a helper that resets, this one expects an empty input. Each call therefore comes after
  // Reset or ResetUserId, since otherwise the keys would not end at vertex 6.
  const auto candidates = [&] {
    EXPECT_EQ(TypeKeys(*engine_, "renmen"), 6);
    EXPECT_TRUE(engine_->FillCandidateList({0, kEnd}));
    return CandidateStrings(*engine_);
  };
  engine_->Reset();
  EXPECT_THAT(candidates(), Contains(kLearned));

  engine_->ResetUserId("guest");
  // Changing the user also drops the input, so nothing typed by the first user is carried over to
  // the second.
  EXPECT_EQ(engine_->GetDecodingRange(), (Range{0, 0}));
  EXPECT_THAT(candidates(), Not(Contains(kLearned)));
  ASSERT_TRUE(world_.CreateAccessor("guest")->InsertOrUpdate({"ren"}, "壬", 1000, true));
  engine_->Reset();
  EXPECT_EQ(TypeKeys(*engine_, "ren"), 3);
  EXPECT_TRUE(engine_->FillCandidateList({0, kEnd}));
  EXPECT_THAT(CandidateStrings(*engine_), Contains("壬"));

  engine_->ResetUserId(EngineWorld::kUser);
  // ren is the start of renmen, so 壬 could be offered here if the guest's words were still in use.
  // Its absence shows the separation works in both directions.
  const std::vector<std::string> back = candidates();
  EXPECT_THAT(back, Contains(kLearned));
  EXPECT_THAT(back, Not(Contains("壬")));
}

TEST_F(PinyinStoryTest, AWithdrawnLanguageModelIsFetchedAgainAtTheRefresh) {
  ASSERT_EQ(TypeKeys(*engine_, "nihao"), 5);
  ASSERT_TRUE(world_.data_manager().RemoveData(world_.fixture().language_model_id()));
  // The engine keeps the model it holds until it refreshes.
  ASSERT_EQ(TypeKeys(*engine_, "zhongguo"), 13);
  EXPECT_EQ(Composition(*engine_), "你好中国");
  world_.EnrollData();
  engine_->RefreshData();
  // A refresh clears the input, which is why all 13 keys are typed again afterwards.
  EXPECT_EQ(engine_->GetDecodingRange(), (Range{0, 0}));
  ASSERT_EQ(TypeKeys(*engine_, "nihaozhongguo"), 13);
  EXPECT_EQ(Composition(*engine_), "你好中国");
}

TEST_F(PinyinStoryTest, DictionariesMissingAtARefreshComeBackOnceEnrolledAgain) {
  // The two dictionaries are withdrawn one at a time, so each has to be able to stop conversion by
  // itself and to restore it by itself.
  for (const std::string& data_id :
       {world_.fixture().token_dictionary_id(), world_.fixture().dictionary_id()}) {
    SCOPED_TRACE(data_id);
    ASSERT_TRUE(world_.data_manager().RemoveData(data_id));
    {
      const ScopedLogCapture quiet;  // the missing item is reported
      engine_->RefreshData();
    }
    // Keys still add vertices when there is nothing to convert them with: the input reaches 5
    // while the composition stays empty.
    ASSERT_EQ(TypeKeys(*engine_, "nihao"), 5);
    EXPECT_EQ(Composition(*engine_), "");
    world_.EnrollData();
    engine_->RefreshData();
    ASSERT_EQ(TypeKeys(*engine_, "nihao"), 5);
    EXPECT_EQ(Composition(*engine_), "你好");
    engine_->Reset();
  }
}

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
