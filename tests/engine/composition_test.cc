// The composition manager and the composition-first token score over the real decoders: the
// composition from the best path, from a state and from a candidate, with what the user fixed.
#include "engine/composition_manager.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/candidates/candidate.h"
#include "engine/composition_first_token_score_provider.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/engine/lists_pipeline.h"

namespace i18n_input::engine::hmm::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Counts notifications and keeps the segment texts of each.
class RecordingDelegate : public CompositionManagerDelegate {
 public:
  void OnCompositionChanged(const CompositionManager& manager) override {
    std::vector<std::string> texts;
    for (const Segment& segment : manager.segments()) texts.push_back(segment.converted_string);
    seen.push_back(texts);
  }
  std::vector<std::vector<std::string>> seen;
};

// Members are destroyed in reverse order, so the pipeline goes before the world and the fixture it
// was built from. Tests call Build first, because every helper here reads `pipeline_`.
class Composition : public ::testing::Test {
 protected:
  void Build(LanguageFixture fixture, const std::string& token_decoder,
             proto::DecoderSetting setting = PinyinListSetting()) {
    // The old pipeline was built from `fixture_` and `world_`, so it has to go before either is
    // replaced. This matters when one test calls Build twice.
    pipeline_.reset();
    fixture_ = std::move(fixture);
    world_ = std::make_unique<DecoderWorld>();
    // Enrolls the member, not the parameter: the parameter has been moved from and ends with this
    // call, while the pipeline built next is handed `fixture_` too.
    world_->Enroll(fixture_);
    pipeline_ = std::make_unique<ListsPipeline>(fixture_, world_.get(), setting, token_decoder);
  }
  // A second manager over the pipeline's parts that reports to `delegate_`.
  CompositionManager Watched(bool with_viterbi = true) {
    // The manager is given pointers into the current pipeline, so it must not be used after
    // another Build. It shares the pipeline's tracker: a state fixed there counts for both
    // managers.
    return CompositionManager(&pipeline_->input().lattice(), &pipeline_->state_lattice(),
                              with_viterbi ? &pipeline_->viterbi() : nullptr, &pipeline_->tracker(),
                              &pipeline_->segment_builder(), &delegate_);
  }
  // Edges are looked up by their end vertex, and the first one with the wanted start wins if
  // several states span the same range.
  const DecodingState& StateOver(int start, int end) {
    for (const DecodingState& state : pipeline_->state_lattice().GetEdges(end)) {
      if (state.start == start) return state;
    }
    // ADD_FAILURE rather than FAIL, which returns from the function and so works only in one that
    // returns void.
    ADD_FAILURE() << "no state " << start << "-" << end;
    return pipeline_->state_lattice().GetEdges(end).front();
  }

  LanguageFixture fixture_;
  std::unique_ptr<DecoderWorld> world_;
  std::unique_ptr<ListsPipeline> pipeline_;
  RecordingDelegate delegate_;
};

// The segments tile the input from vertex 0 to its last vertex.
void ExpectTiles(const CompositionManager& manager, int last) {
  // `next` is the end of the previous segment, so a gap, an overlap or an empty segment fails. For
  // 你好 and 中国 over nihaozhongguo it goes from 0 to 5 to 13, the last vertex.
  int next = 0;
  for (const Segment& segment : manager.segments()) {
    EXPECT_EQ(segment.start, next);
    EXPECT_LT(segment.start, segment.end);
    next = segment.end;
  }
  EXPECT_EQ(next, last);
}

