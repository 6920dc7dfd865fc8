// The confident state decoder over the pinyin and Latin fixtures keyed in reading order: the one
// state per vertex that the confident token edges make, as a word of the model or as the typed
// tokens along the best chain, its output, and its rebuild after a cut.
#include <string>
#include <vector>

#include "decoder/state/confident_state_decoder.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "lattice/recorder_edge.h"
#include "tests/decoder/state_test_support.h"

namespace i18n_input::engine::hmm::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr int kConfident = proto::SubStateDecoderSetting::CONFIDENT_DECODER;
constexpr WordKeyOrder kReading = WordKeyOrder::kReadingOrder;

proto::DecoderSetting ConfidentSetting(bool use_model = true, bool rebuild = true) {
  proto::DecoderSetting setting = StateSetting({kConfident});
  proto::SubStateDecoderSetting* sub = setting.mutable_sub_state_decoder(0);
  sub->set_confident_first_stage(use_model);
  sub->set_confident_redecode_on_truncate(rebuild);
  return setting;
}

// Adds a confident token edge.
TokenEdge& AddConfident(StateTestWorld* world, int start, int end, const std::string& token,
                        float score = -0.5f) {
  TokenEdge& edge = world->AddToken(start, end, token, score);
  edge.confident = true;
  return edge;
}

TEST(ConfidentStates, TheConfidentPathSpellsAWordOfTheModel) {
  StateTestWorld world(PinyinFixture(kReading));
  world.Apply(ConfidentSetting());
  AddConfident(&world, 0, 1, "ni");
  AddConfident(&world, 1, 2, "hao");
  world.Pass(0);
  EXPECT_THAT(world.StatesAt(1), ElementsAre("0-1 你"));
  // One state per vertex, from the last hard boundary: 好 alone does not start at 1.
  EXPECT_THAT(world.StatesAt(2), ElementsAre("0-2 你好"));
  const DecodingState& state = *world.states().GetEdge(2, 0);
  EXPECT_EQ(state.GetStateType(), kConfidentStateType);
  EXPECT_EQ(state.GetDataSourceIndex(), 0);
  uint16_t key = 0;
  EXPECT_FALSE(state.GetOutputKey(&key));
  // Pinyin syllables are word tokens: the state stays out of the Viterbi search.
  EXPECT_EQ(state.flags,
            DecodingState::kSingleSource | DecodingState::kComplete | DecodingState::kReadOnly);
  EXPECT_THAT(world.TokensOf(state), ElementsAre("ni", "hao"));
  // Its score is the path's, the entry's and the word's own, with no path before it.
  EXPECT_NEAR(state.edge_score, -1.0f + EntryScoreOf(5), 1e-5);
  EXPECT_FLOAT_EQ(state.score, state.edge_score + state.channel_score);
  // The recorders learn the same own score of every confident state.
  EXPECT_FLOAT_EQ(world.from_start().GetBestScore(1), ConfidentStateDecoder::kConfidentScore);
  EXPECT_FLOAT_EQ(world.from_start().GetBestScore(2), ConfidentStateDecoder::kConfidentScore);
}

TEST(ConfidentStates, TheOutputIsTheBestScoredWordOfTheJoinedTokens) {
  const std::vector<StateTestWord> words = {{{"ni"}, "尼", 12, 0}, {{"ni"}, "你", 10, 0}};
  StateTestWorld world(PinyinFixture(kReading), &words);
  world.Apply(ConfidentSetting());
  AddConfident(&world, 0, 1, "ni");
  world.Pass(0);
  EXPECT_THAT(world.StatesAt(1), ElementsAre("0-1 你"));
}

TEST(ConfidentStates, UnconfidentEdgesMakeNoState) {
  StateTestWorld world(PinyinFixture(kReading));
  world.Apply(ConfidentSetting());
  world.AddToken(0, 1, "ni");
  world.AddToken(1, 2, "hao");
  world.Pass(0);
  EXPECT_THAT(world.StatesAt(1), IsEmpty());
  EXPECT_THAT(world.StatesAt(2), IsEmpty());
}

