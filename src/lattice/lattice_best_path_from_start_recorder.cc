#include "lattice/lattice_best_path_from_start_recorder.h"

#include <algorithm>
#include <new>

#include "base/logging.h"
#include "lattice/lattice.h"
#include "lattice/scored_edge_comparator.h"

namespace i18n_input::engine::lib::lattice {

void LatticeBestPathFromStartRecorder::AddEdgeToNewVertex(int start, int end, float score) {
  const int last = static_cast<int>(scores_.size()) - 1;
  if (end < last) {
    LOG(ERROR) << "Can't add edge end_vertex_index " << end << " smaller than " << last;
    return;
  }
  if (start < 0 || end <= start || end >= kNoVertex) {
    LOG(ERROR) << "Can't add edge from start_vertex_index " << start << " to " << end;
    return;
  }
  try {
    if (scores_.size() <= static_cast<size_t>(end)) scores_.resize(end + 1, kNoPathScore);
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory recording an edge ending at " << end;
    return;
  }
  scores_[end] = hmm::BetterScore(scores_[end], scores_[start] + score);
}

void LatticeBestPathFromStartRecorder::Truncate(int v) {
  if (v < 0 || static_cast<size_t>(v) >= scores_.size()) return;
  scores_.resize(std::max(v, 1));
}

}  // namespace i18n_input::engine::lib::lattice
