// The best total score of a path from vertex 0 to each vertex of a growing lattice. Edges arrive
// in order of their end vertex, so every score before the last vertex is final.
#ifndef KEYLATTICE_LATTICE_LATTICE_BEST_PATH_FROM_START_RECORDER_H_
#define KEYLATTICE_LATTICE_LATTICE_BEST_PATH_FROM_START_RECORDER_H_

#include <cstddef>
#include <vector>

#include "lattice/recorder_edge.h"
#include "lattice/scored_edge_comparator.h"

namespace i18n_input::engine::lib::lattice {

class LatticeBestPathFromStartRecorder {
 public:
  LatticeBestPathFromStartRecorder() : scores_{0.0f} {}

  // Relaxes the edge's end vertex. An edge that ends before the last vertex recorded is
  // refused with an ERROR line, as is one that does not run forward from a vertex.
  template <typename Edge>
  void AddEdge(const Edge& edge) {
    AddEdge(edge.start, edge.end, edge.score);
  }
  // Inline for the edge that ends at the last vertex recorded: a breadth-first beam records one
  // for every path that it keeps.
  void AddEdge(int start, int end, float score) {
    if (start >= 0 && start < end && static_cast<size_t>(end) + 1 == scores_.size()) {
      scores_[end] = hmm::BetterScore(scores_[end], scores_[start] + score);
      return;
    }
    AddEdgeToNewVertex(start, end, score);
  }

  // The best score from vertex 0 to v; kNoPathScore when none is known. Inline: a breadth-first
  // beam asks it twice for every path that it extends.
  float GetBestScore(int v) const {
    if (v < 0 || static_cast<size_t>(v) >= scores_.size()) return kNoPathScore;
    return scores_[v];
  }

  // Keeps the scores of the vertices before v (and always vertex 0's); nothing when v is
  // negative or past the vertices recorded.
  void Truncate(int v);

 private:
  // Every other edge: one that opens a vertex, and the refused ones.
  void AddEdgeToNewVertex(int start, int end, float score);

  std::vector<float> scores_;  // by vertex
};

}  // namespace i18n_input::engine::lib::lattice

#endif  // KEYLATTICE_LATTICE_LATTICE_BEST_PATH_FROM_START_RECORDER_H_
