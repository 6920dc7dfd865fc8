// The breadth-first dictionary state decoder over the pinyin, Latin and Korean fixtures keyed in
// reading order: the words it finds level by level, its completions, its beam, its prefix
// arbiter and path pruner, and the rule that a new model is decoded from the first vertices.
#include <string>
#include <utility>
#include <vector>

#include "base/log_sink.h"
#include "decoder/state/bfs_dictionary_state_decoder.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/decoder/state_test_support.h"

namespace i18n_input::engine::hmm::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

constexpr int kBreadthFirst = proto::SubStateDecoderSetting::BFS_DICTIONARY_DECODER;
constexpr int kConfident = proto::SubStateDecoderSetting::CONFIDENT_DECODER;
constexpr WordKeyOrder kReading = WordKeyOrder::kReadingOrder;

// Returns the score index of the first fixture word with this text, or -1 if there is none. The
// callers hand the result straight to EntryScoreOf without checking it, so their texts must be
// words of the fixture.
int ScoreIndexOf(const LanguageFixture& fixture, const std::string& text) {
  for (const FixtureWord& word : fixture.words) {
    if (word.text == text) return word.score_index;
  }
  return -1;
}

// Sets up prefix matching on the one breadth-first sub decoder. The completion limit belongs to
// the whole setting, the match type and the offset to sub decoder 0. The offset is added to a
// completion's score, so a penalty is passed as a negative number, such as -1.5.
proto::DecoderSetting PrefixSetting(int max_completions = -1, float penalty = 0.0f) {
  proto::DecoderSetting setting = StateSetting({kBreadthFirst});
  setting.set_max_completion_candidates(max_completions);
  proto::SubStateDecoderSetting* sub = setting.mutable_sub_state_decoder(0);
  sub->set_bfs_match_type(proto::SubStateDecoderSetting::PREFIX_MATCH);
  sub->set_bfs_score_offset(penalty);
  return setting;
}

// Needs a world to which a setting with the breadth-first decoder in first place has been applied.
// The cast is to a reference, so another decoder type there throws instead of giving null.
BFSDictionaryStateDecoder& BreadthFirst(StateTestWorld& world) {
  return dynamic_cast<BFSDictionaryStateDecoder&>(*world.decoder().sub_decoders().at(0));
}

// Adds one token edge per token, each one vertex long, from vertex 0.
void AddTokens(StateTestWorld* world, const std::vector<std::string>& tokens, float score = -0.5f) {
  // Token i runs from vertex i to i + 1, so n tokens fill the vertices 0 to n. Several
  // expectations below rely on this to turn state bounds into token indices.
  for (size_t i = 0; i < tokens.size(); ++i) {
    world->AddToken(static_cast<int>(i), static_cast<int>(i) + 1, tokens[i], score);
  }
}

// Collects the types in lattice order. A caller that doesn't care about the order has to sort
// them.
std::vector<int> TypesAt(StateTestWorld& world, int vertex) {
  std::vector<int> types;
  for (const DecodingState& state : world.states().GetEdges(vertex)) {
    types.push_back(state.GetStateType());
  }
  return types;
}

