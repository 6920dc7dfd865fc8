// The state-lattice tracker over small state lattices: what it accepts, what each operation
// replaces, and the paths it reads back.
#include <string>
#include <vector>

#include "decoder/state/state_lattice_tracker.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/decoder/state_test_support.h"

namespace i18n_input::engine::hmm::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// "start-end" of each state.
std::vector<std::string> Spans(const std::vector<const DecodingState*>& states) {
  std::vector<std::string> out;
  for (const DecodingState* state : states) {
    out.push_back(std::to_string(state->start) + "-" + std::to_string(state->end));
  }
  return out;
}

// States 0-2, 0-3, 2-3, 3-5, 0-5, 3-4, 4-5 and 5-6: the last vertex 6 is reached from every
// vertex that a state ends at.
class StateLatticeTrackerTest : public ::testing::Test {
 protected:
  StateLatticeTrackerTest() : tracker_(&states_.lattice()) {
    for (const auto& [start, end] : std::vector<std::pair<int, int>>{
             {0, 2}, {0, 3}, {2, 3}, {3, 4}, {3, 5}, {4, 5}, {0, 5}, {5, 6}}) {
      states_.Add(start, end, "w");
    }
    tracker_.Reset(8);
  }

  std::vector<std::string> Path(int start, int end) {
    std::vector<const DecodingState*> path;
    if (!tracker_.GetPaths({start, end}, &path)) return {"none"};
    return Spans(path);
  }

  TextStateLattice states_;
  StateLatticeTracker tracker_;
};

TEST_F(StateLatticeTrackerTest, AnEmptyTrackerTakesOnlyStatesFromVertexZero) {
  EXPECT_EQ(tracker_.GetRange(), (Range{0, 0}));
  int end = -1;
  EXPECT_FALSE(tracker_.AddState(states_.Find(2, 3), &end));
  EXPECT_EQ(end, -1);
  EXPECT_TRUE(tracker_.AddState(states_.Find(0, 3), &end));
  EXPECT_EQ(end, 3);
  EXPECT_EQ(tracker_.GetRange(), (Range{0, 3}));
}

TEST_F(StateLatticeTrackerTest, AddingAStateReplacesWhatFollowsItsStart) {
  ASSERT_TRUE(tracker_.AddState(states_.Find(0, 3), nullptr));
  ASSERT_TRUE(tracker_.AddState(states_.Find(3, 5), nullptr));
  EXPECT_EQ(tracker_.GetRange(), (Range{0, 5}));
  EXPECT_THAT(Path(0, 5), ElementsAre("0-3", "3-5"));

  ASSERT_TRUE(tracker_.AddState(states_.Find(0, 2), nullptr));
  EXPECT_EQ(tracker_.GetRange(), (Range{0, 2}));
  EXPECT_THAT(Path(0, 2), ElementsAre("0-2"));
  EXPECT_FALSE(tracker_.IsStateTracked(states_.Find(0, 3)));
}

TEST_F(StateLatticeTrackerTest, AStateIsTrackedByItsAddressNotItsValue) {
  const DecodingState& state = states_.Find(0, 3);
  ASSERT_TRUE(tracker_.AddState(state, nullptr));
  EXPECT_TRUE(tracker_.IsStateTracked(state));
  const DecodingState copy = state;
  EXPECT_FALSE(tracker_.IsStateTracked(copy));
}

TEST_F(StateLatticeTrackerTest, PathsFollowTheStoredOrderOfEachVertex) {
  // 3-5 is stored at vertex 5 before 0-5: the walk back takes it first.
  ASSERT_TRUE(tracker_.AddState(states_.Find(0, 3), nullptr));
  ASSERT_TRUE(tracker_.AddState(states_.Find(3, 5), nullptr));
  std::vector<const DecodingState*> both = {&states_.Find(0, 3), &states_.Find(3, 5)};
  std::vector<const DecodingState*> whole = {&states_.Find(0, 5)};
  ASSERT_TRUE(tracker_.AddPaths({both, whole}, nullptr));
  EXPECT_THAT(Path(0, 5), ElementsAre("0-3", "3-5"));

  int vertex = -1;
  ASSERT_TRUE(tracker_.AddPaths({whole, both}, &vertex));
  EXPECT_EQ(vertex, 3);  // the smallest end among the first states
  EXPECT_THAT(Path(0, 5), ElementsAre("0-5"));

  // Paths are put in front of what the output holds.
  std::vector<const DecodingState*> out = {&states_.Find(5, 6)};
  ASSERT_TRUE(tracker_.GetPaths({3, 5}, &out));
  EXPECT_THAT(Spans(out), ElementsAre("3-5", "5-6"));
  EXPECT_THAT(Path(1, 5), ElementsAre("none"));
  EXPECT_THAT(Path(5, 5), ElementsAre("none"));
}

