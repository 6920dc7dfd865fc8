// Whole stories told through the factory alone: engines without complete settings, and a user
// of the Latin and the Korean script typing, a typo put right, a word completed, words between
// boundaries fixed, the next word predicted and a learned word offered until removed. The pinyin
// stories are in engine_pinyin_story_test.cc.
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
using ::testing::Not;

// As the end of a range this stands for the end of the current input, and in SetSeparator it names
// the last vertex at the time of the call: after "hello" it is vertex 5.
constexpr int32_t kEnd = HmmEngineInterface::kDefaultVertex;

TEST(FactoryStoryTest, AnEngineWithoutSettingsExistsAndRefusesInput) {
  HmmEngineFactory factory;
  // Each manager is asked for twice and both pointers must agree, so the factory lends one
  // instance instead of making a new one per call.
  EXPECT_EQ(factory.GetDataManager(), factory.GetDataManager());
  EXPECT_EQ(factory.GetSettingManager(), factory.GetSettingManager());
  ScopedLogCapture capture;
  const auto engine = factory.CreateEngine("owner", "user");
  ASSERT_NE(engine, nullptr);
  const std::vector<std::string> messages = capture.messages();
  // The messages were copied right after creation, so the refusals below can't add to the count.
  // std::count compares whole strings: the warning must match to the letter and appear exactly
  // once.
  EXPECT_EQ(std::count(messages.begin(), messages.end(),
                       "Engine not initialized. Check whether decoder settings are specified "
                       "completely."),
            1);
  const ScoredInput key{"n", 0.0f};
  // Refused input is reported as -1, not as a vertex; the same value comes back through TypeKeys
  // in the tests below.
  EXPECT_EQ(engine->Append({&key, 1}, 0), -1);
  EXPECT_EQ(engine->AddInputEdge(0, 1, key, 0), -1);
  EXPECT_FALSE(engine->SelectRange({0, kEnd}));
  EXPECT_FALSE(engine->FillCandidateList({0, kEnd}));
  EXPECT_EQ(engine->GetSegmentCount(), 0);
  // The separator table answers without decoders.
  EXPECT_EQ(engine->GetSeparator(0), 2);
  // HasSeparator is false although GetSeparator gives 2 for the same vertex, so the two calls
  // can't stand in for each other.
  EXPECT_FALSE(engine->HasSeparator(0));
  EXPECT_EQ(engine->GetDecodingRange(), (Range{0, 0}));
  EXPECT_EQ(engine->GetHmmEngine(), engine->GetHmmEngine());
  EXPECT_NE(engine->GetHmmEngine(), nullptr);
}

TEST(FactoryStoryTest, EveryWorldEnrolsDataThatLoads) {
  // The lambda returns the vector by value and the range-for keeps that temporary alive for the
  // whole loop, so the reference to each world stays valid. The worlds are added with push_back
  // because an initializer list could only copy them.
  for (EngineWorld& world : [] {
         std::vector<EngineWorld> worlds;
         worlds.push_back(PinyinEngineWorld());
         worlds.push_back(LatinEngineWorld());
         worlds.push_back(KoreanEngineWorld());
         return worlds;
       }()) {
    // Names the world in any failure message, as the same expectations run for all three.
    SCOPED_TRACE(world.fixture().name);
    DataManagerInterface& data = world.data_manager();
    const LanguageFixture& fixture = world.fixture();
    EXPECT_NE(data.GetTokenDictionary(fixture.token_dictionary_id()).get(), nullptr);
    EXPECT_NE(data.GetDictionary(fixture.dictionary_id()).get(), nullptr);
    EXPECT_NE(data.GetDictionary(world.user_dictionary_id()).get(), nullptr);
    EXPECT_NE(data.GetLanguageModel(fixture.language_model_id()).get(), nullptr);
    EXPECT_NE(data.GetLanguageModel(world.next_word_model_id()).get(), nullptr);
    // The pinyin world is left out of this check; only the Latin and Korean worlds are expected to
    // load corrector tokens.
    if (fixture.name != "pinyin") {
      EXPECT_NE(data.GetTokenDictionary(world.corrector_tokens_id()).get(), nullptr);
    }
  }
}

