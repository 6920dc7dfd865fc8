/*
 * Checks the rules by which selected spans shut out token edges that conflict with them. Each test
 * selects spans over a small lattice with vertices 0 to 6, then asks whether ranges and edges are
 * selected or compatible. A range is judged by its span alone, an edge also by its source token.
 * Selections live in the tracker and not in the lattice, so cutting the lattice back leaves them,
 * while unselecting or truncating the tracker removes them.
 */
#include "decoder/token/confident_path_tracker.h"

#include <gtest/gtest.h>

namespace i18n_input::engine::hmm {
namespace {

TokenValue Value(uint32_t id, int16_t language = kAnyLanguage) {
  return TokenValue{"", id, language, false};
}

// Output equals source here, so these tests do not show which of the two is compared.
TokenEdge Edge(int start, int end, const TokenValue& source) {
  TokenEdge edge;
  edge.start = static_cast<int16_t>(start);
  edge.end = static_cast<int16_t>(end);
  edge.source = source;
  edge.output = source;
  return edge;
}

class ConfidentPathTrackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lattice_.set_edge_limit(4);
    // One edge per step makes 6 the last vertex, the bound that the ranges below run into.
    for (int v = 1; v <= 6; ++v) lattice_.AddEdge(Edge(v - 1, v, Value(1)));
  }

  TokenLattice lattice_;
  ConfidentPathTracker tracker_{&lattice_};
};

TEST_F(ConfidentPathTrackerTest, SelectionsDoNotOverlap) {
  EXPECT_TRUE(tracker_.SelectTokens({2, 4}, Value(7)));
  // The three refused ranges overlap (2, 4) in different ways: one starts inside it, one ends
  // inside it and one encloses it.
  EXPECT_FALSE(tracker_.SelectTokens({3, 5}, Value(8)));
  EXPECT_FALSE(tracker_.SelectTokens({1, 3}, Value(8)));
  EXPECT_FALSE(tracker_.SelectTokens({1, 5}, Value(8)));
  EXPECT_TRUE(tracker_.SelectTokens({2, 4}, Value(9)));  // another value for the same span
  EXPECT_TRUE(tracker_.IsRangeSelected({2, 4}));
  EXPECT_FALSE(tracker_.IsRangeSelected({3, 5}));
  EXPECT_TRUE(tracker_.SelectTokens({4, 6}, Value(8)));  // touching is no overlap
  EXPECT_TRUE(tracker_.SelectTokens({0, 1}, Value(8)));
  EXPECT_FALSE(tracker_.SelectTokens({5, 7}, Value(8)));  // past the last vertex
  EXPECT_FALSE(tracker_.SelectTokens({-1, 2}, Value(8)));
  EXPECT_FALSE(tracker_.SelectTokens({-3, -1}, Value(8)));

  // Compatibility: exactly a selection, or outside every one.
  EXPECT_TRUE(tracker_.IsRangeCompatible({2, 4}));
  // (1, 2) fits exactly between the selections (0, 1) and (2, 4). The next two are parts of a
  // selection, and (1, 6) covers more than one.
  EXPECT_TRUE(tracker_.IsRangeCompatible({1, 2}));
  EXPECT_FALSE(tracker_.IsRangeCompatible({3, 4}));
  EXPECT_FALSE(tracker_.IsRangeCompatible({2, 3}));
  EXPECT_FALSE(tracker_.IsRangeCompatible({1, 6}));
}

TEST_F(ConfidentPathTrackerTest, EdgesRepeatingASelectionNeedItsSourceToken) {
  ASSERT_TRUE(tracker_.SelectTokens({2, 4}, Value(7, 3)));
  EXPECT_TRUE(tracker_.IsEdgeSelected(Edge(2, 4, Value(7, 3))));
  EXPECT_TRUE(tracker_.IsEdgeCompatible(Edge(2, 4, Value(7, 3))));
  // A different language is a different token.
  EXPECT_FALSE(tracker_.IsEdgeSelected(Edge(2, 4, Value(7, 4))));
  EXPECT_FALSE(tracker_.IsEdgeCompatible(Edge(2, 4, Value(7, 4))));
  // The token is right but covers only part of the selected span, which is still a conflict.
  EXPECT_FALSE(tracker_.IsEdgeCompatible(Edge(3, 4, Value(7, 3))));
  // Ending at 2 only touches the selection, so the edge may stay, but being compatible does not
  // make it selected.
  EXPECT_TRUE(tracker_.IsEdgeCompatible(Edge(0, 2, Value(5))));
  EXPECT_FALSE(tracker_.IsEdgeSelected(Edge(0, 2, Value(5))));
}