TEST_F(Composition, WithoutStatesTheInputIsOneStretch) {
  Build(LatinFixture(), "BFSTokenDecoder");
  pipeline_->TypeEach("xyz");
  ASSERT_EQ(pipeline_->state_lattice().vertex_count(), 0);
  CompositionManager manager = Watched();
  EXPECT_EQ(manager.GetConvertedRange(), (Range{0, 0}));
  EXPECT_EQ(manager.GetSegment(0), nullptr);

  EXPECT_TRUE(manager.Reset());
  // Reset reports twice: first the emptied row, then the new one. The single text is empty because
  // the stretch has no converted string; its letters are found only in its token's input units.
  EXPECT_THAT(delegate_.seen, ElementsAre(IsEmpty(), ElementsAre("")));
  ASSERT_EQ(manager.GetSegmentCount(), 1);
  const Segment& stretch = *manager.GetSegment(0);
  EXPECT_EQ(stretch.range(), (Range{0, 3}));
  // No state stands behind a stretch of plain input, hence the null source and, below, one token
  // that has input units but no token of the decoder.
  EXPECT_EQ(stretch.source_state, nullptr);
  EXPECT_FALSE(stretch.convertible);
  EXPECT_FALSE(stretch.converted);
  EXPECT_FALSE(stretch.targeted);
  EXPECT_TRUE(stretch.IsTokenFullyMatched());
  ASSERT_EQ(stretch.tokens.size(), 1u);
  EXPECT_FALSE(stretch.tokens[0].has_token);
  EXPECT_EQ(stretch.tokens[0].input_units.size(), 3u);
  EXPECT_EQ(stretch.tokens[0].GetInputString(false), "xyz");
  EXPECT_EQ(manager.GetConvertedRange(), (Range{0, 3}));
  EXPECT_EQ(manager.GetSegment(-1), nullptr);
  EXPECT_EQ(manager.GetSegment(1), nullptr);

  manager.Clear();
  EXPECT_EQ(manager.GetSegmentCount(), 0);
  // Two reports came from Reset, the third from Clear.
  EXPECT_EQ(delegate_.seen.size(), 3u);
}

TEST_F(Composition, ResetFollowsTheBestPathThenTheUnmatchedInput) {
  Build(PinyinFixture(), "TokenDecoder");
  pipeline_->TypeEach("nihaozhongguo");
  EXPECT_THAT(pipeline_->CompositionTexts(), ElementsAre("你好", "中国"));
  ExpectTiles(pipeline_->composition(), 13);
  const Segment& first = *pipeline_->composition().GetSegment(0);
  EXPECT_TRUE(first.convertible);
  EXPECT_FALSE(first.converted);
  EXPECT_EQ(first.tokens.size(), 2u);
  EXPECT_TRUE(first.IsTokenFullyMatched());

  // Without a Viterbi search: some path of states through the lattice.
  CompositionManager manager = Watched(/*with_viterbi=*/false);
  // Only the tiling is checked, because without a search the choice among the lattice's paths is
  // left open.
  manager.Reset();
  ExpectTiles(manager, 13);

  Build(PinyinFixture(), "TokenDecoder");
  pipeline_->TypeEach("nihaox");
  // The states end at vertex 5, and the x from 5 to 6 follows as unmatched input, which the
  // pipeline's texts put in brackets.
  EXPECT_THAT(pipeline_->CompositionTexts(), ElementsAre("你好", "[x]"));
  ExpectTiles(pipeline_->composition(), 6);
}

TEST_F(Composition, FromOneStateThereIsNoInputStretch) {
  Build(PinyinFixture(), "TokenDecoder");
  pipeline_->TypeEach("nihaox");
  CompositionManager manager = Watched();
  EXPECT_TRUE(manager.SetFromState(StateOver(0, 2)));
  // One report only, unlike Reset, and the row ends with the state at vertex 2: neither hao nor
  // the unmatched x is filled in.
  EXPECT_THAT(delegate_.seen, ElementsAre(ElementsAre("你")));
  EXPECT_EQ(manager.GetConvertedRange(), (Range{0, 2}));
}

