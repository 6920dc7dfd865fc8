/*
 * Records edges in order of end vertex and answers score queries from a cached backward pass. A
 * change to the recorded edges clears scores_valid_, and the next query for a vertex in range then
 * recomputes the scores of the whole lattice. The start index finds a repeated pair without a
 * search; it describes the last vertex alone, so it is rebuilt or dropped when that vertex changes
 * or its edges are rearranged.
 */
#include "lattice/lattice_best_path_to_end_recorder.h"

#include <algorithm>
#include <new>
#include <span>

#include "base/logging.h"
#include "lattice/scored_edge_comparator.h"

namespace i18n_input::engine::lib::lattice {

void LatticeBestPathToEndRecorder::AddEdge(int start, int end, float score) {
  const int last = lattice_.GetLastVertex();
  if (end < last) {
    LOG(ERROR) << "Can't add edge end_vertex_index equals to " << end << " smaller than " << last;
    return;
  }
  if (start < 0 || end <= start || end >= kNoVertex) return;
  // The index describes only edges ending at the last vertex, so an edge to a later vertex, or the
  // first one after Reset, goes straight to insertion.
  const bool indexed = end == last && static_cast<size_t>(start) < start_index_.size();
  if (indexed && start_index_[start] != kNoPosition) {
    const size_t position = static_cast<size_t>(start_index_[start]);
    const RecorderEdge* recorded = lattice_.GetEdge(end, position);
    if (recorded != nullptr && recorded->start == start) {
      if (hmm::ScoreRanksAbove(score, recorded->score)) {
        // Raising a score in place may break the vertex's heap order; the lattice restores it
        // before the next insertion there.
        lattice_.ReorderEdges(end)[position].score = score;
        scores_valid_ = false;
      }
      return;
    }
  }
  const uint32_t shown_before = lattice_.GetEdgeCount(end);
  if (!lattice_.AddEdge(
          RecorderEdge{static_cast<int16_t>(start), static_cast<int16_t>(end), score})) {
    return;
  }
  scores_valid_ = false;
  if (!indexed || shown_before == 0 || shown_before >= lattice_.edge_limit()) {
    // A new last vertex, or a full vertex whose edges were rearranged.
    IndexLastVertex(end);
  } else {
    start_index_[start] = static_cast<int32_t>(shown_before);  // appended after the others
  }
}

void LatticeBestPathToEndRecorder::IndexLastVertex(int v) {
  try {
    start_index_.assign(static_cast<size_t>(v) + 1, kNoPosition);
  } catch (const std::bad_alloc&) {
    start_index_.clear();  // repeated pairs are then recorded as new edges and may be refused
    return;
  }
  const std::span<const RecorderEdge> edges = lattice_.GetEdges(v);
  for (size_t i = 0; i < edges.size(); ++i) start_index_[edges[i].start] = static_cast<int32_t>(i);
}

void LatticeBestPathToEndRecorder::ComputeScores() {
  const int last = lattice_.GetLastVertex();
  scores_.assign(static_cast<size_t>(last) + 1, kNoPathScore);
  scores_[last] = 0.0f;
  // Edges run forward, so with u descending every edge leaving u has been applied, and scores_[u]
  // is final, before the edges into u read it. With edges 0-1 at -1, 1-2 at -2 and 0-2 at -4,
  // vertex 0 gets -4 at u = 2, then -3 at u = 1.
  for (int u = last; u >= 1; --u) {
    for (const RecorderEdge& edge : lattice_.GetEdges(u)) {
      scores_[edge.start] = hmm::BetterScore(scores_[edge.start], scores_[u] + edge.score);
    }
  }
  scores_valid_ = true;
}

float LatticeBestPathToEndRecorder::ComputeBestScore(int v) {
  if (v < 0 || v > lattice_.GetLastVertex()) return kNoPathScore;
  if (!scores_valid_) {
    try {
      ComputeScores();
    } catch (const std::bad_alloc&) {
      LOG(ERROR) << "Out of memory computing the best scores to the end";
      return kNoPathScore;
    }
  }
  return scores_[v];
}

void LatticeBestPathToEndRecorder::Truncate(int v) {
  if (v < 0 || v > lattice_.GetLastVertex()) return;
  if (v < lattice_.vertex_count()) lattice_.Truncate(v);
  scores_valid_ = false;
  IndexLastVertex(lattice_.GetLastVertex());
}

void LatticeBestPathToEndRecorder::Reset(int64_t limit) {
  lattice_.Clear();
  lattice_.set_edge_limit(limit);
  scores_valid_ = false;
  // With an empty index the next accepted edge is inserted without a lookup, and the index is then
  // rebuilt from the lattice.
  start_index_.clear();
}

}  // namespace i18n_input::engine::lib::lattice
