/*
 * Exercises the bounded lattice with small worked cases, with a long random comparison against a
 * simple model, and with a direct check of the list that bounds a vertex. Helpers offer edges and
 * read back the scores a vertex still shows, so several tests compare sets of scores rather than
 * positions. In the random test one stream of draws drives both the lattice and the model, and
 * after each step their counts, kept scores, smallest starts and reachability must agree. Edges
 * that a full vertex refused or displaced still count for reachability and smallest start, but
 * path finding sees only the kept ones.
 */
#include "lattice/lattice.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace i18n_input::engine::lib::lattice {
namespace {

using ::testing::UnorderedElementsAreArray;

// The tests brace-initialise edges as start, end, score, tag, so the order of the fields matters.
// The tag tells apart edges whose scores tie.
struct TestEdge {
  int16_t start;
  int16_t end;
  float score;
  int tag = 0;
};

using TestLattice = Lattice<TestEdge>;

// Returns the scores in the order the vertex stores its edges. Callers that let the vertex
// overflow compare without regard to order.
std::vector<float> VisibleScores(const TestLattice& lattice, int v) {
  std::vector<float> scores;
  for (const TestEdge& edge : lattice.GetEdges(v)) scores.push_back(edge.score);
  return scores;
}

// Offers the scores one by one from left to right, which decides who is displaced once the vertex
// is full. The result of AddEdge is ignored here, so a refused range would show up only in later
// checks.
void Offer(TestLattice* lattice, int start, int end, std::initializer_list<float> scores) {
  for (float score : scores)
    lattice->AddEdge({static_cast<int16_t>(start), static_cast<int16_t>(end), score});
}

// With limit 3, offering 5, 3, 4 fills the vertex; 6 then displaces 3, and 4.5 would displace 4
// while a second 4 would not. Limit 0 keeps nothing, and a vertex below its limit keeps whatever
// it is offered.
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
    // True means the range of the edge was accepted, not that the edge was kept: the cases with
    // limit 0 expect true as well.
    for (float score : c.offered) ASSERT_TRUE(lattice.AddEdge({0, 1, score}));
    EXPECT_THAT(VisibleScores(lattice, 1), UnorderedElementsAreArray(c.visible))
        << "limit " << c.limit << ", " << c.offered.size() << " offered";
  }
}

// Three edges under a limit of 3 fill the vertex without overflowing it, so the exact order 1, 3,
// 2 is compared. Order is promised only up to this point.
TEST(LatticeTest, EdgesInInsertionOrderUntilTheVertexOverflows) {
  TestLattice lattice;
  lattice.set_edge_limit(3);
  Offer(&lattice, 0, 2, {1, 3, 2});
  EXPECT_EQ(VisibleScores(lattice, 2), (std::vector<float>{1, 3, 2}));
}

// Lists this long are mapped pages rather than heap blocks; they must behave as the short ones
// do, and an insertion must never move the edges that others point at.
TEST(LatticeTest, LongVertexListsKeepTheirEdgesInPlace) {
  std::mt19937 random(7);
  TestLattice lattice;
  for (const int limit : {2000, 4000}) {
    // The limit of a vertex is fixed when its first edge arrives, so vertex 1 has to be cut away
    // before the larger limit can apply to it.
    lattice.Truncate(0);
    lattice.set_edge_limit(limit);
    std::vector<float> offered;
    const TestEdge* first = nullptr;
    // Offers half as many edges again as the limit, 3000 for 2000, so that both the filling and
    // the displacing phase run.
    for (int i = 0; i < limit + limit / 2; ++i) {
      const float score = static_cast<float>(random() % 100000);
      offered.push_back(score);
      ASSERT_TRUE(lattice.AddEdge({0, 1, score}));
      if (first == nullptr) first = lattice.GetEdge(1, 0);
      // Compares addresses, not contents: after the overflow another edge may occupy position 0,
      // but the storage itself has to stay where it was.
      ASSERT_EQ(lattice.GetEdge(1, 0), first) << "insertion " << i;
    }
    std::sort(offered.begin(), offered.end(), std::greater<float>());
    // The model is the whole offer sorted from best to worst and cut at the limit. Equal scores at
    // the cut do no harm, because only the values are compared.
    offered.resize(limit);
    std::vector<float> kept = VisibleScores(lattice, 1);
    std::sort(kept.begin(), kept.end(), std::greater<float>());
    EXPECT_EQ(kept, offered) << "limit " << limit;
  }
}

