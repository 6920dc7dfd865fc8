// The dictionary state decoders over the pinyin and Latin fixtures: which words a backward
// search of the token lattice finds, and which paths its arbiter refuses.
#include <algorithm>
#include <string>
#include <vector>

#include "decoder/state/dictionary_state_decoder.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "model/generation/contribution.h"
#include "tests/decoder/state_test_support.h"

namespace i18n_input::engine::hmm::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

constexpr int kDictionary = proto::SubStateDecoderSetting::DICTIONARY_DECODER;
constexpr int kT13n = proto::SubStateDecoderSetting::T13N_DICTIONARY_DECODER;

// ni 0-1, hao 1-2: the pinyin words along them.
class PinyinStates : public ::testing::Test {
 protected:
  PinyinStates() : world_(PinyinFixture()) {}

  void AddNiHao() {
    world_.AddToken(0, 1, "ni", -1.0f);
    world_.AddToken(1, 2, "hao", -2.0f);
  }

  StateTestWorld world_;
};

TEST_F(PinyinStates, FindsEveryWordAlongEveryPathEndingAtEachVertex) {
  world_.Apply(StateSetting({kDictionary}));
  AddNiHao();
  EXPECT_EQ(world_.Pass(0), lib::lattice::kNoVertex);
  EXPECT_THAT(world_.StatesAt(1), ElementsAre("0-1 你"));
  EXPECT_THAT(world_.StatesAt(2), UnorderedElementsAre("1-2 好", "0-2 你好"));

  for (const DecodingState& state : world_.states().GetEdges(2)) {
    EXPECT_EQ(state.GetStateType(), kDictionaryStateType);
    EXPECT_EQ(state.GetDataSourceIndex(), 0);
    EXPECT_EQ(state.flags, DecodingState::kSingleSource | DecodingState::kViterbi |
                               DecodingState::kComplete | DecodingState::kReadOnly);
    // The ranking score adds the best path to the start and the state's own score.
    EXPECT_FLOAT_EQ(state.score, world_.from_start().GetBestScore(state.start) + state.edge_score +
                                     state.channel_score);
    EXPECT_EQ(state.bonus_score, 0.0f);
    const bool whole = state.start == 0;
    const std::vector<std::string> path =
        whole ? std::vector<std::string>{"ni", "hao"} : std::vector<std::string>{"hao"};
    EXPECT_EQ(world_.TokensOf(state), path);
    // The edge score is the token path's score plus the word's entry score (its quantizer
    // level, negated).
    const float path_score = whole ? -3.0f : -2.0f;
    const float entry = whole ? -5 * 20.0f / 255.0f : -20 * 20.0f / 255.0f;
    EXPECT_NEAR(state.edge_score, path_score + entry, 1e-5);
    uint16_t key = 0;
    EXPECT_TRUE(state.GetOutputKey(&key));
    EXPECT_EQ(key, WordFingerprint(whole ? "你好" : "好"));
  }
}