TEST_F(Composition, FromACandidateThroughWhatIsTracked) {
  Build(PinyinFixture(), "TokenDecoder");
  pipeline_->TypeEach("nihao");
  CompositionManager manager = Watched();
  manager.Reset();
  ASSERT_THAT(delegate_.seen.back(), ElementsAre("你好"));

  // Three candidates over the same five letters: the whole word from 0 to 5, and its two
  // characters, which meet at vertex 2.
  const Candidate whole(kDictionaryStateType, &StateOver(0, 5));
  const Candidate ni(kDictionaryStateType, &StateOver(0, 2));
  const Candidate hao(kDictionaryStateType, &StateOver(2, 5));
  // Already shown: nothing changes, nobody is told.
  const size_t told = delegate_.seen.size();
  // True here means that the candidate is shown, not that the row changed.
  EXPECT_TRUE(manager.SetFromCandidate(whole));
  EXPECT_EQ(delegate_.seen.size(), told);
  EXPECT_TRUE(manager.IsShowingCandidate(whole));
  EXPECT_FALSE(manager.IsShowingCandidate(ni));

  // 你, then the path on from its end.
  EXPECT_TRUE(manager.SetFromCandidate(ni));
  EXPECT_THAT(delegate_.seen.back(), ElementsAre("你", "好"));
  // A row that does change is reported twice, as in Reset, so tests read the final row from the
  // last report.
  EXPECT_EQ(delegate_.seen.size(), told + 2);
  EXPECT_TRUE(manager.IsShowingCandidate(ni));
  // A candidate need not start at vertex 0 to count as shown: 好 is the second segment of the row.
  EXPECT_TRUE(manager.IsShowingCandidate(hao));

  // The user fixes 你: the composition goes through it, and a candidate that disagrees with it
  // is shown after it.
  int end = 0;
  // `end` is filled in by the tracker and is passed on to UpdateCompositions below.
  ASSERT_TRUE(pipeline_->tracker().AddState(StateOver(0, 2), &end));
  EXPECT_TRUE(manager.IsCandidateCompatibleWithTracked(hao));
  EXPECT_TRUE(manager.IsCandidateCompatibleWithTracked(ni));
  // The whole word runs from 0 to 5 across the fixed 0 to 2, while 好 starts just where the fixed
  // state ends.
  EXPECT_FALSE(manager.IsCandidateCompatibleWithTracked(whole));
  EXPECT_TRUE(manager.SetFromCandidate(whole));
  EXPECT_THAT(delegate_.seen.back(), ElementsAre("你", "好"));
  // Only the segment the user fixed is marked converted; the 好 that completes the row is not.
  EXPECT_TRUE(manager.GetSegment(0)->converted);
  EXPECT_FALSE(manager.GetSegment(1)->converted);

  // The pipeline's own manager takes up the fixed state with this update; until now only the
  // watched one was set anew.
  pipeline_->UpdateCompositions(end);
  EXPECT_THAT(pipeline_->CompositionTexts(), ElementsAre("你", "好"));
  EXPECT_TRUE(pipeline_->composition().GetSegment(0)->converted);
}

TEST_F(Composition, TheComposedTokenEarnsTheBonus) {
  Build(PinyinFixture(), "TokenDecoder");
  CompositionFirstTokenScoreProvider fresh;
  pipeline_->TypeEach("nihao");
  const TokenEdge* ni = nullptr;
  for (const TokenEdge& edge : pipeline_->token_lattice().GetEdges(2)) {
    // Several tokens can end at vertex 2, so both the start and the token id are needed to find
    // ni.
    if (edge.start == 0 && edge.output.id == fixture_.TokenId("ni")) ni = &edge;
  }
  ASSERT_NE(ni, nullptr);
  // A provider that was never given a composition adds nothing.
  EXPECT_FLOAT_EQ(fresh.GetScore(*ni), 0.0f);

  const CompositionFirstTokenScoreProvider& provider = pipeline_->composition_score();
  EXPECT_FLOAT_EQ(provider.GetScore(*ni), CompositionFirstTokenScoreProvider::kCompositionBonus);
  // From here on, copies of the edge differ from the composed token in one field each: flag,
  // start, then id. A single mismatch loses the whole bonus.
  TokenEdge flagged = *ni;
  flagged.output.flag = !flagged.output.flag;
  EXPECT_FLOAT_EQ(provider.GetScore(flagged), 0.0f);
  TokenEdge later = *ni;
  later.start = 1;
  EXPECT_FLOAT_EQ(provider.GetScore(later), 0.0f);
  TokenEdge other = *ni;
  other.output.id = fixture_.TokenId("hao");
  EXPECT_FLOAT_EQ(provider.GetScore(other), 0.0f);

  // Until the next composition.
  const TokenEdge kept = *ni;
  pipeline_->ResetToVertex(0);
  EXPECT_FLOAT_EQ(provider.GetScore(kept), 0.0f);
}

// Every field of two rows of segments, the tokens' included.
void ExpectSameSegments(const std::vector<Segment>& got, const std::vector<Segment>& fresh) {
  // The sizes come first because the loop indexes both rows. A failed ASSERT leaves only this
  // helper, and the calling test runs on.
  ASSERT_EQ(got.size(), fresh.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    const Segment& a = got[i];
    const Segment& b = fresh[i];
    // States are compared by address, so both rows must point at the same lattice edge, not merely
    // at equal states.
    EXPECT_EQ(a.source_state, b.source_state);
    EXPECT_EQ(a.range(), b.range());
    EXPECT_EQ(a.converted, b.converted);
    EXPECT_EQ(a.convertible, b.convertible);
    EXPECT_EQ(a.converted_string, b.converted_string);
    EXPECT_EQ(a.targeted, b.targeted);
    ASSERT_EQ(a.tokens.size(), b.tokens.size());
    for (size_t k = 0; k < a.tokens.size(); ++k) {
      const Token& x = a.tokens[k];
      const Token& y = b.tokens[k];
      EXPECT_EQ(x.input_units, y.input_units);
      EXPECT_EQ((Range{x.start, x.end}), (Range{y.start, y.end}));
      EXPECT_EQ(x.has_token, y.has_token);
      EXPECT_EQ(x.selected, y.selected);
      EXPECT_EQ(x.output, y.output);
      EXPECT_EQ(x.output.text, y.output.text);
      EXPECT_EQ(x.source, y.source);
      EXPECT_EQ(x.confident, y.confident);
    }
  }
}