// Exact matching: a vertex whose tokens are merely the beginning of a word gets no state. So
// "zhong" leaves vertex 1 empty, and 中国 appears once "guo" has been read.
TEST(BFSStates, FindsTheWordsOfEveryFixtureLevelByLevel) {
  struct Case {
    // A plain function pointer is enough because the lambdas capture nothing; they can still use
    // kReading, which is a namespace constant.
    LanguageFixture (*fixture)();
    std::vector<std::string> tokens;
    std::vector<std::vector<std::string>> states;  // by vertex from 1
  };
  const std::vector<Case> cases = {
      {[] { return PinyinFixture(kReading); },
       {"zhong", "guo", "ren"},
       {{}, {"0-2 中国"}, {"0-3 中国人"}}},
      {[] { return LatinFixture(kReading); },
       {"t", "h", "e", "n"},
       {{}, {}, {"0-3 the"}, {"0-4 then"}}},
      {[] { return KoreanFixture(false, kReading); },
       {"ㅎㅏㄴ", "ㄱㅜㄱ"},
       {{"0-1 한"}, {"0-2 한국"}}},
  };
  for (const Case& c : cases) {
    StateTestWorld world(c.fixture());
    SCOPED_TRACE(world.fixture().name);
    world.Apply(StateSetting({kBreadthFirst}));
    AddTokens(&world, c.tokens);
    EXPECT_EQ(world.Pass(0), lib::lattice::kNoVertex);
    // The expectations begin at vertex 1, so vertex v is compared with states[v - 1].
    for (size_t v = 1; v <= c.states.size(); ++v) {
      const int vertex = static_cast<int>(v);
      EXPECT_THAT(world.StatesAt(vertex), UnorderedElementsAreArray(c.states[v - 1])) << "at " << v;
      for (const DecodingState& state : world.states().GetEdges(vertex)) {
        std::string text;
        ASSERT_TRUE(state.GetOutputString(&text));
        EXPECT_EQ(state.GetStateType(), kDictionaryStateType);
        EXPECT_EQ(state.GetDataSourceIndex(), 0);
        // The whole flag set is compared, not single bits, so a stray kCorrected or a missing
        // kViterbi fails here too.
        EXPECT_EQ(state.flags, DecodingState::kSingleSource | DecodingState::kViterbi |
                                   DecodingState::kComplete | DecodingState::kReadOnly);
        // The stored path must give back the typed tokens between the state's bounds. For 中国 over
        // 0-2 these are tokens 0 and 1, "zhong" and "guo", which add -1.0 to the edge score
        // checked below.
        const std::vector<std::string> path = world.TokensOf(state);
        EXPECT_EQ(path, std::vector<std::string>(c.tokens.begin() + state.start,
                                                 c.tokens.begin() + state.end));
        // The token path's score plus the word's entry score.
        EXPECT_NEAR(state.edge_score,
                    -0.5f * static_cast<float>(path.size()) +
                        EntryScoreOf(ScoreIndexOf(world.fixture(), text)),
                    1e-5);
        // The total continues the best path that ends where the state begins, which is why the
        // score is looked up at state.start and not at the state's end.
        EXPECT_FLOAT_EQ(state.score, world.from_start().GetBestScore(state.start) +
                                         state.edge_score + state.channel_score);
        uint16_t key = 0;
        EXPECT_TRUE(state.GetOutputKey(&key));
      }
    }
  }
}

// The four cases show that a separator of 1 changes nothing by itself and needs
// predict_without_separator to let 好 start at vertex 1. A separator of 2 does so without that
// option and also removes 你好, which would run across it.
TEST(BFSStates, ReadOnlyWordsStartAtTheInputStartOrAtAHardBoundary) {
  // 好 would start at vertex 1: only as a prediction without separators, or at a hard boundary,
  // which 你好 may not cross.
  struct Case {
    int separator;
    bool predict_without_separator;
    std::vector<std::string> states_at_2;
  };
  for (const Case& c : {Case{0, false, {"0-2 你好"}}, Case{1, false, {"0-2 你好"}},
                        Case{1, true, {"0-2 你好", "1-2 好"}}, Case{2, false, {"1-2 好"}}}) {
    SCOPED_TRACE(::testing::Message() << c.separator << " " << c.predict_without_separator);
    StateTestWorld world(PinyinFixture(kReading));
    proto::DecoderSetting setting = StateSetting({kBreadthFirst});
    setting.set_predict_without_separator(c.predict_without_separator);
    world.Apply(setting);
    AddTokens(&world, {"ni", "hao"});
    // The separator has to be in place before the pass, since it decides where words may start and
    // which ones may cross vertex 1. With 0 the vertex is left untouched.
    if (c.separator != 0) world.separators().Set(1, static_cast<int8_t>(c.separator));
    world.Pass(0);
    // 你 ends at vertex 1 and crosses nothing, so it is found in all four cases.
    EXPECT_THAT(world.StatesAt(1), ElementsAre("0-1 你"));
    EXPECT_THAT(world.StatesAt(2), UnorderedElementsAreArray(c.states_at_2));
  }
}