// With limit 2, NaN and -50 fill the vertex, -70 takes the place of the NaN, and -60 then
// displaces -70. A NaN left behind would fail the match, since NaN equals nothing, not even
// itself.
TEST(LatticeTest, NanScoresRankBelowEveryNumber) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  TestLattice lattice;
  lattice.set_edge_limit(2);
  Offer(&lattice, 0, 1, {nan, -50, nan, -70, nan, -60});
  EXPECT_THAT(VisibleScores(lattice, 1), UnorderedElementsAreArray({-50.0f, -60.0f}));
  TestLattice only_nan;
  only_nan.set_edge_limit(1);
  Offer(&only_nan, 0, 1, {nan, nan, -1000});
  // Even a full vertex holding just a NaN gives way to a very low number, while the second NaN
  // changes nothing.
  EXPECT_THAT(VisibleScores(only_nan, 1), UnorderedElementsAreArray({-1000.0f}));
}

// The large values are chosen to catch narrowing before the clamp: the low 32 bits of 2^40 are all
// zero, and 0xFFFFFFFF read as a signed 32-bit value is -1, so either would end up as limit 0
// instead of the maximum.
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
  // Refused edges must not grow the lattice, not even the one whose start was valid and whose end
  // was too large.
  EXPECT_EQ(lattice.vertex_count(), 0);
  // The largest end allowed is 32766. The vertex count is then 32767, the largest value an int16_t
  // can hold.
  EXPECT_TRUE(lattice.AddEdge({0, 32766, 0}));
  EXPECT_EQ(lattice.GetLastVertex(), 32766);
  EXPECT_TRUE(lattice.IsConnected(0, 32766));
}

TEST(LatticeTest, ReadsOutOfRangeGiveNothing) {
  TestLattice lattice;
  lattice.set_edge_limit(2);
  // An empty lattice still answers for vertex 0: it is the last vertex and is connected to itself.
  EXPECT_TRUE(lattice.IsConnected(0, 0));
  EXPECT_EQ(lattice.GetLastVertex(), 0);
  // This edge makes the count 3. Vertex 1 now lies inside the lattice without any edge, vertex 3
  // is just past the end, and the checks below cover both kinds along with negative indices.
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
  // A vertex inside the lattice is connected to itself even when no edge reaches it.
  EXPECT_TRUE(lattice.IsConnected(1, 1));
  EXPECT_FALSE(lattice.IsConnected(1, 2));
  EXPECT_FALSE(lattice.IsConnected(2, 1));
  EXPECT_FALSE(lattice.IsConnected(-1, 2));
}

// Vertex 3 holds the edge from 1 at position 0 and the direct edge from 0 at position 1. The first
// one leads back to 0, so the path has two edges, tags 1 and 2, although the direct edge would be
// shorter.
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
  // Cleared so that the emptiness checks below see only what these two calls leave behind. A path
  // from a vertex to itself is found and has no edges.
  path.clear();
  EXPECT_TRUE(lattice.FindPath(2, 2, &path));
  EXPECT_TRUE(path.empty());
  EXPECT_FALSE(lattice.FindPath(2, 3, &path));
  EXPECT_TRUE(path.empty());
}

// Vertices 1 and 2 form a chain that ends before 3, so both lose their edges. The count stays 4,
// because pruning empties vertices inside the range without renumbering or shortening the lattice.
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
  // Cutting past the last vertex changes nothing: the count stays 3.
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
  // With the limit of 4 from before, both scores would still be visible. Only 2 is left, which
  // shows that the regrown vertex took the limit of 1.
  EXPECT_EQ(VisibleScores(lattice, 2), (std::vector<float>{2}));
  EXPECT_TRUE(lattice.IsConnected(0, 2));
  lattice.Clear();
  EXPECT_EQ(lattice.vertex_count(), 0);
  EXPECT_EQ(lattice.GetEdgeCount(1), 0u);
}

// A plain model of a lattice: every edge offered is remembered, a vertex keeps the multiset of
// its best scores, and reachability is a graph search over the edges whose vertex still stands.
class NaiveLattice {
 public:
  // Affects only vertices created afterwards, since Add copies the limit into a vertex with its
  // first edge.
  void set_limit(int limit) { limit_ = limit; }
  int count() const { return count_; }
  int last() const { return count_ > 0 ? count_ - 1 : 0; }