// Both engines come from one world, so they share data and user but must not share input. The
// first composition is read again after the second engine has typed, which would reveal a common
// decoding state.
TEST(FactoryStoryTest, TwoEnginesOfOneUserDecodeApart) {
  EngineWorld world = PinyinEngineWorld();
  const auto first = world.CreateEngine();
  const auto second = world.CreateEngine();
  ASSERT_GT(TypeKeys(*first, "nihao"), 0);
  EXPECT_EQ(Composition(*first), "你好");
  EXPECT_EQ(second->GetDecodingRange(), (Range{0, 0}));
  EXPECT_EQ(second->GetSegmentCount(), 0);
  ASSERT_GT(TypeKeys(*second, "zhongguo"), 0);
  EXPECT_EQ(Composition(*second), "中国");
  EXPECT_EQ(Composition(*first), "你好");
}

TEST(FactoryStoryTest, AnIncompleteSettingLeavesTheEngineWaitingUntilARefresh) {
  EngineWorld world = PinyinEngineWorld();
  proto::DecoderSetting incomplete = world.decoder_setting();
  incomplete.set_apply_to_decoders(false);
  // The complete setting has to be copied before the incomplete one is stored in the world,
  // because the test puts it back later.
  const proto::DecoderSetting complete = world.decoder_setting();
  world.SetDecoderSetting(incomplete);
  std::unique_ptr<HmmEngineInterface> engine;
  {
    // The capture lives only in this block and so covers just the creation; the engine is declared
    // outside because the rest of the test goes on using it.
    ScopedLogCapture capture;
    engine = world.CreateEngine();
    EXPECT_THAT(capture.messages(), Contains(HasSubstr("Engine not initialized.")));
  }
  EXPECT_EQ(TypeKeys(*engine, "ni"), -1);
  world.SetDecoderSetting(complete);
  engine->RefreshData();
  // The result is 2 and not 4: the keys refused before the refresh left nothing in the input.
  EXPECT_EQ(TypeKeys(*engine, "ni"), 2);
  EXPECT_EQ(Composition(*engine), "你");
}

// Unlike an incomplete setting that is later completed, this one still names the unknown decoder
// at the refresh, so RefreshData can't bring the engine to life. Reset and RefreshData must still
// be callable on it.
TEST(FactoryStoryTest, AnUnknownTokenDecoderLeavesTheEngineRefusingInput) {
  EngineWorld world = PinyinEngineWorld();
  proto::DecoderSetting setting = world.decoder_setting();
  setting.mutable_token_decoder()->set_decoder_name("NoSuchTokenDecoder");
  world.SetDecoderSetting(setting);
  ScopedLogCapture capture;
  const auto engine = world.CreateEngine();
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(TypeKeys(*engine, "ni"), -1);
  EXPECT_FALSE(engine->FillCandidateList({0, kEnd}));
  EXPECT_EQ(engine->GetSegmentCount(), 0);
  engine->Reset();
  engine->RefreshData();
  EXPECT_EQ(TypeKeys(*engine, "ni"), -1);
}

class LatinStoryTest : public ::testing::Test {
 protected:
  LatinStoryTest() : world_(LatinEngineWorld()), engine_(world_.CreateEngine()) {}

  // Members are initialised in order of declaration and destroyed in reverse, so world_ must stay
  // above engine_: the engine is created from it and goes away first. GoogleTest builds a new
  // fixture for each test, so no input or learned word carries over.
  EngineWorld world_;
  std::unique_ptr<HmmEngineInterface> engine_;
};

