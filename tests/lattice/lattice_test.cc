#include "lattice/lattice.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace i18n_input::engine::lib::lattice {
namespace {

using ::testing::UnorderedElementsAreArray;

struct TestEdge {
  int16_t start;
  int16_t end;
  float score;
  int tag = 0;
};

using TestLattice = Lattice<TestEdge>;

std::vector<float> VisibleScores(const TestLattice& lattice, int v) {
  std::vector<float> scores;
  for (const TestEdge& edge : lattice.GetEdges(v)) scores.push_back(edge.score);
  return scores;
}

void Offer(TestLattice* lattice, int start, int end, std::initializer_list<float> scores) {
  for (float score : scores)
    lattice->AddEdge({static_cast<int16_t>(start), static_cast<int16_t>(end), score});
}

TEST(LatticeTest, FullVertexKeepsTheBestEdgesOffered) {
  struct Case {
    int limit;
    std::vector<float> offered;
    std::vector<float> visible;
  } cases[] = {
      {3, {5, 3, 4, 6}, {4, 5, 6}},
      {3, {5, 3, 4, 6, 4}, {4, 5, 6}},  // equal to the worst kept: refused
      {3, {5, 3, 4, 6, 4.5}, {4.5, 5, 6}},
      {2, {5, 6, 4}, {5, 6}},
      {2, {5, 6, 4, 7}, {6, 7}},
      {2, {5, 6, 4, 7, 6.5}, {6.5, 7}},
      {0, {1, 2, 3}, {}},
      {4, {1, 2}, {1, 2}},
  };
  for (const Case& c : cases) {
    TestLattice lattice;
    lattice.set_edge_limit(c.limit);
    for (float score : c.offered) ASSERT_TRUE(lattice.AddEdge({0, 1, score}));
    EXPECT_THAT(VisibleScores(lattice, 1), UnorderedElementsAreArray(c.visible))
        << "limit " << c.limit << ", " << c.offered.size() << " offered";
  }
}

TEST(LatticeTest, EdgesInInsertionOrderUntilTheVertexOverflows) {
  TestLattice lattice;
  lattice.set_edge_limit(3);
  Offer(&lattice, 0, 2, {1, 3, 2});
  EXPECT_EQ(VisibleScores(lattice, 2), (std::vector<float>{1, 3, 2}));
}

TEST(LatticeTest, NanScoresRankBelowEveryNumber) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  TestLattice lattice;
  lattice.set_edge_limit(2);
  Offer(&lattice, 0, 1, {nan, -50, nan, -70, nan, -60});
  EXPECT_THAT(VisibleScores(lattice, 1), UnorderedElementsAreArray({-50.0f, -60.0f}));
  TestLattice only_nan;
  only_nan.set_edge_limit(1);
  Offer(&only_nan, 0, 1, {nan, nan, -1000});
  EXPECT_THAT(VisibleScores(only_nan, 1), UnorderedElementsAreArray({-1000.0f}));
}

TEST(LatticeTest, LimitsAreClampedToSixteenBits) {
  TestLattice lattice;
  lattice.set_edge_limit(-5);
  EXPECT_EQ(lattice.edge_limit(), 0u);
  lattice.set_edge_limit(int64_t{1} << 40);
  EXPECT_EQ(lattice.edge_limit(), kMaxEdgesPerVertex);
  lattice.set_edge_limit(uint32_t{0xFFFFFFFF});
  EXPECT_EQ(lattice.edge_limit(), kMaxEdgesPerVertex);
}

TEST(LatticeTest, RefusesEdgesThatDoNotMoveForwardOrLeaveTheVertexRange) {
  TestLattice lattice;
  lattice.set_edge_limit(4);
  EXPECT_FALSE(lattice.AddEdge({2, 2, 0}));
  EXPECT_FALSE(lattice.AddEdge({3, 2, 0}));
  EXPECT_FALSE(lattice.AddEdge({-1, 2, 0}));
  EXPECT_FALSE(lattice.AddEdge({0, 32767, 0}));
  EXPECT_EQ(lattice.vertex_count(), 0);
  EXPECT_TRUE(lattice.AddEdge({0, 32766, 0}));
  EXPECT_EQ(lattice.GetLastVertex(), 32766);
  EXPECT_TRUE(lattice.IsConnected(0, 32766));
}