  // Mirrors AddEdge. The start is recorded before the limit is applied, so a refused or displaced
  // edge still counts for reachability and for the smallest start.
  void Add(int s, int e, float score) {
    if (s < 0 || e <= s) return;
    Vertex& vertex = vertices_[e];
    // operator[] has just inserted a default vertex if there was none. The flag tells such a blank
    // from one already in use, whose limit must not change.
    if (!vertex.exists) vertex = Vertex{true, limit_, {}, {}};
    vertex.starts.push_back(s);
    const float key = std::isnan(score) ? kNanKey : score;
    if (static_cast<int>(vertex.kept.size()) < vertex.limit) {
      vertex.kept.insert(key);
    } else if (vertex.limit > 0 && key > *vertex.kept.begin()) {
      vertex.kept.erase(vertex.kept.begin());
      vertex.kept.insert(key);
    }
    count_ = std::max(count_, e + 1);
  }

  // Searches backwards from `to` over the starts of the offered edges. Vertex 0 is reachable from
  // itself even when the lattice is empty, while the index one past the last vertex is not
  // reachable from anywhere, itself included.
  bool Reaches(int from, int to) const {
    if (from < 0 || from > to || to > count_) return false;
    if (to == 0) return true;
    if (to == count_) return false;
    if (from == to) return true;
    std::vector<bool> seen(to + 1, false);
    std::vector<int> open{to};
    while (!open.empty()) {
      const int v = open.back();
      open.pop_back();
      auto it = vertices_.find(v);
      if (it == vertices_.end()) continue;
      for (int s : it->second.starts) {
        if (s == from) return true;
        // Edges run forward, so a start below `from` cannot lead back to it and is left out.
        // Marking starts as seen puts each on the stack at most once.
        if (s > from && !seen[s]) {
          seen[s] = true;
          open.push_back(s);
        }
      }
    }
    return false;
  }

  // Drops the vertices inside (start, last) that do not reach the last vertex.
  void PruneToLast(int start) {
    std::vector<int> dead;
    for (int v = start + 1; v < last(); ++v) {
      if (!Reaches(v, last())) dead.push_back(v);
    }
    // A start of an edge into a surviving vertex in the range reaches the last vertex too and so
    // survives, which means no kept vertex refers to an erased one.
    for (int v : dead) vertices_.erase(v);
  }

  void Truncate(int v) {
    if (v >= count_) return;
    // Keys are vertex indices in order, so one erase removes v and what follows. The remaining
    // edges end before v and therefore start before it too.
    vertices_.erase(vertices_.lower_bound(v), vertices_.end());
    count_ = v;
  }

  std::multiset<float> Kept(int v) const {
    auto it = vertices_.find(v);
    return it == vertices_.end() ? std::multiset<float>() : it->second.kept;
  }

  int SmallestStart(int v) const {
    auto it = vertices_.find(v);
    if (it == vertices_.end() || it->second.starts.empty()) return kNoVertex;
    return *std::min_element(it->second.starts.begin(), it->second.starts.end());
  }

  // Stands in for NaN inside the multisets, where a real NaN would break the ordering and could
  // not compare equal. It must lie below any score offered; the random test uses 0 to 5.
  static constexpr float kNanKey = -1e9f;

 private:
  struct Vertex {
    bool exists = false;
    int limit = 0;
    std::multiset<float> kept;
    std::vector<int> starts;  // of every edge offered
  };

  int limit_ = 0;
  int count_ = 0;
  std::map<int, Vertex> vertices_;
};

// Maps NaN to the same key as the model, so that the two multisets can be compared directly.
std::multiset<float> KeptKeys(const TestLattice& lattice, int v) {
  std::multiset<float> keys;
  for (const TestEdge& edge : lattice.GetEdges(v)) {
    keys.insert(std::isnan(edge.score) ? NaiveLattice::kNanKey : edge.score);
  }
  return keys;
}

// Whether the visible edges hold a path from `from` to `to`, by a search of their own.
bool HasVisiblePath(const TestLattice& lattice, int from, int to) {
  std::vector<bool> reached(to + 1, false);
  reached[from] = true;
  for (int v = from + 1; v <= to; ++v) {
    for (const TestEdge& edge : lattice.GetEdges(v)) {
      if (edge.start >= from && reached[edge.start]) reached[v] = true;
    }
  }
  return reached[to];
}