// The first part varies the completion limit at vertex 1, where nothing is a whole word yet. The
// second part looks at vertex 3, where a whole word and completions stand side by side.
TEST(BFSStates, PrefixMatchingCompletesWordsWithinTheBufferBound) {
  // After "t": the, then and they (score indices 5, 12, 15) are completions; after "the" the
  // word itself is whole.
  struct Case {
    // The limit is not the number of completions that come out: 1 still lets two through and drops
    // "they", 2 lets all three through. 0 turns completions off, and -1 sets no limit that these
    // words reach.
    int max_completions;
    std::vector<std::string> states_at_1;
  };
  for (const Case& c :
       {Case{-1, {"0-1 the", "0-1 then", "0-1 they"}}, Case{0, {}},
        Case{1, {"0-1 the", "0-1 then"}}, Case{2, {"0-1 the", "0-1 then", "0-1 they"}}}) {
    SCOPED_TRACE(c.max_completions);
    StateTestWorld world(LatinFixture(kReading));
    world.Apply(PrefixSetting(c.max_completions, -1.5f));
    AddTokens(&world, {"t", "h", "e"});
    world.Pass(0);
    EXPECT_THAT(world.StatesAt(1), UnorderedElementsAreArray(c.states_at_1));
    for (const DecodingState& state : world.states().GetEdges(1)) {
      std::string text;
      ASSERT_TRUE(state.GetOutputString(&text));
      EXPECT_EQ(state.GetStateType(), kCompletionStateType);
      // A completion stands for a word whose key goes on past the typed tokens, so it must not
      // claim to be complete.
      EXPECT_FALSE(state.has_flag(DecodingState::kComplete));
      // The completion penalty joins the path's and the entry's scores.
      EXPECT_NEAR(state.edge_score,
                  -0.5f - 1.5f + EntryScoreOf(ScoreIndexOf(world.fixture(), text)), 1e-5);
    }
  }
  StateTestWorld world(LatinFixture(kReading));
  world.Apply(PrefixSetting());
  AddTokens(&world, {"t", "h", "e"});
  world.Pass(0);
  // "the" is listed once: a word whose key ends at this node is not offered a second time as its
  // own completion.
  EXPECT_THAT(world.StatesAt(3), UnorderedElementsAre("0-3 the", "0-3 then", "0-3 they"));
  std::vector<int> types = TypesAt(world, 3);
  // The lattice order is not part of the test. The expectation below also relies on
  // kDictionaryStateType being the smaller of the two values.
  std::sort(types.begin(), types.end());
  EXPECT_THAT(types, ElementsAre(kDictionaryStateType, kCompletionStateType, kCompletionStateType));
}

// With "he" typed, the flagged "he" is whole and stays, while the flagged "hello" would be a
// completion and is left out. Once the "e" is a correction, "he" goes as well, and "help" remains
// in both cases.
TEST(BFSStates, ExactInputWordsAreNeitherCompletedNorCorrected) {
  // The entry flag 1 keeps he and hello to what was typed; help has no such flag.
  const std::vector<StateTestWord> words = {{{"h", "e"}, "he", 10, 0x01},
                                            {{"h", "e", "l", "l", "o"}, "hello", 10, 0x01},
                                            {{"h", "e", "l", "p"}, "help", 10, 0}};
  for (const bool corrected : {false, true}) {
    SCOPED_TRACE(corrected);
    StateTestWorld world(LatinFixture(kReading), &words);
    world.Apply(PrefixSetting());
    world.AddToken(0, 1, "h");
    // The reference leads to the edge in the lattice, so the change must be made before the pass
    // reads it.
    TokenEdge& e = world.AddToken(1, 2, "e");
    e.corrected = corrected;
    world.Pass(0);
    if (corrected) {
      EXPECT_THAT(world.StatesAt(2), ElementsAre("0-2 help"));
      // One corrected token on the path is enough to mark the state, even though "h" was typed as
      // it stands.
      EXPECT_TRUE(world.states().GetEdge(2, 0)->has_flag(DecodingState::kCorrected));
    } else {
      EXPECT_THAT(world.StatesAt(2), UnorderedElementsAre("0-2 he", "0-2 help"));
    }
  }
}