// The pipeline's manager shows again the segments of states that did not change; a manager
// that builds every segment anew shows the same row after every key, after the state pass ran
// again over earlier vertices and after the user fixed a state.
TEST_F(Composition, KeptSegmentsAreTheSegmentsBuiltAnew) {
  Build(PinyinFixture(), "TokenDecoder");
  const auto expect_as_built_anew = [this] {
    // A new manager on each call has no earlier segments to reuse, yet reads the same lattices,
    // search and tracker as the pipeline's.
    CompositionManager fresh = Watched();
    fresh.Reset();
    ExpectSameSegments(pipeline_->composition().segments(), fresh.segments());
  };
  // One key at a time, so that each update starts from the segments the previous one left behind.
  for (const char key : std::string("nihaozhongguo")) {
    pipeline_->Type({std::string(1, key)});
    expect_as_built_anew();
  }
  // Vertex 3 lies inside hao, so this pass starts in the middle of a word whose segment is already
  // shown.
  pipeline_->DecodeStatesFrom(3);
  expect_as_built_anew();
  int end = 0;
  ASSERT_TRUE(pipeline_->tracker().AddState(StateOver(0, 2), &end));
  pipeline_->UpdateCompositions(end);
  EXPECT_TRUE(pipeline_->composition().GetSegment(0)->converted);
  expect_as_built_anew();
}

// Spells each state by its id and counts how often it was asked.
class CountingProvider : public StateInfoProviderInterface {
 public:
  bool GetOutputString(const DecodingState& state, std::string* out) override {
    // The count tells a reused segment, which leaves it alone, from one built again.
    ++spelled;
    *out = "w" + std::to_string(state.id);
    return true;
  }
  bool GetOutputKey(const DecodingState&, uint16_t*) override { return false; }
  int GetDataSourceIndex(const DecodingState&) override { return 0; }
  int GetStateType(const DecodingState&) override { return kDictionaryStateType; }
  int spelled = 0;
};

// A state that takes the place of another one, at the same address, gets a segment of its own.
TEST(CompositionSegments, AStateInTheStorageOfAnotherIsSpelledAnew) {
  CountingProvider provider;
  StateLattice lattice;
  lattice.set_edge_limit(4);
  const SegmentBuilder builder(nullptr, nullptr);
  // SetFromState needs only the state lattice and the builder here; input lattice, search, tracker
  // and delegate are all null.
  CompositionManager manager(nullptr, &lattice, nullptr, nullptr, &builder, nullptr);
  DecodingState state;
  state.provider = &provider;
  state.start = 0;
  state.end = 2;
  state.id = 1;
  ASSERT_TRUE(lattice.AddEdge(state));
  const DecodingState* first = lattice.GetEdge(2, 0);
  manager.SetFromState(*first);
  // The same state again: its segment is reused, so the provider has been asked once after both
  // calls.
  manager.SetFromState(*first);
  EXPECT_EQ(manager.GetSegment(0)->converted_string, "w1");
  EXPECT_EQ(provider.spelled, 1);

  lattice.Truncate(0);
  state.id = 2;
  ASSERT_TRUE(lattice.AddEdge(state));
  // The case depends on this: if the new state had another address, the test would not show that
  // an address alone is no proof of the same state. A manager going by address would still show
  // w1.
  ASSERT_EQ(lattice.GetEdge(2, 0), first);
  manager.SetFromState(*first);
  EXPECT_EQ(manager.GetSegment(0)->converted_string, "w2");
  EXPECT_EQ(provider.spelled, 2);

  // Cleared, the manager keeps nothing.
  manager.Clear();
  manager.SetFromState(*first);
  // The state is the one shown before, so only the Clear makes the count go from 2 to 3.
  EXPECT_EQ(provider.spelled, 3);
}

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