// Edges arrive as the decoders add them, at the last vertex or after it; pruning runs up to the
// last vertex, as the engine prunes what a bulk input left behind.
TEST(LatticeTest, AgreesWithAPlainModelUnderRandomAddPruneAndTruncate) {
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    std::mt19937 random(seed);
    TestLattice lattice;
    NaiveLattice naive;
    // Until action 0 is first drawn, both sides run on their initial limits, which is 0 in the
    // model.
    for (int step = 0; step < 300; ++step) {
      const uint32_t action = random() % 20;
      if (action == 0) {
        const int limit = static_cast<int>(random() % 4);
        lattice.set_edge_limit(limit);
        naive.set_limit(limit);
      } else if (action < 15) {
        // The end is the last vertex or one or two after it, so some vertices are skipped and stay
        // without edges. Scores are whole numbers from 0 to 5, which makes ties frequent.
        const int e = std::max(1, naive.last() + static_cast<int>(random() % 3));
        const int s = std::max(0, e - 1 - static_cast<int>(random() % 4));
        const float score = random() % 16 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                               : static_cast<float>(random() % 6);
        ASSERT_TRUE(lattice.AddEdge({static_cast<int16_t>(s), static_cast<int16_t>(e), score}));
        naive.Add(s, e, score);
      } else if (action < 18) {
        // Ranges from 0 to one past the count, so cuts that must change nothing are drawn as well.
        const int v = static_cast<int>(random() % (naive.count() + 2));
        lattice.Truncate(v);
        naive.Truncate(v);
      } else {
        const int start = static_cast<int>(random() % (naive.last() + 1));
        lattice.PruneRange(start, naive.last());
        naive.PruneToLast(start);
      }
      ASSERT_EQ(lattice.vertex_count(), naive.count()) << "seed " << seed << " step " << step;
      for (int to = 0; to <= naive.count(); ++to) {
        ASSERT_EQ(KeptKeys(lattice, to), naive.Kept(to)) << "seed " << seed << " vertex " << to;
        ASSERT_EQ(lattice.GetSmallestStart(to), naive.SmallestStart(to)) << "vertex " << to;
        for (int from = 0; from <= to; ++from) {
          // Reachability is checked against the offered edges, but FindPath below against the
          // visible ones. With limit 0, for example, two vertices can be connected while no path
          // is found.
          ASSERT_EQ(lattice.IsConnected(from, to), naive.Reaches(from, to))
              << "seed " << seed << " step " << step << " " << from << " -> " << to;
          if (to == naive.count()) continue;
          std::vector<const TestEdge*> path;
          const bool found = lattice.FindPath(from, to, &path);
          ASSERT_EQ(found, from == to || HasVisiblePath(lattice, from, to));
          // Follows the edges and demands that each starts where the one before ended. An empty
          // path leaves `at` at `from`, which is right only when both ends are the same vertex.
          int at = from;
          for (const TestEdge* edge : path) {
            ASSERT_EQ(edge->start, at);
            at = edge->end;
          }
          if (found) {
            ASSERT_EQ(at, to);
          }
        }
      }
    }
  }
}

// What a caller reads as the worst kept item of a full list must be what `Add` compares with:
// an item that does not rank above it changes nothing, one that does is kept.
TEST(LatticeTest, WorstOfAFullHeapIsWhatAddComparesWith) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> score(0, 12);  // small, so that ties are common
  for (uint32_t limit : {0u, 1u, 2u, 5u}) {
    BoundedBestList<TestEdge, hmm::ScoredEdgeComparator> list(limit);
    for (int i = 0; i < 400; ++i) {
      const float offered = i % 37 == 0 ? std::nanf("") : static_cast<float>(score(random));
      // The tag is the step number, so an item can be recognised afterwards even among equal
      // scores.
      const TestEdge item{0, 1, offered, i};
      const TestEdge* worst = list.worst_of_full_heap();
      std::vector<int> before;
      for (const TestEdge& kept : list.counted()) before.push_back(kept.tag);
      if (worst != nullptr) {
        for (const TestEdge& kept : list.counted()) {
          EXPECT_FALSE(hmm::ScoreRanksAbove(worst->score, kept.score)) << "limit " << limit;
        }
      }
      // Decided before Add runs, because `worst` points into the list and its slot may be
      // overwritten by the new item.
      const bool refused = worst != nullptr && !hmm::ScoreRanksAbove(offered, worst->score);
      list.Add(item);
      std::vector<int> after;
      for (const TestEdge& kept : list.counted()) after.push_back(kept.tag);
      if (refused) {
        // Compares tags without order: a refused item may not replace another of equal score, but
        // the check does not depend on the arrangement of the list.
        EXPECT_THAT(after, UnorderedElementsAreArray(before)) << "limit " << limit << ", " << i;
      } else if (worst != nullptr && limit > 0) {
        EXPECT_NE(std::find(after.begin(), after.end(), i), after.end()) << "limit " << limit;
      }
    }
  }
}

}  // namespace
}  // namespace i18n_input::engine::lib::lattice