TEST_F(LatinStoryTest, TypedWordsAreCompletedAndTyposPutRight) {
  // A prefix offers the words that go on from it.
  ASSERT_EQ(TypeKeys(*engine_, "hel"), 3);
  ASSERT_TRUE(engine_->FillCandidateList({0, kEnd}));
  EXPECT_THAT(CandidateStrings(*engine_), Contains("hello"));
  EXPECT_THAT(CandidateStrings(*engine_), Contains("help"));
  // Without this the next keys would be added after "hel" and TypeKeys would return 8 instead of
  // 5, since it gives the end of the whole input.
  ASSERT_TRUE(engine_->Delete({0, kEnd}));

  // One wrong letter in a long word is forgiven.
  ASSERT_EQ(TypeKeys(*engine_, "wprld"), 5);
  ASSERT_TRUE(engine_->FillCandidateList({0, kEnd}));
  EXPECT_THAT(CandidateStrings(*engine_), Contains("world"));
  ASSERT_TRUE(engine_->Delete({0, kEnd}));

  ASSERT_EQ(TypeKeys(*engine_, "hello"), 5);
  EXPECT_EQ(Composition(*engine_), "hello");

  // A letter deleted: the word is offered again as a completion.
  ASSERT_TRUE(engine_->Delete({4, kEnd}));
  // Deleting from vertex 4 to the end removes only the last "o"; "hell" remains, spanning vertices
  // 0 to 4.
  EXPECT_EQ(engine_->GetDecodingRange(), (Range{0, 4}));
  ASSERT_TRUE(engine_->FillCandidateList({0, kEnd}));
  EXPECT_THAT(CandidateStrings(*engine_), Contains("hello"));
}

TEST_F(LatinStoryTest, AChosenLetterHoldsUntilReleased) {
  ASSERT_EQ(TypeKeys(*engine_, "hello"), 5);
  ASSERT_TRUE(engine_->FillTokenCandidateList({0, kEnd}));
  // The composition's letter comes first.
  const std::vector<std::string> tokens = TokenCandidateStrings(*engine_);
  // Must be fatal, because front() on an empty vector is undefined.
  ASSERT_FALSE(tokens.empty());
  EXPECT_EQ(tokens.front(), "h");
  // The index refers to the token list filled above, so the fill has to come first; 0 is the "h"
  // just checked.
  ASSERT_TRUE(engine_->SelectTokenCandidate(0));
  ASSERT_NE(FirstToken(*engine_), nullptr);
  EXPECT_TRUE(engine_->IsTokenSelected(FirstToken(*engine_)));
  EXPECT_EQ(Composition(*engine_), "hello");
  ASSERT_TRUE(engine_->UnselectTokens({0, kEnd}));
  EXPECT_FALSE(engine_->IsTokenSelected(FirstToken(*engine_)));
}

TEST_F(LatinStoryTest, ASentenceOfWordsBetweenBoundaries) {
  ASSERT_EQ(TypeKeys(*engine_, "hello"), 5);
  // The boundary has to be set before "world" is typed, while the end of the input is still vertex
  // 5; later, kEnd would mean vertex 10.
  ASSERT_TRUE(engine_->SetSeparator(kEnd, 2));
  EXPECT_EQ(engine_->GetSeparator(5), 2);
  EXPECT_FALSE(engine_->HasSeparator(5));
  ASSERT_EQ(TypeKeys(*engine_, "world"), 10);
  EXPECT_THAT(SegmentStrings(*engine_), ElementsAre("hello", "world"));
  ASSERT_TRUE(engine_->FillCandidateList({0, kEnd}));
  const int32_t hello = FindCandidate(*engine_, "hello");
  ASSERT_GE(hello, 0);
  // SelectCandidate takes a position in the list last filled. The word's place isn't fixed by this
  // test, so it is looked up first, and a negative result stops the test.
  ASSERT_TRUE(engine_->SelectCandidate(hello));
  EXPECT_EQ(engine_->GetConvertedSegmentsRange(), (Range{0, 5}));
  // The list is filled from vertex 5, where the converted part ends, so it offers what follows the
  // fixed word.
  ASSERT_TRUE(engine_->FillCandidateList({5, kEnd}));
  EXPECT_THAT(CandidateStrings(*engine_), Contains("world"));
  ASSERT_TRUE(engine_->UnconvertSegments({0, 5}));
  EXPECT_EQ(engine_->GetConvertedSegmentsRange(), (Range{0, 0}));
  // Unconverting releases the choice but not the boundary: the input still falls into the same two
  // segments.
  EXPECT_THAT(SegmentStrings(*engine_), ElementsAre("hello", "world"));
}

