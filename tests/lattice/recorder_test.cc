/*
 * Checks two recorders that keep best path scores while edges arrive in order of their end vertex:
 * one scores paths from vertex 0, the other paths to the current last vertex. Worked cases pin
 * down raised pairs, displaced pairs, refused edges and truncation. A random test then sends the
 * same edits to both recorders and to a model that recomputes scores from its stored edges, and
 * compares them at each vertex and just outside the range. An edge that ends before the last
 * vertex is refused, so Truncate is the way to go back and add edges there.
 */
#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "base/log_sink.h"
#include "lattice/lattice_best_path_from_start_recorder.h"
#include "lattice/lattice_best_path_to_end_recorder.h"

namespace i18n_input::engine::lib::lattice {
namespace {

TEST(FromStartRecorderTest, RelaxesEdgesInOrderOfTheirEnd) {
  ScopedLogCapture log;
  LatticeBestPathFromStartRecorder recorder;
  // A fresh recorder already has vertex 0 with score 0, the empty path. Indices outside the known
  // range give kNoPathScore.
  EXPECT_EQ(recorder.GetBestScore(0), 0.0f);
  EXPECT_EQ(recorder.GetBestScore(1), kNoPathScore);
  EXPECT_EQ(recorder.GetBestScore(-1), kNoPathScore);
  recorder.AddEdge(0, 1, -2.0f);
  recorder.AddEdge(0, 2, -5.0f);
  recorder.AddEdge(1, 2, -1.0f);
  EXPECT_EQ(recorder.GetBestScore(1), -2.0f);
  // The path through vertex 1 costs -2 + -1 = -3 and beats the direct edge at -5.
  EXPECT_EQ(recorder.GetBestScore(2), -3.0f);
  // Refused because vertex 2 has already been scored from vertex 1. Raising vertex 1 now would
  // leave the score of vertex 2 out of date.
  recorder.AddEdge(0, 1, 0.0f);
  EXPECT_EQ(log.messages(),
            std::vector<std::string>{"Can't add edge end_vertex_index 1 smaller than 2"});
  EXPECT_EQ(recorder.GetBestScore(1), -2.0f);
  recorder.Truncate(0);  // vertex 0 always stays
  EXPECT_EQ(recorder.GetBestScore(0), 0.0f);
  EXPECT_EQ(recorder.GetBestScore(1), kNoPathScore);
  // Accepted again, since the truncation moved the last vertex back to 0. The new score is lower
  // than the old -2, so nothing of the old vertex 1 survived.
  recorder.AddEdge(0, 1, -4.0f);
  EXPECT_EQ(recorder.GetBestScore(1), -4.0f);
}

// A negative start, a start after the end and an end of 32767 are each refused with one message,
// and none of them creates a vertex.
TEST(FromStartRecorderTest, IgnoresEdgesThatDoNotRunForward) {
  ScopedLogCapture log;
  LatticeBestPathFromStartRecorder recorder;
  recorder.AddEdge(-1, 3, 0.0f);
  recorder.AddEdge(4, 3, 0.0f);
  recorder.AddEdge(0, 32767, 0.0f);
  EXPECT_EQ(recorder.GetBestScore(3), kNoPathScore);
  EXPECT_EQ(log.messages().size(), 3u);
}

TEST(ToEndRecorderTest, KeepsTheBestScoreOfEachPair) {
  LatticeBestPathToEndRecorder recorder;
  recorder.Reset(4);
  recorder.AddEdge(0, 1, -1.0f);
  recorder.AddEdge(1, 2, -1.0f);
  recorder.AddEdge(0, 2, -3.0f);
  // Scores run to the current last vertex, 2, which itself has score 0. From 0 the way through 1
  // gives -1 + -1 = -2, better than -3 directly.
  EXPECT_EQ(recorder.GetBestScore(2), 0.0f);
  EXPECT_EQ(recorder.GetBestScore(1), -1.0f);
  EXPECT_EQ(recorder.GetBestScore(0), -2.0f);
  EXPECT_EQ(recorder.GetBestScore(3), kNoPathScore);
  // Raises the existing edge from 0 to 2 instead of adding a second one; -1.5 now beats the -2
  // through vertex 1.
  recorder.AddEdge(0, 2, -1.5f);
  EXPECT_EQ(recorder.GetBestScore(0), -1.5f);
  recorder.AddEdge(1, 2, -2.0f);  // not better: the pair keeps -1.0
  EXPECT_EQ(recorder.lattice().GetEdgeCount(2), 2u);
  EXPECT_EQ(recorder.GetBestScore(1), -1.0f);
}

// The log names the last vertex, 3, as the bound. Vertex 2 has no edge leading to 3, so it has no
// path to the end either.
TEST(ToEndRecorderTest, RefusesEdgesBeforeTheLastVertex) {
  ScopedLogCapture log;
  LatticeBestPathToEndRecorder recorder;
  recorder.Reset(4);
  recorder.AddEdge(0, 3, -1.0f);
  recorder.AddEdge(0, 2, -1.0f);
  EXPECT_EQ(log.messages(),
            std::vector<std::string>{"Can't add edge end_vertex_index equals to 2 smaller than 3"});
  EXPECT_EQ(recorder.GetBestScore(2), kNoPathScore);
}

TEST(ToEndRecorderTest, TruncatedRecorderStartsTheCutVertexAfresh) {
  LatticeBestPathToEndRecorder recorder;
  recorder.Reset(4);
  recorder.AddEdge(0, 1, -1.0f);
  recorder.AddEdge(0, 2, -2.0f);
  recorder.AddEdge(1, 3, -1.0f);
  // Removes vertices 2 and 3, which makes 1 the last vertex, so that an edge into 2 is accepted
  // again.
  recorder.Truncate(2);
  recorder.AddEdge(1, 2, -0.5f);  // start 1 had no edge to vertex 2: a new edge
  EXPECT_EQ(recorder.GetBestScore(2), 0.0f);
  EXPECT_EQ(recorder.GetBestScore(1), -0.5f);
  // Through vertex 1: -1 + -0.5 = -1.5.
  EXPECT_EQ(recorder.GetBestScore(0), -1.5f);
  recorder.Truncate(5);  // past the last vertex: nothing
  EXPECT_EQ(recorder.GetBestScore(0), -1.5f);
}

// A full vertex is rearranged when a new pair arrives; a repeated pair must then still raise its
// own edge, and a pair whose edge was displaced comes back as a new edge.
TEST(ToEndRecorderTest, RepeatedPairsFindTheirEdgeAfterTheVertexIsRearranged) {
  LatticeBestPathToEndRecorder recorder;
  recorder.Reset(2);
  recorder.AddEdge(0, 1, -1.0f);
  recorder.AddEdge(1, 2, -1.0f);
  recorder.AddEdge(0, 3, -5.0f);
  recorder.AddEdge(1, 3, -1.0f);
  recorder.AddEdge(2, 3, -3.0f);  // displaces the pair from 0
  recorder.AddEdge(1, 3, -0.5f);
  EXPECT_EQ(recorder.GetBestScore(1), -0.5f);
  EXPECT_EQ(recorder.GetBestScore(2), -3.0f);
  recorder.AddEdge(0, 3, -0.1f);  // back as a new edge; displaces the pair from 2
  EXPECT_EQ(recorder.GetBestScore(0), -0.1f);
  // Vertex 3 now holds the pairs from 1 at -0.5 and from 0 at -0.1. The edge from 2 was its only
  // way to the end, so displacing it leaves vertex 2 without a path.
  EXPECT_EQ(recorder.GetBestScore(2), kNoPathScore);
  EXPECT_EQ(recorder.GetBestScore(1), -0.5f);
  // Raised in place, the pair from 1 is no longer the worst: the next newcomer displaces 0's.
  recorder.AddEdge(1, 3, 0.0f);
  recorder.AddEdge(2, 3, -0.05f);
  // The edge from 0 at -0.1 was displaced by -0.05, which leaves -1 from 0 to 1 plus 0 from 1 to
  // 3.
  EXPECT_EQ(recorder.GetBestScore(0), -1.0f);  // through vertex 1 now
  EXPECT_EQ(recorder.GetBestScore(2), -0.05f);
}

// A negative limit acts as 0, so the edge leaves no path behind. The low 32 bits of 2^33 are zero,
// so narrowing before the clamp would turn the huge limit into 0 as well.
TEST(ToEndRecorderTest, NegativeAndHugeLimitsAreClamped) {
  LatticeBestPathToEndRecorder recorder;
  recorder.Reset(-3);
  recorder.AddEdge(0, 1, -1.0f);
  EXPECT_EQ(recorder.GetBestScore(0), kNoPathScore);
  recorder.Reset(int64_t{1} << 33);
  EXPECT_EQ(recorder.lattice().edge_limit(), kMaxEdgesPerVertex);
  recorder.AddEdge(0, 1, -1.0f);
  EXPECT_EQ(recorder.GetBestScore(0), -1.0f);
}

// A plain model of both recorders: every pair kept in a map, the limit applied by displacing the
// worst pair of a full vertex, and the scores computed by dynamic programming over all edges.
class NaiveRecorders {
 public:
  explicit NaiveRecorders(int limit) : limit_(limit) {}