// Several words over one path of tokens, and several paths to one vertex: both recorders hold
// what a plain walk over the kept states gives, whether the reports of a path's words are
// made one by one (a recorder of few edges a vertex) or as one.
TEST(DictionaryStateRecorders, HoldTheBestScoresOverTheStates) {
  const std::vector<StateTestWord> words = {{{"ni"}, "你", 10},         {{"ni"}, "泥", 30},
                                            {{"ni"}, "尼", 20},         {{"hao"}, "好", 20},
                                            {{"hao"}, "号", 5},         {{"ni", "hao"}, "你好", 5},
                                            {{"ni", "hao"}, "拟好", 40}};
  for (const int recorder_limit : {1, 32}) {
    SCOPED_TRACE(recorder_limit);
    StateTestWorld world(PinyinFixture(), &words);
    world.to_end().Reset(recorder_limit);
    proto::DecoderSetting setting = StateSetting({kDictionary});
    setting.set_transition_score_offset(0.25f);
    world.Apply(setting);
    world.AddToken(0, 1, "ni", -1.0f);
    world.AddToken(1, 2, "hao", -2.0f);
    world.AddToken(0, 2, "ni", -4.0f);
    world.Pass(0);

    const int last = world.states().GetLastVertex();
    ASSERT_EQ(last, 2);
    std::vector<float> from_start(last + 1, lib::lattice::kNoPathScore);
    std::vector<float> to_end(last + 1, lib::lattice::kNoPathScore);
    from_start[0] = 0.0f;
    to_end[last] = 0.0f;
    const auto own_score = [](const DecodingState& s) {
      return s.edge_score + s.channel_score + 0.25f;
    };
    for (int v = 1; v <= last; ++v) {
      EXPECT_GE(world.states().GetEdgeCount(v), 3u);
      for (const DecodingState& s : world.states().GetEdges(v)) {
        from_start[v] = std::max(from_start[v], from_start[s.start] + own_score(s));
      }
    }
    for (int v = last; v >= 1; --v) {
      for (const DecodingState& s : world.states().GetEdges(v)) {
        // A recorder of one edge a vertex keeps the best pair it was offered at the last one.
        if (recorder_limit == 1 && v != last) continue;
        to_end[s.start] = std::max(to_end[s.start], to_end[v] + own_score(s));
      }
    }
    for (int v = 0; v <= last; ++v) {
      EXPECT_FLOAT_EQ(world.from_start().GetBestScore(v), from_start[v]) << v;
      if (recorder_limit > 1 || v == last) {
        EXPECT_FLOAT_EQ(world.to_end().GetBestScore(v), to_end[v]) << v;
      }
    }
  }
}

TEST_F(PinyinStates, BonusesAddToTheOwnScore) {
  proto::DecoderSetting setting = StateSetting({kDictionary});
  setting.set_transition_score_offset(0.5f);
  setting.set_attribute21_state_score(2.0f);
  world_.Apply(setting);
  // A token marked for the bonus, as the initials of the fixture are.
  TokenEdge& marked = world_.AddToken(0, 1, "ni", -1.0f);
  marked.output.id |= kTokenDecoderBit21;
  marked.source.id |= kTokenDecoderBit21;
  world_.Pass(0);
  const DecodingState* plain = world_.states().GetEdge(1, 0);
  ASSERT_NE(plain, nullptr);
  EXPECT_NEAR(plain->edge_score, -1.0f + 2.0f - 10 * 20.0f / 255.0f, 1e-5);
  EXPECT_FLOAT_EQ(plain->score, plain->edge_score + plain->channel_score + 0.5f);
}

TEST_F(PinyinStates, AWordStartsOnlyWhereStatesReachItsStart) {
  world_.Apply(StateSetting({kDictionary}));
  world_.AddToken(1, 2, "hao");
  world_.AddToken(0, 2, "ni");
  world_.Pass(0);
  // 好 would start at vertex 1, which no state reaches; 你 starts at 0 and needs nothing.
  EXPECT_THAT(world_.StatesAt(2), ElementsAre("0-2 你"));
}

TEST_F(PinyinStates, BoundaryStartFlagNeedsAHardBoundaryAtTheStart) {
  for (const int separator : {1, 2}) {
    SCOPED_TRACE(separator);
    StateTestWorld world(PinyinFixture());
    proto::DecoderSetting setting = StateSetting({kDictionary});
    setting.set_require_separator_marks(true);
    world.Apply(setting);
    world.AddToken(0, 1, "ni");
    world.AddToken(1, 2, "hao");
    world.separators().Set(1, static_cast<int8_t>(separator));
    world.Pass(0);
    EXPECT_THAT(world.StatesAt(1), ElementsAre("0-1 你"));
    // A hard boundary at 1 also splits 你好: the search meets it before reading ni.
    if (separator == 1) {
      EXPECT_THAT(world.StatesAt(2), ElementsAre("0-2 你好"));
    } else {
      EXPECT_THAT(world.StatesAt(2), ElementsAre("1-2 好"));
    }
  }
}

