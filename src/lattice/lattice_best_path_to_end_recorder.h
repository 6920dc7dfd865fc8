// The best total score of a path from each vertex to the last vertex of a growing lattice. The
// recorder keeps its own lattice of the edges offered, at most one per (start, end) pair with
// the best score offered for it, and at most the per-vertex limit of pairs at each end vertex.
// Scores are computed on demand in one backward pass and kept until the next change.
#ifndef KEYLATTICE_LATTICE_LATTICE_BEST_PATH_TO_END_RECORDER_H_
#define KEYLATTICE_LATTICE_LATTICE_BEST_PATH_TO_END_RECORDER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lattice/lattice.h"
#include "lattice/recorder_edge.h"

namespace i18n_input::engine::lib::lattice {

class LatticeBestPathToEndRecorder {
 public:
  LatticeBestPathToEndRecorder() = default;
  LatticeBestPathToEndRecorder(const LatticeBestPathToEndRecorder&) = delete;
  LatticeBestPathToEndRecorder& operator=(const LatticeBestPathToEndRecorder&) = delete;

  // Records an edge ending at the last vertex or after it; an edge ending before the last vertex
  // is refused with an ERROR line, one that does not run forward is ignored. An edge repeating
  // a recorded pair only raises the pair's score.
  template <typename Edge>
  void AddEdge(const Edge& edge) {
    AddEdge(edge.start, edge.end, edge.score);
  }
  void AddEdge(int start, int end, float score);

  // The best score from v to the last vertex; kNoPathScore when v is negative, past the last
  // vertex or leads nowhere.
  // Inline while the scores are known: lists ask it of every state they read.
  float GetBestScore(int v) {
    if (scores_valid_ && v >= 0 && static_cast<size_t>(v) < scores_.size()) return scores_[v];
    return ComputeBestScore(v);
  }

  // Forgets the vertices from v on; nothing when v is negative or past the last vertex.
  void Truncate(int v);

  // Forgets every edge and sets the per-vertex limit (negative counts as 0, see ClampEdgeLimit).
  void Reset(int64_t limit);

  // The recorded edges, for reading.
  const Lattice<RecorderEdge>& lattice() const { return lattice_; }

 private:
  // Points the start index at the visible edges ending at vertex v, the new last vertex.
  void IndexLastVertex(int v);
  void ComputeScores();
  // GetBestScore, computing the scores first when they are not known.
  float ComputeBestScore(int v);

  std::vector<float> scores_;  // by vertex, while scores_valid_
  bool scores_valid_ = false;
  // The start index's entry of a start without an edge to the last vertex.
  static constexpr int32_t kNoPosition = -1;

  // Position, among the visible edges ending at the last vertex, of the edge from each start;
  // kNoPosition for none. Positions move when a full vertex is rearranged, so the index is
  // rebuilt then.
  std::vector<int32_t> start_index_;
  Lattice<RecorderEdge> lattice_;
};

}  // namespace i18n_input::engine::lib::lattice

#endif  // KEYLATTICE_LATTICE_LATTICE_BEST_PATH_TO_END_RECORDER_H_