// Both words have the key "ni" and so end at the same trie node. Their states refer to one stored
// path by the same offset, and the row for vertex 1 holds a single entry, where a copy for each
// word would make two.
TEST(BFSStates, TheRecordsOfOneNodeShareItsPath) {
  const std::vector<StateTestWord> words = {{{"ni"}, "你", 10, 0}, {{"ni"}, "尼", 12, 0}};
  StateTestWorld world(PinyinFixture(kReading), &words);
  world.Apply(StateSetting({kBreadthFirst}));
  world.AddToken(0, 1, "ni");
  world.Pass(0);
  ASSERT_THAT(world.StatesAt(1), UnorderedElementsAre("0-1 你", "0-1 尼"));
  const DecodingState* first = world.states().GetEdge(1, 0);
  const DecodingState* second = world.states().GetEdge(1, 1);
  EXPECT_EQ(first->path_offset, second->path_offset);
  EXPECT_EQ(first->path_length, 1u);
  EXPECT_EQ(world.decoder().path_store().row(1).size(), 1u);
}

// Incremental decoding must end with the same lattice as a single pass. Starting words without
// separators is switched on so that some states begin in the middle of the input, such as 人 over
// 2-3, and the cut at vertex 2 has to restore those too.
TEST(BFSStates, DecodingKeyByKeyAndAgainFromACutGivesTheStatesOfOnePass) {
  const std::vector<std::string> tokens = {"zhong", "guo", "ren", "men"};
  StateTestWorld whole(PinyinFixture(kReading));
  StateTestWorld stepwise(PinyinFixture(kReading));
  for (StateTestWorld* world : {&whole, &stepwise}) {
    proto::DecoderSetting setting = StateSetting({kBreadthFirst});
    setting.set_predict_without_separator(true);
    world->Apply(setting);
  }
  for (size_t i = 0; i < tokens.size(); ++i) {
    const int start = static_cast<int>(i);
    for (StateTestWorld* world : {&whole, &stepwise}) world->AddToken(start, start + 1, tokens[i]);
    // The new token ends at start + 1, so decoding resumes at that vertex and the earlier ones are
    // kept from the previous rounds.
    stepwise.Pass(start + 1);
  }
  whole.Pass(0);
  // Decodes the vertices from 2 on a second time. States left over from the first time would show
  // up as duplicates in the comparison below.
  stepwise.Pass(2);
  for (int v = 0; v <= static_cast<int>(tokens.size()); ++v) {
    SCOPED_TRACE(v);
    EXPECT_EQ(stepwise.StatesAt(v), whole.StatesAt(v));
  }
  EXPECT_THAT(whole.StatesAt(3), UnorderedElementsAre("0-3 中国人", "2-3 人"));
  EXPECT_THAT(whole.StatesAt(4), ElementsAre("2-4 人们"));
}

TEST(BFSStates, TheBeamRefusesPathsFarBelowTheBestToTheirEnd) {
  // At vertex 2, ni-hao costs -2 and zhong-guo -9: with beam 5 the second path is pruned before
  // it makes a node (-9 + 5 < -2); with beam 8 it stays; without a beam every path counts.
  struct Case {
    float beam;
    std::vector<std::string> states_at_2;
  };
  for (const Case& c : {Case{0.0f, {"0-2 你好", "0-2 中国"}}, Case{5.0f, {"0-2 你好"}},
                        Case{8.0f, {"0-2 你好", "0-2 中国"}}}) {
    SCOPED_TRACE(c.beam);
    StateTestWorld world(PinyinFixture(kReading));
    proto::DecoderSetting setting = StateSetting({kBreadthFirst});
    // A beam of 0 means no beam at all, not the narrowest one. With 8 the weaker path gives -9 + 8
    // = -1, which is not below -2, so it stays.
    setting.set_state_beam(c.beam);
    world.Apply(setting);
    world.AddToken(0, 1, "ni", 0.0f);
    world.AddToken(0, 1, "zhong", 0.0f);
    world.AddToken(1, 2, "hao", -2.0f);
    world.AddToken(1, 2, "guo", -9.0f);
    world.Pass(0);
    EXPECT_THAT(world.StatesAt(2), UnorderedElementsAreArray(c.states_at_2));
  }
}

