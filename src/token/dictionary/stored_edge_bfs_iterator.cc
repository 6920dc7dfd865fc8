/*
 * Holds the walk's edges in one vector per end vertex and hands them out by level and position.
 * Expand appends to a level, while Rollback only lowers level_count_ and leaves the vectors as
 * they were. Find and LevelSize measure against that count, so edges above it stay out of reach
 * until Expand clears their level for reuse.
 */
#include "token/dictionary/stored_edge_bfs_iterator.h"

#include <new>

namespace i18n_input::engine::hmm {

void StoredEdgeBFSIterator::Expand(const BFSExpandEdge& edge) {
  if (edge.target_level >= kMaxLevels || !Accepts(edge)) return;
  try {
    if (edge.target_level >= level_count_) {
      if (levels_.size() <= edge.target_level) levels_.resize(edge.target_level + 1);
      // Levels past the count may still hold edges from before a Rollback. With level_count_ 2 and
      // target level 4, levels 2, 3 and 4 are emptied and the count becomes 5.
      for (uint32_t level = level_count_; level <= edge.target_level; ++level) {
        levels_[level].clear();
      }
      level_count_ = edge.target_level + 1;
    }
    std::vector<Edge>& level = levels_[edge.target_level];
    if (level.size() >= kMaxEdgesPerLevel) return;
    level.push_back(StoredEdge::Of(edge));
  } catch (const std::bad_alloc&) {
    // An edge that doesn't fit in memory is dropped, like one past the limits.
    return;
  }
  // An edge at or below the current level loses the position; one further ahead keeps it. The
  // signed cast lets the comparison work with -1.
  if (static_cast<int64_t>(edge.target_level) <= current_level_) Unposition();
}

int32_t StoredEdgeBFSIterator::Rollback(int32_t level) {
  const uint32_t from = level < 0 ? 0 : static_cast<uint32_t>(level);
  if (from < level_count_) level_count_ = from;
  // At current level 3, Rollback(5) returns 3, but Rollback(3) loses the position.
  if (level > current_level_) return current_level_;
  Unposition();
  return -1;
}

const StoredEdgeBFSIterator::Edge* StoredEdgeBFSIterator::Find(int64_t level,
                                                               int64_t position) const {
  if (position < 0 || static_cast<uint64_t>(position) >= LevelSize(level)) return nullptr;
  return &levels_[level][position];
}

size_t StoredEdgeBFSIterator::LevelSize(int64_t level) const {
  if (level < 0 || level >= level_count_) return 0;
  return levels_[level].size();
}

}  // namespace i18n_input::engine::hmm