TEST_F(LatinStoryTest, ASentenceTypedExactlyGoesBeforeItsFirstWord) {
  // The first word typed exactly is the verbatim candidate of its own stretch only: the sentence's
  // text holds the separator between its words, its input doesn't.
  proto::DecoderSetting setting = world_.decoder_setting();
  setting.set_max_multi_token_candidates(1);
  proto::CandidateSeparatorRule* rule = setting.add_candidate_separator_rule();
  rule->set_input_type(kLatinLanguage);
  rule->set_separator(" ");
  world_.SetDecoderSetting(setting);
  // The engine is made anew so that it starts with the changed setting; assigning the new one
  // destroys the old.
  engine_ = world_.CreateEngine();
  ASSERT_EQ(TypeKeys(*engine_, "hello"), 5);
  ASSERT_TRUE(engine_->SetSeparator(kEnd, 2));
  ASSERT_EQ(TypeKeys(*engine_, "world"), 10);
  ASSERT_TRUE(engine_->FillCandidateList({0, kEnd}));
  // The space comes from the separator rule, as only the ten letters were typed.
  EXPECT_EQ(engine_->GetCandidateString(0), "hello world");
  EXPECT_THAT(CandidateStrings(*engine_), Contains("hello"));
}

TEST_F(LatinStoryTest, CommittedWordsPredictTheNext) {
  // Five texts give five vertices, so the word is committed letter by letter; the Korean
  // counterpart commits a whole word as one text and gets 1.
  ASSERT_EQ(CommitTexts(*engine_, {"h", "e", "l", "l", "o"}), 5);
  ASSERT_TRUE(engine_->SetSeparator(kEnd, 2));
  ASSERT_TRUE(engine_->FillPredictionCandidateList());
  // ElementsAre demands exactly this one prediction, where Contains would allow others beside it.
  EXPECT_THAT(PredictionStrings(*engine_), ElementsAre("world"));
}

TEST_F(LatinStoryTest, ALearnedWordIsOfferedUntilRemoved) {
  // What is typed is always offered as it stands, so the learned word is a longer text.
  const std::string kLearned = "be right back";
  // Resets first, so every call types into an empty input and ends at vertex 3. It uses EXPECT
  // because the ASSERT macros return without a value and won't compile in a lambda that returns
  // the strings.
  const auto offered = [&] {
    engine_->Reset();
    EXPECT_EQ(TypeKeys(*engine_, "brb"), 3);
    EXPECT_TRUE(engine_->FillCandidateList({0, kEnd}));
    return CandidateStrings(*engine_);
  };
  EXPECT_THAT(offered(), Not(Contains(kLearned)));
  const auto accessor = world_.CreateAccessor();
  // The tokens are the three keys typed, the value is the text offered for them. The same engine
  // must show the change at its next fill, with no RefreshData in between.
  ASSERT_TRUE(accessor->InsertOrUpdate({"b", "r", "b"}, kLearned, 50, true));
  EXPECT_THAT(offered(), Contains(kLearned));
  // Removal needs only the text, not the tokens it was learned under.
  ASSERT_TRUE(accessor->RemoveByValue(kLearned));
  EXPECT_THAT(offered(), Not(Contains(kLearned)));
}

class KoreanStoryTest : public ::testing::Test {
 protected:
  KoreanStoryTest() : world_(KoreanEngineWorld()), engine_(world_.CreateEngine()) {}

  // Declared before engine_ for the same reason as in the Latin fixture: the constructor creates
  // the engine from it.
  EngineWorld world_;
  std::unique_ptr<HmmEngineInterface> engine_;
};