TEST_F(PinyinStates, AHardBoundaryHoldsForTheRestOfTheSearch) {
  // Both orders of the two edges ending at 2: ni 0-2 is read only before hao 1-2 has shown the
  // boundary at 1.
  for (const bool ni_first : {true, false}) {
    SCOPED_TRACE(ni_first);
    StateTestWorld world(PinyinFixture());
    world.Apply(StateSetting({kDictionary}));
    world.separators().Set(1, 2);
    world.AddToken(0, 1, "ni");
    if (ni_first) world.AddToken(0, 2, "ni");
    world.AddToken(1, 2, "hao");
    if (!ni_first) world.AddToken(0, 2, "ni");
    world.Pass(0);
    if (ni_first) {
      EXPECT_THAT(world.StatesAt(2), UnorderedElementsAre("0-2 你", "1-2 好"));
    } else {
      EXPECT_THAT(world.StatesAt(2), ElementsAre("1-2 好"));
    }
  }
}

TEST_F(PinyinStates, TheBeamRefusesAWorsePathToAStartAlreadyMatched) {
  // Two hao edges 1-2 of scores -2 and -9, each giving 好 and 你好: with beam 5 the second edge
  // falls out (-9 + 5 < -2), with beam 8 it stays; without a beam every path counts.
  struct Case {
    float beam;
    size_t states_at_2;
  };
  for (const Case& c : {Case{0.0f, 4}, Case{5.0f, 2}, Case{8.0f, 4}}) {
    SCOPED_TRACE(c.beam);
    StateTestWorld world(PinyinFixture());
    proto::DecoderSetting setting = StateSetting({kDictionary});
    setting.set_state_beam(c.beam);
    world.Apply(setting);
    world.AddToken(0, 1, "ni", 0.0f);
    world.AddToken(1, 2, "hao", -2.0f);
    world.AddToken(1, 2, "hao", -9.0f);
    world.Pass(0);
    EXPECT_EQ(world.StatesAt(2).size(), c.states_at_2);
  }
}

TEST_F(PinyinStates, ABulkStartTokenEndsAWordAndIsNeverReadThrough) {
  world_.Apply(StateSetting({kDictionary}));
  // The token decoders mark both tokens of an edge that begins with bulk input.
  const auto mark_bulk = [](TokenEdge& edge) {
    edge.output.id |= kTokenDecoderBit26;
    edge.source.id |= kTokenDecoderBit26;
  };
  mark_bulk(world_.AddToken(0, 1, "ni"));
  world_.AddToken(1, 2, "hao");
  mark_bulk(world_.AddToken(2, 3, "hao"));
  world_.Pass(0);
  EXPECT_THAT(world_.StatesAt(1), ElementsAre("0-1 你"));
  EXPECT_THAT(world_.StatesAt(2), ElementsAre("1-2 好"));  // not 你好 through the bulk token
  EXPECT_THAT(world_.StatesAt(3), ElementsAre("2-3 好"));
}

TEST_F(PinyinStates, SelectedTokensRuleOutContradictingPaths) {
  world_.Apply(StateSetting({kDictionary}));
  AddNiHao();
  world_.AddToken(0, 2, "ni");
  TokenValue hao;
  hao.id = world_.fixture().TokenId("hao");
  hao.language = static_cast<int16_t>(world_.fixture().language);
  ASSERT_TRUE(world_.tracker().SelectTokens({1, 2}, hao));
  world_.Pass(0);
  EXPECT_THAT(world_.StatesAt(2), UnorderedElementsAre("1-2 好", "0-2 你好"));
}

// Corrected tokens: unconfident edges whose token differs from the one matched.
class CorrectedTokens : public ::testing::Test {
 protected:
  // hao 1-2 is a corrected edge (its source token is men); an entry flag of 1 refuses paths
  // that hold correction edges.
  static std::vector<StateTestWord> Words() {
    return {{{"ni"}, "你", 10, 0}, {{"hao"}, "好", 20, 0x01}, {{"ni", "hao"}, "你好", 5, 0}};
  }

  TokenEdge Corrected(const StateTestWorld& world, bool confident, bool correction_edge) {
    TokenEdge edge = world.MakeToken(1, 2, "hao");
    edge.source.id = world.fixture().TokenId("men");
    edge.confident = confident;
    edge.corrected = correction_edge;
    return edge;
  }
};

