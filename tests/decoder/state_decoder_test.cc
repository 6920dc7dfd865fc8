// The state lattice's ranking and the state decoder's passes: reordering, cutting back,
// pruning and the sub-state decoders that a setting creates.
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/log_sink.h"
#include "decoder/state/confident_state_decoder.h"
#include "decoder/state/decoding_state.h"
#include "decoder/state/dictionary_state_decoder.h"
#include "decoder/state/state_decoder.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/decoder/state_test_support.h"

namespace i18n_input::engine::hmm::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

constexpr int kDictionary = proto::SubStateDecoderSetting::DICTIONARY_DECODER;
constexpr int kConfident = proto::SubStateDecoderSetting::CONFIDENT_DECODER;

// A provider that answers one state type for every state.
class TypedProvider : public StateInfoProviderInterface {
 public:
  explicit TypedProvider(int type) : type_(type) {}
  // Both output getters return false without touching their argument, so a state tied to this
  // provider has a type but no text or key.
  bool GetOutputString(const DecodingState&, std::string*) override { return false; }
  bool GetOutputKey(const DecodingState&, uint16_t*) override { return false; }
  int GetDataSourceIndex(const DecodingState&) override { return -1; }
  int GetStateType(const DecodingState&) override { return type_; }

 private:
  int type_;
};

// State() stores a bare pointer to one of these, and copying a state copies that pointer. They
// live at namespace scope so that they outlast the states of each test.
TypedProvider dictionary_provider(kDictionaryStateType);
TypedProvider completion_provider(kCompletionStateType);
TypedProvider confident_provider(kConfidentStateType);

// By default the state runs from vertex 0 to vertex 1 and is a dictionary state, which is why the
// lattice test below reads its edges back from vertex 1.
DecodingState State(float score, StateInfoProviderInterface* provider = &dictionary_provider,
                    int start = 0, int end = 1) {
  DecodingState state;
  state.provider = provider;
  state.score = score;
  state.start = static_cast<int16_t>(start);
  state.end = static_cast<int16_t>(end);
  return state;
}

// The ranking looks at confidence first and at the score only between states that are alike in it:
// a confident -9 beats a plain 0.
TEST(StateRanking, ConfidentStatesRankAboveOthersAndScoresOrderTheRest) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    DecodingState a, b;
    bool a_above_b;
  };
  // The NaN rows ask for more than a plain score comparison, since -1 > NaN is false in C++. A NaN
  // must rank below a real score, and two NaNs must not rank above each other, or the order could
  // not serve std::stable_sort.
  const Case cases[] = {
      {State(-1.0f), State(-2.0f), true},
      {State(-2.0f), State(-1.0f), false},
      {State(-1.0f), State(-1.0f), false},  // equal scores never displace each other
      {State(-9.0f, &confident_provider), State(0.0f), true},
      {State(0.0f, &completion_provider), State(-9.0f, &confident_provider), false},
      {State(-1.0f, &confident_provider), State(-2.0f, &confident_provider), true},
      {State(-1.0f), State(nan), true},
      {State(nan), State(-1.0f), false},
      {State(nan), State(nan), false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(RanksAbove(cases[i].a, cases[i].b), cases[i].a_above_b);
  }
  EXPECT_TRUE(State(0.0f, &completion_provider).IsAutoCompletion());
  EXPECT_FALSE(State(0.0f).IsAutoCompletion());
}

TEST(StateRanking, AFullVertexKeepsEqualStatesAndGivesWayToAConfidentOne) {
  StateLattice lattice;
  // With room for two, the third state (-2) only ties with the worst one kept. A tie displaces
  // nothing, so -1 and -2 remain.
  lattice.set_edge_limit(2);
  for (const float score : {-1.0f, -2.0f, -2.0f}) lattice.AddEdge(State(score));
  std::vector<float> kept;
  for (const DecodingState& state : lattice.GetEdges(1)) kept.push_back(state.score);
  EXPECT_THAT(kept, UnorderedElementsAre(-1.0f, -2.0f));

  // The newcomer has the lowest score, yet it enters because it is confident. The worst plain
  // state, -2, makes room and -1 stays.
  lattice.AddEdge(State(-50.0f, &confident_provider));
  kept.clear();
  bool confident = false;
  for (const DecodingState& state : lattice.GetEdges(1)) {
    kept.push_back(state.score);
    confident = confident || state.IsConfident();
  }
  EXPECT_THAT(kept, UnorderedElementsAre(-1.0f, -50.0f));
  EXPECT_TRUE(confident);
}