TEST_F(KoreanStoryTest, KeystrokesBecomeSyllablesAndWords) {
  ASSERT_EQ(TypeKeys(*engine_, "ㅎㅏㄴ"), 3);
  EXPECT_EQ(Composition(*engine_), "한");
  // Each letter takes one vertex, however many bytes it has in UTF-8. Typing goes on from vertex
  // 3, so the first syllable spans 0 to 3 and the second 3 to 6.
  ASSERT_EQ(TypeKeys(*engine_, "ㄱㅜㄱ"), 6);
  EXPECT_EQ(Composition(*engine_), "한국");
  // A filled list commits its first candidate to the composition.
  ASSERT_TRUE(engine_->FillCandidateList({0, kEnd}));
  EXPECT_EQ(engine_->GetCandidateString(0), Composition(*engine_));
  ASSERT_TRUE(engine_->Delete({3, kEnd}));
  EXPECT_EQ(Composition(*engine_), "한");
}

TEST_F(KoreanStoryTest, WordsBetweenBoundariesAreConvertedAndFixedOneByOne) {
  ASSERT_EQ(TypeKeys(*engine_, "ㅎㅏㄴㄱㅜㄱ"), 6);
  ASSERT_TRUE(engine_->SetSeparator(kEnd, 2));
  // Five more letters after the boundary at 6 give 11.
  ASSERT_EQ(TypeKeys(*engine_, "ㅅㅏㄹㅏㅁ"), 11);
  EXPECT_THAT(SegmentStrings(*engine_), ElementsAre("한국", "사람"));
  ASSERT_TRUE(engine_->FillCandidateList({0, kEnd}));
  EXPECT_EQ(engine_->GetCandidateString(0), "한국");
  // The candidate ends at the boundary, not at the end of the input, so choosing it converts the
  // first word alone.
  EXPECT_EQ(engine_->GetCandidateRange(0), (Range{0, 6}));
  ASSERT_TRUE(engine_->SelectCandidate(0));
  EXPECT_EQ(engine_->GetConvertedSegmentsRange(), (Range{0, 6}));
  ASSERT_TRUE(engine_->FillCandidateList({6, kEnd}));
  EXPECT_EQ(engine_->GetCandidateString(0), "사람");
  // The composition is the confident word at the end.
  EXPECT_EQ(Composition(*engine_), "사람");
  ASSERT_TRUE(engine_->UnconvertSegments({0, 6}));
  EXPECT_EQ(engine_->GetConvertedSegmentsRange(), (Range{0, 0}));
}

TEST_F(KoreanStoryTest, APrefixIsCompleted) {
  // Two of the five letters of the expected word are typed; the candidate reaches beyond the
  // input.
  ASSERT_EQ(TypeKeys(*engine_, "ㅅㅏ"), 2);
  ASSERT_TRUE(engine_->FillCandidateList({0, kEnd}));
  EXPECT_THAT(CandidateStrings(*engine_), Contains("사람"));
}

TEST_F(KoreanStoryTest, AMissingVowelIsInserted) {
  // The syllable needs three letters and only its consonants are typed, so the middle one has to
  // be supplied by the decoder.
  ASSERT_EQ(TypeKeys(*engine_, "ㅎㄴ"), 2);
  ASSERT_TRUE(engine_->FillCandidateList({0, kEnd}));
  EXPECT_THAT(CandidateStrings(*engine_), Contains("한"));
}

TEST_F(KoreanStoryTest, AWordPredictsTheNext) {
  ASSERT_EQ(CommitTexts(*engine_, {"한국"}), 1);
  // Marks the end of the committed word before predictions are asked for, as in the Latin story.
  ASSERT_TRUE(engine_->SetSeparator(kEnd, 2));
  ASSERT_TRUE(engine_->FillPredictionCandidateList());
  EXPECT_THAT(PredictionStrings(*engine_), ElementsAre("사람"));
}

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