TEST(BFSStates, EachIteratorHasABeamOfItsOwn) {
  StateTestWorld world(PinyinFixture(kReading));
  proto::DecoderSetting setting = StateSetting({kBreadthFirst});
  setting.set_state_beam(0.5f);
  world.Apply(setting);
  BFSDictionaryStateDecoder& decoder = BreadthFirst(world);
  // These pointers serve purely as two different keys. Neither points to a real iterator, so the
  // calls below must not dereference them.
  auto* const key = reinterpret_cast<TrieInterface::BFSIterator*>(&world);
  auto* const other = reinterpret_cast<TrieInterface::BFSIterator*>(&setting);
  // The beam of `key` learns -1.0 at vertex 2 and -2.0 at vertex 3.
  EXPECT_FALSE(decoder.ShouldPrunePacked(key, 0, 2, -1.0f));
  // Nothing has been learnt for vertex 3 yet, so this score has no rival: it passes and becomes
  // the best one there.
  EXPECT_FALSE(decoder.ShouldPrunePacked(key, 0, 3, -2.0f));
  EXPECT_TRUE(decoder.ShouldPrunePacked(key, 2, 3, -3.0f));   // -1.0 - 3.0 + 0.5 < -2.0
  EXPECT_FALSE(decoder.ShouldPrunePacked(key, 2, 3, -1.2f));  // -1.7 passes, 3 keeps -2.0
  // From vertex 0 the score counts alone: -3.0 + 0.5 = -2.5, which is below the -2.0 learnt for
  // vertex 3.
  EXPECT_TRUE(decoder.ShouldPrunePacked(key, 0, 3, -3.0f));
  // The same score passes for the other key, which has no best score at vertex 3 to be measured
  // against.
  EXPECT_FALSE(decoder.ShouldPrunePacked(other, 0, 3, -3.0f));
  // Without an iterator there is no beam to compare with, so even -100 passes.
  EXPECT_FALSE(decoder.ShouldPrune(0, 3, -100.0f));
  // Cutting back forgets what the beam learnt from vertex 3 on.
  decoder.Truncate(3);
  // This is the call that was refused before the cut; with the -2.0 forgotten it passes.
  EXPECT_FALSE(decoder.ShouldPrunePacked(key, 0, 3, -3.0f));
}

// The cases fix the limits at both sides: no edit on a path of length 1, one on length 4, two on
// length 5. A path of length 0 is let through even with an edit.
TEST(BFSStates, TheLatinPrunerAllowsMoreEditsOnLongerPaths) {
  const std::unique_ptr<BFSDictionaryStateDecoder::PathBasedStatePruner> pruner =
      BFSDictionaryStateDecoder::PathBasedStatePruner::Create("LatinPathBasedStatePruner");
  ASSERT_NE(pruner, nullptr);
  struct Case {
    uint32_t length, edits;
    bool pruned;
  };
  for (const Case& c : {Case{1, 0, false}, Case{1, 1, true}, Case{0, 1, false}, Case{4, 1, false},
                        Case{4, 2, true}, Case{5, 2, false}, Case{5, 3, true}}) {
    BFSStatePath path;
    path.length = c.length;
    path.edits = c.edits;
    EXPECT_EQ(pruner->ShouldPrune(path), c.pruned) << c.length << " " << c.edits;
  }
  // The capture has to exist before Create is called with the unknown name, or the message would
  // be missed. An unknown name gives null, so a caller must check the result.
  const ScopedLogCapture log;
  EXPECT_EQ(BFSDictionaryStateDecoder::PathBasedStatePruner::Create("Other"), nullptr);
  EXPECT_TRUE(log.Contains("Invalid path based pruning arbiter name: Other"));
}