TEST(StateDecodingContext, APathTooLongForAStateIsRefused) {
  EdgePathStore paths;
  StateDecodingContext context;
  context.path_store = &paths;
  // The end vertex matters here: the path is read back below from row 3 of the store, the vertex
  // where this state ends.
  DecodingState state = State(0.0f, &dictionary_provider, 0, 3);
  // 255 entries is the longest path accepted; 256 and the empty path are both refused.
  const std::vector<int16_t> longest(255, 1);
  ASSERT_TRUE(context.StorePath(longest, &state));
  EXPECT_EQ(state.path_offset, 0u);
  EXPECT_EQ(state.path_length, 255u);
  // A copy from before the refused calls shows that a refusal leaves the state's offset and length
  // as they were.
  const DecodingState before = state;
  EXPECT_FALSE(context.StorePath(std::vector<int16_t>(256, 1), &state));
  EXPECT_FALSE(context.StorePath({}, &state));
  EXPECT_EQ(state.path_offset, before.path_offset);
  EXPECT_EQ(state.path_length, before.path_length);
  ASSERT_TRUE(context.StorePath(std::vector<int16_t>{4, 2}, &state));
  // The offset follows directly on the 255 entries of the first path, so the refused calls took up
  // no room in the row.
  EXPECT_EQ(state.path_offset, 255u);
  EXPECT_EQ(paths.GetPath(3, 255, 2).size(), 2u);
}

// Reads at most `count` leading scores and stops early on a shorter list, so a count beyond the
// end is harmless.
std::vector<float> Scores(const std::vector<DecodingState>& states, size_t count) {
  std::vector<float> out;
  for (size_t i = 0; i < count && i < states.size(); ++i) out.push_back(states[i].score);
  return out;
}

TEST(MoveBestStatesToFront, TheFirstPositionsHoldTheBestStates) {
  std::vector<DecodingState> states;
  for (const float score : {-5.0f, -1.0f, -3.0f, -2.0f, -4.0f}) states.push_back(State(score));
  // Only membership of the first two positions is checked as a set. Of -5, -1, -3, -2 and -4 the
  // best two are -1 and -2, and the worse of them, -2, has to stand first.
  MoveBestStatesToFront(states, 2);
  EXPECT_THAT(Scores(states, 2), UnorderedElementsAre(-1.0f, -2.0f));
  // A heap whose first entry is the worst of the best.
  EXPECT_EQ(states[0].score, -2.0f);

  // A confident state goes to the front whatever its score.
  states.push_back(State(-100.0f, &confident_provider));
  // The second call works on a list that the first has already reordered, now six long. The
  // confident -100 pushes out -2, while -1 keeps its place.
  MoveBestStatesToFront(states, 2);
  EXPECT_THAT(Scores(states, 2), UnorderedElementsAre(-1.0f, -100.0f));
}

TEST(MoveBestStatesToFront, AgreesWithSortingOnRandomLists) {
  // The fixed seed gives the same sequence of random numbers on each run, so a failing round can
  // be reproduced.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    // Sizes run from 0 to 11 and counts from 0 to 5, so empty lists, a count of zero and counts
    // beyond the size all occur.
    const size_t size = random() % 12;
    const size_t count = random() % 6;
    std::vector<DecodingState> states;
    for (size_t i = 0; i < size; ++i) {
      // Whole scores from 0 to 7 make ties frequent, and about one state in five is confident, so
      // both ranking rules are exercised.
      states.push_back(State(static_cast<float>(random() % 8),
                             random() % 5 == 0 ? &confident_provider : &dictionary_provider));
    }
    std::vector<DecodingState> sorted = states;
    std::stable_sort(sorted.begin(), sorted.end(), RanksAbove);
    MoveBestStatesToFront(states, count);
    // The call above still runs for these inputs, but there is no cut to compare. Skipping them
    // also keeps the loop below within both lists, as the size may be smaller than the count.
    if (size <= count || count == 0) continue;
    // The front is a heap rather than a sorted run, and tied states may be picked in either way.
    // Comparing sorted pairs of confidence and score ignores both differences.
    std::vector<std::pair<bool, float>> front, best;
    for (size_t i = 0; i < count; ++i) {
      front.emplace_back(states[i].IsConfident(), states[i].score);
      best.emplace_back(sorted[i].IsConfident(), sorted[i].score);
    }
    std::sort(front.begin(), front.end());
    std::sort(best.begin(), best.end());
    EXPECT_EQ(front, best) << "round " << round;
  }
}