TEST(LatticeTest, ReadsOutOfRangeGiveNothing) {
  TestLattice lattice;
  lattice.set_edge_limit(2);
  EXPECT_TRUE(lattice.IsConnected(0, 0));
  EXPECT_EQ(lattice.GetLastVertex(), 0);
  Offer(&lattice, 0, 2, {1});
  EXPECT_EQ(lattice.GetEdgeCount(3), 0u);
  EXPECT_EQ(lattice.GetEdgeCount(-1), 0u);
  EXPECT_EQ(lattice.GetEdgeCount(1), 0u);
  EXPECT_EQ(lattice.GetEdge(2, 1), nullptr);
  EXPECT_EQ(lattice.GetEdge(2, -1), nullptr);
  EXPECT_NE(lattice.GetEdge(2, 0), nullptr);
  EXPECT_EQ(lattice.GetSmallestStart(2), 0);
  EXPECT_EQ(lattice.GetSmallestStart(1), kNoVertex);
  EXPECT_EQ(lattice.GetSmallestStart(9), kNoVertex);
  EXPECT_TRUE(lattice.IsConnected(2, 2));
  EXPECT_TRUE(lattice.IsConnected(1, 1));
  EXPECT_FALSE(lattice.IsConnected(1, 2));
  EXPECT_FALSE(lattice.IsConnected(2, 1));
  EXPECT_FALSE(lattice.IsConnected(-1, 2));
}

TEST(LatticeTest, FindPathTriesEdgesInPositionOrder) {
  TestLattice lattice;
  lattice.set_edge_limit(4);
  lattice.AddEdge({0, 1, 0, 1});
  lattice.AddEdge({1, 3, 0, 2});
  lattice.AddEdge({0, 3, 0, 3});
  std::vector<const TestEdge*> path;
  ASSERT_TRUE(lattice.FindPath(0, 3, &path));
  ASSERT_EQ(path.size(), 2u);
  EXPECT_EQ(path[0]->tag, 1);
  EXPECT_EQ(path[1]->tag, 2);
  path.clear();
  EXPECT_TRUE(lattice.FindPath(2, 2, &path));
  EXPECT_TRUE(path.empty());
  EXPECT_FALSE(lattice.FindPath(2, 3, &path));
  EXPECT_TRUE(path.empty());
}

TEST(LatticeTest, PruneRangeDropsVerticesThatLeadNowhere) {
  TestLattice lattice;
  lattice.set_edge_limit(4);
  lattice.AddEdge({0, 1, 0});
  lattice.AddEdge({1, 2, 0});
  lattice.AddEdge({0, 3, 0});
  lattice.PruneRange(0, 3);
  EXPECT_EQ(lattice.GetEdgeCount(1), 0u);
  EXPECT_EQ(lattice.GetEdgeCount(2), 0u);
  EXPECT_EQ(lattice.GetEdgeCount(3), 1u);
  EXPECT_EQ(lattice.vertex_count(), 4);
  EXPECT_EQ(lattice.GetSmallestStart(1), kNoVertex);
  EXPECT_FALSE(lattice.IsConnected(0, 2));
}

TEST(LatticeTest, TruncateCutsEverythingFromTheVertexOn) {
  TestLattice lattice;
  lattice.set_edge_limit(4);
  lattice.AddEdge({0, 1, 0});
  lattice.AddEdge({1, 2, 0});
  lattice.Truncate(5);
  EXPECT_EQ(lattice.vertex_count(), 3);
  lattice.Truncate(2);
  EXPECT_EQ(lattice.vertex_count(), 2);
  EXPECT_EQ(lattice.GetEdgeCount(2), 0u);
  EXPECT_FALSE(lattice.IsConnected(0, 2));
  EXPECT_EQ(lattice.GetSmallestStart(2), kNoVertex);
  // Grown again, the vertex starts afresh with the current limit.
  lattice.set_edge_limit(1);
  Offer(&lattice, 0, 2, {1, 2});
  EXPECT_EQ(VisibleScores(lattice, 2), (std::vector<float>{2}));
  EXPECT_TRUE(lattice.IsConnected(0, 2));
  lattice.Clear();
  EXPECT_EQ(lattice.vertex_count(), 0);
  EXPECT_EQ(lattice.GetEdgeCount(1), 0u);
}

}  // namespace
}  // namespace i18n_input::engine::lib::lattice