TEST(BFSStates, CorrectionEdgesWithTooManyEditsArePruned) {
  // Two edits on a path of three input edges are one too many for the Latin pruner.
  for (const bool with_pruner : {false, true}) {
    SCOPED_TRACE(with_pruner);
    StateTestWorld world(LatinFixture(kReading));
    proto::DecoderSetting setting = StateSetting({kBreadthFirst});
    if (with_pruner) {
      // The pruner is chosen by name in the sub decoder's setting, so it must be set before the
      // setting is applied.
      setting.mutable_sub_state_decoder(0)->set_path_pruner("LatinPathBasedStatePruner");
    }
    world.Apply(setting);
    AddTokens(&world, {"t", "h"});
    TokenEdge& e = world.AddToken(2, 3, "e");
    e.corrected = true;
    // This number is what counts against the pruner's limit; the corrected flag alone doesn't say
    // how many edits were made.
    e.correction = 2;
    world.Pass(0);
    if (with_pruner) {
      EXPECT_THAT(world.StatesAt(3), IsEmpty());
    } else {
      EXPECT_THAT(world.StatesAt(3), ElementsAre("0-3 the"));
    }
  }
}

TEST(BFSStates, APrunedPathDoesNotHideTheCompletionsOfAKeptOne) {
  // Typed t, h and, beside them, one corrected token edge for "th" with two edits: both paths
  // reach the words that begin with "th", the corrected one with the better score. The records
  // of a word merge, and the pruned path took them all until its completions were left out.
  StateTestWorld world(LatinFixture(kReading));
  proto::DecoderSetting setting = PrefixSetting();
  setting.mutable_sub_state_decoder(0)->set_path_pruner("LatinPathBasedStatePruner");
  world.Apply(setting);
  AddTokens(&world, {"t", "h"});
  // MakeToken only builds the edge; it enters the lattice with AddTokenEdge, after its key and
  // edit count are filled in. Its score of -0.1 beats the -1.0 of the two typed tokens, so it
  // would win the merge if it were not pruned.
  TokenEdge corrected = world.MakeToken(0, 2, "t", -0.1f);
  // Joining the keys of both letters lets this single edge reach the same trie node as the typed
  // "t" and "h". As a path of one edge with two edits, it is over the pruner's limit.
  corrected.output.text = world.fixture().TokenKey("t") + world.fixture().TokenKey("h");
  corrected.source = corrected.output;
  corrected.corrected = true;
  corrected.correction = 2;
  world.AddTokenEdge(corrected);
  world.Pass(0);
  EXPECT_THAT(world.StatesAt(2), UnorderedElementsAre("0-2 the", "0-2 then", "0-2 they"));
  for (const DecodingState& state : world.states().GetEdges(2)) {
    EXPECT_THAT(world.TokensOf(state), ElementsAre("t", "h"));
    EXPECT_FALSE(state.has_flag(DecodingState::kCorrected));
  }
}

TEST(BFSStates, TheConfidentRatioArbiterCompletesOnlyConfidentPrefixesAtTheEnd) {
  TokenLattice tokens;
  // Leaves room for the two edges added at each of the four vertices.
  tokens.set_edge_limit(4);
  for (int end = 1; end <= 4; ++end) {
    for (const bool confident : {false, true}) {
      TokenEdge edge;
      edge.start = static_cast<int16_t>(end - 1);
      edge.end = static_cast<int16_t>(end);
      edge.confident = confident;
      tokens.AddEdge(edge);  // position 0 unconfident, 1 confident
    }
  }
  BFSDictionaryStateDecoder::ConfidentTokenRatioBasedArbiter arbiter(&tokens, 0.5f);
  // The count of a prefix over the four vertices taking the given positions.
  const auto count_of = [&](const std::vector<uint32_t>& positions) {
    // The level is the vertex where the token ends, and the edge id is its position among the
    // edges there. The first token opens the count and the later ones are accumulated onto it.
    BFSExpandEdge edge;
    edge.target_level = 1;
    edge.edge_id = positions[0];
    uint32_t count = arbiter.GetInitialCount(edge);
    for (size_t i = 1; i < positions.size(); ++i) {
      edge.target_level = static_cast<uint32_t>(i + 1);
      edge.edge_id = positions[i];
      count = arbiter.Accumulate(count, edge);
    }
    return count;
  };
  const uint32_t three_of_four = count_of({1, 1, 0, 1});
  // The count packs two numbers: confident tokens in the upper 16 bits, all tokens in the lower
  // 16.
  EXPECT_EQ(three_of_four, (3u << 16) | 4u);
  EXPECT_TRUE(arbiter.IsAccepted(0, 4, 0, three_of_four));  // 4 x 0.5 < 3
  // The same count is refused at vertex 3, because the lattice ends at vertex 4.
  EXPECT_FALSE(arbiter.IsAccepted(0, 3, 0, three_of_four));
  // Two of four is exactly half: 4 x 0.5 = 2 is not less than 2, so reaching the ratio is not
  // enough, it must be exceeded.
  EXPECT_FALSE(arbiter.IsAccepted(0, 4, 0, count_of({1, 0, 0, 1})));
}