// Five 你 states at vertex 1 whose token scores are -5, -1, -3, -2, -4.
void AddFiveNi(StateTestWorld* world) {
  // Each token spans 0-1 and has the same text, so the states differ only by the token they came
  // from.
  for (const float score : {-5.0f, -1.0f, -3.0f, -2.0f, -4.0f}) world->AddToken(0, 1, "ni", score);
}

// Identifies states by the score of the first token on their path, because a state's own score has
// other parts added to it. An empty path counts as 0.
std::vector<float> TokenScoresAt(StateTestWorld& world, int vertex) {
  std::vector<float> out;
  for (const DecodingState& state : world.states().GetEdges(vertex)) {
    LatticePathIterator<TokenEdge> it = world.decoder().GetPathIterator(state);
    out.push_back(it.Done() ? 0.0f : it.edge().score);
  }
  return out;
}

TEST(StateDecoder, APassMovesTheBestStatesOfEachVertexToTheFront) {
  // A limit of 0 leaves the states in the order their tokens were added; a limit of 2 brings the
  // best two forward.
  for (const int best : {0, 2}) {
    SCOPED_TRACE(best);
    StateTestWorld world(PinyinFixture());
    proto::DecoderSetting setting = StateSetting({kDictionary});
    setting.set_max_viterbi_states_per_vertex(best);
    world.Apply(setting);
    AddFiveNi(&world);
    world.Pass(0);
    const std::vector<float> scores = TokenScoresAt(world, 1);
    // All five states must still be there in both cases: the limit reorders the vertex and drops
    // nothing.
    ASSERT_EQ(scores.size(), 5u);
    if (best == 0) {
      EXPECT_THAT(scores, ElementsAre(-5.0f, -1.0f, -3.0f, -2.0f, -4.0f));
    } else {
      // Only the first two places are checked, and as a set, since the order of the other three is
      // left open.
      EXPECT_THAT(std::vector<float>(scores.begin(), scores.begin() + 2),
                  UnorderedElementsAre(-1.0f, -2.0f));
    }
  }
}

TEST(StateDecoder, TheSettingListsTheSubDecodersAndUnknownTypesAreLogged) {
  StateTestWorld world(PinyinFixture());
  // The capture has to exist before the setting is applied, because the message is logged while
  // the sub-decoders are created.
  const ScopedLogCapture log;
  world.Apply(StateSetting({kDictionary, 3, kConfident}));
  EXPECT_TRUE(log.Contains("Unkown decoder type : 3"));
  // The unknown type takes no slot: three entries give two decoders, and the confident one, listed
  // third, sits at index 1.
  ASSERT_EQ(world.decoder().sub_decoders().size(), 2u);
  EXPECT_NE(dynamic_cast<DictionaryStateDecoder*>(world.decoder().sub_decoders()[0].get()),
            nullptr);
  EXPECT_NE(dynamic_cast<ConfidentStateDecoder*>(world.decoder().sub_decoders()[1].get()), nullptr);
  // Both decoders run, the confident one second: each finds 你 at vertex 1.
  world.AddToken(0, 1, "ni").confident = true;
  world.Pass(0);
  EXPECT_THAT(world.StatesAt(1), ElementsAre("0-1 你", "0-1 你"));
  std::vector<int> types;
  for (const DecodingState& state : world.states().GetEdges(1)) {
    types.push_back(state.GetStateType());
  }
  EXPECT_THAT(types, ElementsAre(kDictionaryStateType, kConfidentStateType));

  // A new setting starts from an empty lattice.
  world.Apply(StateSetting({}));
  EXPECT_EQ(world.states().vertex_count(), 0);
  EXPECT_THAT(world.decoder().sub_decoders(), IsEmpty());
  int changed = 0;
  // With no sub-decoders the call still writes its result, replacing the 0 set above with
  // kNoVertex.
  world.decoder().FinishDecoding(0, &changed);
  EXPECT_EQ(changed, lib::lattice::kNoVertex);
}