TEST_F(CorrectedTokens, CountAgainstTheLimitUnlessConfident) {
  struct Case {
    int limit;
    bool confident;
    std::vector<std::string> states_at_2;
  };
  const std::vector<StateTestWord> words = Words();
  for (const Case& c : {Case{0, false, {}}, Case{0, true, {"1-2 好", "0-2 你好"}},
                        Case{1, false, {"1-2 好", "0-2 你好"}}}) {
    SCOPED_TRACE(c.limit);
    StateTestWorld world(PinyinFixture(), &words);
    proto::DecoderSetting setting = StateSetting({kDictionary});
    setting.set_max_substituted_tokens(c.limit);
    world.Apply(setting);
    world.AddToken(0, 1, "ni");
    world.AddTokenEdge(Corrected(world, c.confident, false));
    world.Pass(0);
    EXPECT_THAT(world.StatesAt(2), ::testing::UnorderedElementsAreArray(c.states_at_2));
  }
}

TEST_F(CorrectedTokens, AnEntryMayRefuseCorrectionEdgesAndTheSearchGoesOn) {
  const std::vector<StateTestWord> words = Words();
  StateTestWorld world(PinyinFixture(), &words);
  proto::DecoderSetting setting = StateSetting({kDictionary});
  setting.set_max_substituted_tokens(1);
  world.Apply(setting);
  world.AddToken(0, 1, "ni");
  world.AddTokenEdge(Corrected(world, false, true));
  world.AddToken(1, 2, "hao");
  world.Pass(0);
  // 好 refuses the correction edge but stands on the plain one; 你好 takes both paths, the
  // corrected one marked.
  EXPECT_THAT(world.StatesAt(2), UnorderedElementsAre("0-2 你好", "1-2 好", "0-2 你好"));
  int corrected = 0;
  for (const DecodingState& state : world.states().GetEdges(2)) {
    if (state.has_flag(DecodingState::kCorrected)) ++corrected;
  }
  EXPECT_EQ(corrected, 1);
}

TEST(T13nStates, OutputDropsEveryPercentSignAndKeysTheTextShown) {
  const std::vector<StateTestWord> words = {{{"ni"}, "n%i%", 10, 0}, {{"hao"}, "%ni", 10, 0}};
  StateTestWorld world(PinyinFixture(), &words);
  world.Apply(StateSetting({kT13n}));
  world.AddToken(0, 1, "ni");
  world.AddToken(0, 2, "hao");
  world.Pass(0);
  EXPECT_THAT(world.StatesAt(1), ElementsAre("0-1 ni"));
  EXPECT_THAT(world.StatesAt(2), ElementsAre("0-2 ni"));
  // Two stored words that show the same text share one key, that of the text itself.
  uint16_t first = 0, second = 0;
  ASSERT_TRUE(world.states().GetEdge(1, 0)->GetOutputKey(&first));
  ASSERT_TRUE(world.states().GetEdge(2, 0)->GetOutputKey(&second));
  EXPECT_EQ(first, WordFingerprint("ni"));
  EXPECT_EQ(second, first);
}

TEST(T13nStates, WordsWithoutPercentSignsKeepTheirStoredKey) {
  StateTestWorld world(PinyinFixture());
  world.Apply(StateSetting({kT13n}));
  world.AddToken(0, 1, "ni");
  world.Pass(0);
  const DecodingState* state = world.states().GetEdge(1, 0);
  ASSERT_NE(state, nullptr);
  uint16_t key = 0, stored = 0;
  ASSERT_TRUE(state->GetOutputKey(&key));
  ASSERT_TRUE(world.model().GetFingerprintById(state->id, &stored));
  EXPECT_EQ(key, stored);
}

TEST(LatinStates, LettersSpellTheWordsEndingAtEachVertex) {
  StateTestWorld world(LatinFixture());
  world.Apply(StateSetting({kDictionary}));
  const std::string typed = "then";
  for (int i = 0; i < 4; ++i) world.AddToken(i, i + 1, typed.substr(i, 1));
  world.Pass(0);
  EXPECT_THAT(world.StatesAt(2), IsEmpty());
  EXPECT_THAT(world.StatesAt(3), ElementsAre("0-3 the"));
  EXPECT_THAT(world.StatesAt(4), ElementsAre("0-4 then"));
}

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