TEST(BFSStates, TheConfidentRatioKeepsCompletionsOfUnconfidentInputOut) {
  for (const bool confident : {false, true}) {
    SCOPED_TRACE(confident);
    StateTestWorld world(LatinFixture(kReading));
    proto::DecoderSetting setting = PrefixSetting();
    // With both letters confident, 2 x 0.5 = 1 is less than 2 and completions are allowed; with
    // none confident, 1 is not less than 0.
    setting.mutable_sub_state_decoder(0)->set_confident_token_ratio(0.5f);
    world.Apply(setting);
    for (const char* letter : {"h", "e"}) {
      // Each letter continues from the current last vertex. An empty lattice has none to continue
      // from, so the first letter starts at 0.
      const int start = world.tokens().vertex_count() == 0 ? 0 : world.tokens().GetLastVertex();
      world.AddToken(start, start + 1, letter).confident = confident;
    }
    world.Pass(0);
    if (confident) {
      EXPECT_THAT(world.StatesAt(2), UnorderedElementsAre("0-2 hello", "0-2 help"));
    } else {
      EXPECT_THAT(world.StatesAt(2), IsEmpty());
    }
    EXPECT_THAT(world.StatesAt(1), IsEmpty());  // not at the last vertex
  }
}

// The rule is checked for both decoder types, first directly on the sub decoder and then through
// the decoder that owns it.
TEST(BFSStates, ANewModelIsDecodedFromTheFirstVertices) {
  for (const int type : {kBreadthFirst, kConfident}) {
    SCOPED_TRACE(type);
    StateTestWorld world(PinyinFixture(kReading));
    world.Apply(StateSetting({type}));
    AddTokens(&world, {"ni", "hao"});
    // The confident decoder makes no states from unconfident edges, so without these marks its
    // half of the test would find nothing at vertex 2.
    for (TokenEdge& edge : world.tokens().ReorderEdges(1)) edge.confident = true;
    for (TokenEdge& edge : world.tokens().ReorderEdges(2)) edge.confident = true;
    StateDecoderBase& decoder = *world.decoder().sub_decoders().at(0);
    {
      const ScopedLogCapture log;
      // Vertex 1 has not been decoded yet, so the call is refused with a log message and adds no
      // state.
      decoder.Decode(2);
      EXPECT_TRUE(log.Contains("Must decode from start vertex if generation model is reset, 2"));
    }
    EXPECT_EQ(world.states().GetEdgeCount(2), 0u);
    // The refusal does no lasting harm: decoding the vertices in order from 1 gives the word as
    // usual.
    decoder.Decode(1);
    decoder.Decode(2);
    EXPECT_THAT(world.StatesAt(2), ElementsAre("0-2 你好"));
    // A new model, and the rule holds again.
    world.decoder().SetGenerationModel(&world.model());
    const ScopedLogCapture log;
    world.decoder().DecodeFrom(2);
    EXPECT_TRUE(log.Contains("Must decode from start vertex if generation model is reset, 2"));
    // The 你好 found earlier must be gone as well; a state made before the model was set may not
    // survive the refused decoding.
    EXPECT_THAT(world.StatesAt(2), IsEmpty());
  }
}

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