  int last() const { return count_ > 0 ? count_ - 1 : 0; }

  // Follows the rules of the to-end recorder: an edge before the last vertex is refused, a
  // repeated pair keeps its better score, and a new pair may displace the worst one.
  void AddToEnd(int s, int e, float x) {
    if (e < last() || s < 0 || e <= s) return;
    std::map<int, float>& pairs = to_end_[e];
    if (e == last() && pairs.count(s)) {
      pairs[s] = std::max(pairs[s], x);
      return;
    }
    // Done before the limit is looked at, so that an edge makes its end the last vertex even if
    // the limit then drops it.
    count_ = std::max(count_, e + 1);
    if (static_cast<int>(pairs.size()) < limit_) {
      pairs[s] = x;
      return;
    }
    // Reached with an empty map only when the limit is 0; there is no worst pair to look at then.
    if (pairs.empty()) return;
    auto worst = std::min_element(pairs.begin(), pairs.end(),
                                  [](auto& a, auto& b) { return a.second < b.second; });
    if (x > worst->second) {
      pairs.erase(worst);
      pairs[s] = x;
    }
  }

  void TruncateToEnd(int v) {
    // The last comparison matters for an empty model, where last() is 0 although no vertex has
    // been counted.
    if (v < 0 || v > last() || v >= count_) return;
    to_end_.erase(to_end_.lower_bound(v), to_end_.end());
    count_ = v;
  }