TEST_F(ConfidentPathTrackerTest, ATokenIdOfZeroRecordsTheSpanButSelectsNothing) {
  EXPECT_TRUE(tracker_.SelectTokens({2, 4}, Value(0)));
  EXPECT_FALSE(tracker_.IsRangeSelected({2, 4}));
  // (3, 5) would clash with a real selection of (2, 4); here it is compatible and can then be
  // selected itself.
  EXPECT_TRUE(tracker_.IsRangeCompatible({3, 5}));
  EXPECT_TRUE(tracker_.SelectTokens({3, 5}, Value(8)));
}

TEST_F(ConfidentPathTrackerTest, UnselectingReleasesWhatIntersects) {
  ASSERT_TRUE(tracker_.SelectTokens({2, 4}, Value(7)));
  ASSERT_TRUE(tracker_.SelectTokens({4, 6}, Value(8)));
  EXPECT_FALSE(tracker_.IsEdgeCompatible(Edge(1, 3, Value(9))));
  int32_t from = -1;
  // The range reaches only half of (2, 4), but a selection is released whole.
  EXPECT_TRUE(tracker_.UnselectRange({0, 3}, &from));
  // An edge ending at 2 or earlier can only touch (2, 4), so 3 is the first end vertex where the
  // release can matter.
  EXPECT_EQ(from, 3);
  EXPECT_TRUE(tracker_.IsEdgeCompatible(Edge(1, 3, Value(9))));
  EXPECT_TRUE(tracker_.IsRangeSelected({4, 6}));
  EXPECT_FALSE(tracker_.UnselectRange({0, 3}, &from));  // nothing left there
  EXPECT_FALSE(tracker_.UnselectRange({3, 3}));
  // A range past the last vertex is refused outright, even though it meets the selection (4, 6),
  // which the next call still finds.
  EXPECT_FALSE(tracker_.UnselectRange({5, 7}));
  EXPECT_TRUE(tracker_.UnselectRange({0, 6}));
  EXPECT_FALSE(tracker_.IsRangeSelected({4, 6}));
}

TEST_F(ConfidentPathTrackerTest, SelectionsHoldWhileTheTokenLatticeIsRebuilt) {
  ASSERT_TRUE(tracker_.SelectTokens({2, 4}, Value(7)));
  // A token decoder cuts its lattice back to rebuild vertex 3; the selection stays.
  lattice_.Truncate(3);
  // This edge ends inside the selection and the next one starts inside it; both stay shut out
  // although the lattice no longer reaches vertex 4.
  EXPECT_FALSE(tracker_.IsEdgeCompatible(Edge(0, 3, Value(5))));
  EXPECT_FALSE(tracker_.IsEdgeCompatible(Edge(3, 4, Value(5))));
  EXPECT_TRUE(tracker_.IsEdgeCompatible(Edge(2, 4, Value(7))));
  EXPECT_TRUE(tracker_.IsEdgeCompatible(Edge(0, 2, Value(5))));
}

TEST_F(ConfidentPathTrackerTest, TruncateForgetsLaterSelections) {
  ASSERT_TRUE(tracker_.SelectTokens({2, 4}, Value(7)));
  ASSERT_TRUE(tracker_.SelectTokens({4, 6}, Value(8)));
  // (4, 6) reaches past 5 and is dropped whole, not shortened, which is why (4, 5) is compatible
  // afterwards. (2, 4) ends before the cut.
  tracker_.Truncate(5);
  EXPECT_TRUE(tracker_.IsRangeSelected({2, 4}));
  EXPECT_FALSE(tracker_.IsRangeSelected({4, 6}));
  EXPECT_TRUE(tracker_.IsRangeCompatible({4, 5}));
  tracker_.Truncate(-2);  // nothing
  EXPECT_TRUE(tracker_.IsRangeSelected({2, 4}));
}

}  // namespace
}  // namespace i18n_input::engine::hmm
