// The state filter against converted text held by a real tracker.
#include <string>
#include <vector>

#include "decoder/state/state_compatible_filter.h"
#include "decoder/state/state_lattice_tracker.h"
#include "gtest/gtest.h"
#include "tests/decoder/state_test_support.h"

namespace i18n_input::engine::hmm::testing {
namespace {

class StateCompatibleFilterTest : public ::testing::Test {
 protected:
  StateCompatibleFilterTest() : tracker_(&states_.lattice()), filter_(&tracker_) {
    states_.Add(0, 2, "ab");
    states_.Add(0, 2, "xy");
    states_.Add(2, 3, "c");
    tracker_.Reset(8);
  }

  TextStateLattice states_;
  StateLatticeTracker tracker_;
  StateCompatibleFilter filter_;
};

TEST_F(StateCompatibleFilterTest, WithNothingConvertedStatesFromTheStartPass) {
  DecodingState abc = states_.Loose(0, 3, "abc");
  EXPECT_TRUE(filter_.IsCompatible(abc));
  EXPECT_EQ(filter_.GetUncommittedOutput(abc), "abc");
  DecodingState later = states_.Loose(2, 3, "c");
  EXPECT_FALSE(filter_.IsCompatible(later));
  EXPECT_EQ(filter_.GetUncommittedOutput(later), "c");

  StateCompatibleFilter without_tracker(nullptr);
  EXPECT_FALSE(without_tracker.IsCompatible(abc));
  EXPECT_EQ(without_tracker.GetUncommittedOutput(abc), "abc");
}

TEST_F(StateCompatibleFilterTest, AStateMustExtendTheConvertedText) {
  ASSERT_TRUE(tracker_.AddState(states_.Find(0, 2), nullptr));  // "ab" over 0-2
  struct Case {
    int end;
    std::string text;
    bool compatible;
    std::string uncommitted;
  };
  const Case cases[] = {
      {3, "abc", true, "c"}, {3, "ab", false, ""},  // covers more input but adds nothing
      {2, "ab", true, ""},   {3, "ax", false, ""}, {2, "?", false, ""},  // no text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " to " + std::to_string(c.end));
    const DecodingState state = states_.Loose(0, c.end, c.text);
    EXPECT_EQ(filter_.IsCompatible(state), c.compatible);
    EXPECT_EQ(filter_.GetUncommittedOutput(state), c.uncommitted);
  }
  // At the converted end nothing is compared, not even a missing text.
  EXPECT_TRUE(filter_.IsCompatible(states_.Loose(2, 3, "?")));
  EXPECT_FALSE(filter_.IsCompatible(states_.Loose(3, 4, "d")));
}

TEST_F(StateCompatibleFilterTest, ConvertedTextIsCachedByStartVertexUntilReset) {
  // Converted: a 0-1, b 1-2, c 2-3, and bc 1-3 beside them.
  TextStateLattice states;
  states.Add(0, 1, "a");
  states.Add(1, 2, "b");
  states.Add(2, 3, "c");
  states.Add(1, 3, "bc");
  states.Add(3, 4, "d");
  StateLatticeTracker tracker(&states.lattice());
  tracker.Reset(8);
  StateCompatibleFilter filter(&tracker);
  ASSERT_TRUE(tracker.SelectRange({0, 3}, nullptr));

  EXPECT_EQ(filter.GetUncommittedOutput(states.Loose(1, 2, "bz")), "z");
  // The range 1-3 shares the text cached for 1-2.
  const DecodingState bcd = states.Loose(1, 4, "bcd");
  EXPECT_EQ(filter.GetUncommittedOutput(bcd), "cd");
  filter.Reset();
  EXPECT_EQ(filter.GetUncommittedOutput(bcd), "d");
}

TEST_F(StateCompatibleFilterTest, AChangedSelectionIsSeenWithoutAReset) {
  ASSERT_TRUE(tracker_.AddState(states_.Find(0, 2), nullptr));  // "ab"
  const DecodingState abc = states_.Loose(0, 3, "abc");
  const DecodingState xyc = states_.Loose(0, 3, "xyc");
  EXPECT_TRUE(filter_.IsCompatible(abc));
  EXPECT_FALSE(filter_.IsCompatible(xyc));
  // Readers that keep uncommitted texts are told to spell them again.
  const uint64_t revision = filter_.OutputRevision();
  EXPECT_EQ(filter_.OutputRevision(), revision);
  // The user picks the other conversion of 0-2.
  ASSERT_TRUE(tracker_.AddState(states_.At(2, 1), nullptr));  // "xy"
  EXPECT_NE(filter_.OutputRevision(), revision);
  EXPECT_FALSE(filter_.IsCompatible(abc));
  EXPECT_TRUE(filter_.IsCompatible(xyc));
  EXPECT_EQ(filter_.GetUncommittedOutput(xyc), "c");
}

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