  // Walks back from the last vertex. Edges run forward, so by the time u is visited its outgoing
  // edges have been applied and best[u] is final.
  float ToEnd(int v) const {
    if (v < 0 || v > last()) return kNoPathScore;
    std::vector<float> best(last() + 1, kNoPathScore);
    best[last()] = 0.0f;
    for (int u = last(); u >= 1; --u) {
      auto it = to_end_.find(u);
      if (it == to_end_.end()) continue;
      for (auto [s, x] : it->second) best[s] = std::max(best[s], best[u] + x);
    }
    return best[v];
  }

  // No limit applies here: each accepted edge is stored, even if it repeats a pair, and the
  // maximum is taken when reading.
  void AddFromStart(int s, int e, float x) {
    if (e < from_start_last_ || s < 0 || e <= s) return;
    from_start_last_ = e;
    from_start_edges_.push_back({static_cast<int16_t>(s), static_cast<int16_t>(e), x});
  }

  void TruncateFromStart(int v) {
    if (v < 0 || v > from_start_last_) return;
    std::erase_if(from_start_edges_, [&](const RecorderEdge& edge) { return edge.end >= v; });
    // Cutting at 0 removes the edges but leaves vertex 0 as the last one, as the recorder does.
    from_start_last_ = std::max(v - 1, 0);
  }

  float FromStart(int v) const {
    if (v < 0 || v > from_start_last_) return kNoPathScore;
    std::vector<float> best(from_start_last_ + 1, kNoPathScore);
    best[0] = 0.0f;
    // Takes the ends in rising order, so that best[edge.start] is complete before it is used, in
    // whatever order the edges are stored.
    for (int u = 1; u <= v; ++u) {
      for (const RecorderEdge& edge : from_start_edges_) {
        if (edge.end == u) best[u] = std::max(best[u], best[edge.start] + edge.score);
      }
    }
    return best[v];
  }

 private:
  int limit_;
  int count_ = 0;
  std::map<int, std::map<int, float>> to_end_;  // end -> start -> score
  int from_start_last_ = 0;
  std::vector<RecorderEdge> from_start_edges_;
};

TEST(RecorderTest, AgreeWithAPlainModelUnderRandomEdits) {
  ScopedLogCapture log;  // refused edges are expected
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    std::mt19937 random(seed);
    const int limit = static_cast<int>(random() % 5);
    NaiveRecorders naive(limit);
    LatticeBestPathToEndRecorder to_end;
    to_end.Reset(limit);
    LatticeBestPathFromStartRecorder from_start;
    std::uniform_real_distribution<float> score(-8.0f, 0.0f);
    for (int step = 0; step < 400; ++step) {
      const uint32_t action = random() % 10;
      // The last vertex of the to-end side serves both recorders, because accepted edges and
      // truncations move the two last vertices alike.
      const int last = naive.last();
      if (action < 7) {
        // The end lies between one before the last vertex and two after it, but at least 1, so
        // refused edges and skipped vertices both occur.
        const int e = std::max(1, last + static_cast<int>(random() % 4) - 1);
        const int s = std::max(0, e - 1 - static_cast<int>(random() % 4));
        const float x = score(random);
        to_end.AddEdge(s, e, x);
        naive.AddToEnd(s, e, x);
        from_start.AddEdge(s, e, x);
        naive.AddFromStart(s, e, x);
      } else if (action < 9) {
        // Reaches one past the last vertex, where truncation must do nothing.
        const int v = static_cast<int>(random() % (last + 2));
        to_end.Truncate(v);
        naive.TruncateToEnd(v);
        from_start.Truncate(v);
        naive.TruncateFromStart(v);
      }
      // Goes one step beyond the range at either end to compare the answers for invalid vertices
      // too. An action of 9 edits nothing and just repeats this comparison.
      for (int v = -1; v <= naive.last() + 1; ++v) {
        ASSERT_FLOAT_EQ(to_end.GetBestScore(v), naive.ToEnd(v))
            << "seed " << seed << " step " << step << " vertex " << v;
        ASSERT_FLOAT_EQ(from_start.GetBestScore(v), naive.FromStart(v))
            << "seed " << seed << " step " << step << " vertex " << v;
      }
    }
  }
}

}  // namespace
}  // namespace i18n_input::engine::lib::lattice