TEST(ConfidentStates, WithoutAWordTheBestChainOfConfidentTokensStands) {
  // 好你 and 人你 are no words, so vertex 2 gets the input state along the best chain: the one
  // with fewer marked tokens (bit 21 of the second token id), then the higher score.
  struct Case {
    bool hao_marked;
    std::string text;
  };
  for (const Case& c : {Case{false, "好你"}, Case{true, "人你"}}) {
    SCOPED_TRACE(c.hao_marked);
    StateTestWorld world(PinyinFixture(kReading));
    world.Apply(ConfidentSetting());
    TokenEdge& hao = AddConfident(&world, 0, 1, "hao", -0.1f);
    if (c.hao_marked) hao.source.id |= kTokenDecoderBit21;
    AddConfident(&world, 0, 1, "ren", -5.0f);
    AddConfident(&world, 1, 2, "ni", -0.5f);
    world.Pass(0);
    ASSERT_EQ(world.states().GetEdgeCount(2), 1u);
    const DecodingState& state = *world.states().GetEdge(2, 0);
    std::string text;
    ASSERT_TRUE(state.GetOutputString(&text));
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(state.GetStateType(), kConfidentStateType);
    EXPECT_EQ(state.GetDataSourceIndex(), -1);
    EXPECT_EQ(state.flags, DecodingState::kComplete);
    const float chain = c.hao_marked ? -5.5f : -0.6f;
    EXPECT_FLOAT_EQ(state.edge_score, chain);
    EXPECT_FLOAT_EQ(state.channel_score, ConfidentStateDecoder::kConfidentScore);
    EXPECT_FLOAT_EQ(state.score, chain + ConfidentStateDecoder::kConfidentScore);
  }
}

TEST(ConfidentStates, WithoutTheModelOnlyTheFirstConfidentEdgeCounts) {
  // hao comes first at vertex 1, ni scores better: the model picks its best word, the chain
  // without the model the first edge.
  struct Case {
    bool use_model;
    std::string text;
  };
  for (const Case& c : {Case{true, "你"}, Case{false, "好"}}) {
    SCOPED_TRACE(c.use_model);
    StateTestWorld world(PinyinFixture(kReading));
    world.Apply(ConfidentSetting(c.use_model));
    AddConfident(&world, 0, 1, "hao", -5.0f);
    AddConfident(&world, 0, 1, "ni", -1.0f);
    world.Pass(0);
    EXPECT_THAT(world.StatesAt(1), ElementsAre("0-1 " + c.text));
  }
}

TEST(ConfidentStates, AStateStartsAtTheLastHardBoundary) {
  StateTestWorld world(PinyinFixture(kReading));
  world.Apply(ConfidentSetting());
  world.separators().Set(1, 2);
  AddConfident(&world, 0, 1, "ni");
  AddConfident(&world, 1, 2, "hao");
  world.Pass(0);
  EXPECT_THAT(world.StatesAt(2), ElementsAre("1-2 好"));
}

TEST(ConfidentStates, LettersThatAreNoWordsStillShowTheirWord) {
  // Latin letters are no words alone: only the model's word makes a state.
  StateTestWorld world(LatinFixture(kReading));
  world.Apply(ConfidentSetting());
  const std::string typed = "then";
  for (int i = 0; i < 4; ++i) AddConfident(&world, i, i + 1, typed.substr(i, 1));
  world.Pass(0);
  EXPECT_THAT(world.StatesAt(2), IsEmpty());
  EXPECT_THAT(world.StatesAt(3), ElementsAre("0-3 the"));
  EXPECT_THAT(world.StatesAt(4), ElementsAre("0-4 then"));
  bool code_points = true;
  for (const char letter : typed) {
    code_points = code_points && IsCodePointToken(world.fixture().TokenId(std::string(1, letter)));
  }
  EXPECT_EQ(world.states().GetEdge(4, 0)->feeds_viterbi(), code_points);
}

TEST(ConfidentStates, ACutRebuildsTheStatesAfterTheLastBoundaryInPlace) {
  // At vertex 3 the chain ni-hao-ren makes 你好人, whose boundaries are 0, 1 and 2; vertex 4
  // gets no state. Cutting back to 4 decodes vertex 3 again and replaces its state.
  for (const bool rebuild : {true, false}) {
    SCOPED_TRACE(rebuild);
    StateTestWorld world(PinyinFixture(kReading));
    world.Apply(ConfidentSetting(true, rebuild));
    AddConfident(&world, 0, 1, "ni");
    AddConfident(&world, 1, 2, "hao");
    AddConfident(&world, 2, 3, "ren");
    AddConfident(&world, 3, 4, "men");
    world.Pass(0);
    ASSERT_THAT(world.StatesAt(3), ElementsAre("0-3 你好人"));
    EXPECT_THAT(world.StatesAt(4), IsEmpty());
    const uint64_t id = world.states().GetEdge(3, 0)->id;

    world.decoder().Truncate(4);
    EXPECT_THAT(world.StatesAt(3), ElementsAre("0-3 你好人"));
    const DecodingState& state = *world.states().GetEdge(3, 0);
    EXPECT_EQ(state.id != id, rebuild);
    EXPECT_THAT(world.TokensOf(state), ElementsAre("ni", "hao", "ren"));
    // The vertices before the last boundary keep their states.
    EXPECT_THAT(world.StatesAt(2), ElementsAre("0-2 你好"));
  }
}

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