TEST_F(StateLatticeTrackerTest, SelectingARangeTracksEveryStateOnItsPaths) {
  int first = -1;
  ASSERT_TRUE(tracker_.SelectRange({0, 5}, &first));
  EXPECT_EQ(first, 2);
  EXPECT_EQ(tracker_.GetRange(), (Range{0, 5}));
  for (const auto& [start, end] :
       std::vector<std::pair<int, int>>{{0, 2}, {0, 3}, {2, 3}, {3, 4}, {3, 5}, {4, 5}, {0, 5}}) {
    EXPECT_TRUE(tracker_.IsStateTracked(states_.Find(start, end))) << start << "-" << end;
  }
  EXPECT_FALSE(tracker_.IsStateTracked(states_.Find(5, 6)));
  std::vector<const DecodingState*> at_3;
  ASSERT_TRUE(tracker_.GetStatesAt(3, &at_3));
  EXPECT_THAT(Spans(at_3), ElementsAre("0-3", "2-3"));
}

TEST_F(StateLatticeTrackerTest, ASelectionWithoutStatesLeavesTheTrackerCutBack) {
  ASSERT_TRUE(tracker_.AddState(states_.Find(0, 3), nullptr));
  ASSERT_TRUE(tracker_.AddState(states_.Find(3, 5), nullptr));
  // An empty range holds no state; the tracker is still cut back to its start.
  EXPECT_FALSE(tracker_.SelectRange({3, 3}, nullptr));
  EXPECT_EQ(tracker_.GetRange(), (Range{0, 3}));
  EXPECT_FALSE(tracker_.SelectRange({1, 3}, nullptr));  // 1 is not on a tracked path
}

TEST_F(StateLatticeTrackerTest, UnconvertingDropsEverythingAfterTheRangeStart) {
  ASSERT_TRUE(tracker_.AddState(states_.Find(0, 3), nullptr));
  ASSERT_TRUE(tracker_.AddState(states_.Find(3, 5), nullptr));
  int vertex = -1;
  EXPECT_FALSE(tracker_.Unconvert({0, 3}, &vertex));  // not the converted end
  EXPECT_FALSE(tracker_.Unconvert({2, 5}, &vertex));  // 2 is not on a tracked path
  ASSERT_TRUE(tracker_.Unconvert({3, 5}, &vertex));
  EXPECT_EQ(vertex, 4);
  EXPECT_EQ(tracker_.GetRange(), (Range{0, 3}));
  ASSERT_TRUE(tracker_.Unconvert({0, 3}, &vertex));
  EXPECT_EQ(vertex, 1);
  EXPECT_EQ(tracker_.GetRange(), (Range{0, 0}));
  std::vector<const DecodingState*> none;
  EXPECT_FALSE(tracker_.GetStatesAt(3, &none));
  EXPECT_THAT(none, IsEmpty());
}

TEST_F(StateLatticeTrackerTest, DeletingIntoASelectedWordLeavesTheWordsBeforeIt) {
  // Tracked 0-3 and 3-5; the last key is deleted, so everything from vertex 5 on goes. The
  // converted range ends where the last whole tracked word does, and selecting and
  // unconverting go on from there.
  ASSERT_TRUE(tracker_.AddState(states_.Find(0, 3), nullptr));
  ASSERT_TRUE(tracker_.AddState(states_.Find(3, 5), nullptr));
  tracker_.Truncate(5);
  states_.lattice().Truncate(5);
  EXPECT_EQ(tracker_.GetRange(), (Range{0, 3}));
  EXPECT_THAT(Path(0, 3), ElementsAre("0-3"));
  int first = -1;
  ASSERT_TRUE(tracker_.SelectRange({3, 4}, &first));
  EXPECT_EQ(first, 4);
  EXPECT_EQ(tracker_.GetRange(), (Range{0, 4}));
  ASSERT_TRUE(tracker_.Unconvert({3, 4}, nullptr));
  ASSERT_TRUE(tracker_.Unconvert({0, 3}, nullptr));
  EXPECT_EQ(tracker_.GetRange(), (Range{0, 0}));
}

TEST_F(StateLatticeTrackerTest, AStateMustLeadOnToTheLastVertex) {
  TextStateLattice states;
  states.Add(0, 1, "a");
  states.Add(0, 2, "b");
  states.Add(2, 3, "c");
  StateLatticeTracker tracker(&states.lattice());
  tracker.Reset(4);
  EXPECT_FALSE(tracker.AddState(states.Find(0, 1), nullptr));  // 1 leads nowhere
  EXPECT_FALSE(tracker.SelectRange({0, 1}, nullptr));
  EXPECT_TRUE(tracker.AddState(states.Find(0, 2), nullptr));
}

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