TEST(StateDecoder, DecodingKeyByKeyGivesTheStatesOfOnePass) {
  const std::vector<std::string> keys = {"ni", "hao", "zhong", "guo", "ren", "men"};
  StateTestWorld whole(PinyinFixture());
  StateTestWorld stepwise(PinyinFixture());
  for (StateTestWorld* world : {&whole, &stepwise}) world->Apply(StateSetting({kDictionary}));
  for (size_t i = 0; i < keys.size(); ++i) {
    const int start = static_cast<int>(i);
    for (StateTestWorld* world : {&whole, &stepwise}) world->AddToken(start, start + 1, keys[i]);
    // The new token ends at start + 1, so the pass begins there and relies on the states that
    // earlier passes left at lower vertices.
    stepwise.Pass(start + 1);
  }
  whole.Pass(0);
  for (int v = 0; v <= static_cast<int>(keys.size()); ++v) {
    SCOPED_TRACE(v);
    // The lists are compared in order, so both ways must also add the states of a vertex in the
    // same sequence.
    EXPECT_EQ(stepwise.StatesAt(v), whole.StatesAt(v));
  }
  EXPECT_THAT(whole.StatesAt(4), ElementsAre("2-4 中国"));
  EXPECT_THAT(whole.StatesAt(5), ElementsAre("4-5 人", "2-5 中国人"));
}

TEST(StateDecoder, TruncateCutsTheLatticeAndPathsOnlyBelowTheVertexCount) {
  StateTestWorld world(PinyinFixture());
  world.Apply(StateSetting({kDictionary}));
  world.AddToken(0, 1, "ni");
  world.AddToken(1, 2, "hao");
  world.Pass(0);
  ASSERT_EQ(world.states().vertex_count(), 3);
  // Three vertices are numbered 0 to 2, so cutting at 3 or at 40 finds nothing to remove.
  world.decoder().Truncate(3);
  world.decoder().Truncate(40);
  EXPECT_EQ(world.states().vertex_count(), 3);
  EXPECT_EQ(world.decoder().path_store().row_count(), 3u);

  // Cutting at 2 removes vertex 2 itself and keeps 0 and 1. The path rows must shrink along with
  // the lattice, since a state's offset points into the row of its end vertex.
  world.decoder().Truncate(2);
  EXPECT_EQ(world.states().vertex_count(), 2);
  EXPECT_EQ(world.decoder().path_store().row_count(), 2u);
  EXPECT_THAT(world.StatesAt(1), ElementsAre("0-1 你"));
  // A pass from the cut finds the words again.
  world.Pass(2);
  EXPECT_THAT(world.StatesAt(2), UnorderedElementsAre("1-2 好", "0-2 你好"));
}

TEST(StateDecoder, PruningNeedsARangeEndingAtTheLastVertex) {
  StateTestWorld world(PinyinFixture());
  world.Apply(StateSetting({kDictionary}));
  world.AddToken(0, 1, "ni");
  world.AddToken(1, 2, "hao");
  // This token reaches vertex 3 straight from 0, which leaves the states at 1 and 2 off every path
  // to the last vertex.
  world.AddToken(0, 3, "ren");
  world.Pass(0);
  ASSERT_EQ(world.states().GetLastVertex(), 3);
  // The range ends at 2 while the last vertex is 3, so the call returns false and the state at
  // vertex 1 survives.
  EXPECT_FALSE(world.decoder().PruneRange({0, 2}));
  EXPECT_EQ(world.states().GetEdgeCount(1), 1u);
  EXPECT_TRUE(world.decoder().PruneRange({0, 3}));
  // Vertices 1 and 2 lead nowhere near vertex 3.
  EXPECT_EQ(world.states().GetEdgeCount(1), 0u);
  EXPECT_EQ(world.states().GetEdgeCount(2), 0u);
  EXPECT_THAT(world.StatesAt(3), ElementsAre("0-3 人"));
}

TEST(StateDecoder, APassOnAnEmptyTokenLatticeAddsNothing) {
  StateTestWorld world(PinyinFixture());
  world.Apply(StateSetting({kDictionary}));
  // Starting vertices beyond the empty lattice are tried too; none of them may create a vertex or
  // report a change.
  for (const int vertex : {0, 1, 2}) {
    EXPECT_EQ(world.Pass(vertex), lib::lattice::kNoVertex);
    EXPECT_EQ(world.states().vertex_count(), 0);
  }
}

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
