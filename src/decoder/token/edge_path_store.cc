/*
 * Stores paths as runs of 16-bit positions, one row per end vertex. Append returns the offset at
 * which a path begins, and GetPath turns that offset and a length back into a view, which a later
 * Append to the same row may invalidate. Truncate empties rows but keeps their memory for reuse.
 */
#include "decoder/token/edge_path_store.h"

#include <algorithm>
#include <new>

#include "lattice/lattice.h"

namespace i18n_input::engine::hmm {

std::optional<uint32_t> EdgePathStore::Append(int vertex, std::span<const int16_t> positions) {
  if (vertex < 0 || vertex >= lib::lattice::kNoVertex) return std::nullopt;
  // An empty path is accepted: it adds nothing and gets the row's current length as its offset.
  if (positions.size() > kMaxPathLength) return std::nullopt;
  const size_t index = static_cast<size_t>(vertex);
  try {
    if (rows_.size() <= index) rows_.resize(index + 1);
    // Rows coming into use must start empty. With row_count_ at 3 and vertex 5, rows 3 to 5 are
    // cleared; for a vertex already below the count the loop does nothing and its paths stay.
    for (size_t v = row_count_; v <= index; ++v) rows_[v].clear();
    row_count_ = std::max(row_count_, index + 1);
    std::vector<int16_t>& row = rows_[index];
    if (row.size() > kMaxPathOffset) return std::nullopt;
    const uint32_t offset = static_cast<uint32_t>(row.size());
    row.insert(row.end(), positions.begin(), positions.end());
    return offset;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

std::span<const int16_t> EdgePathStore::GetPath(int vertex, uint32_t offset,
                                                uint32_t length) const {
  const std::span<const int16_t> entries = row(vertex);
  if (offset > entries.size() || length > entries.size() - offset) return {};
  return entries.subspan(offset, length);
}

std::span<const int16_t> EdgePathStore::row(int vertex) const {
  if (vertex < 0 || static_cast<size_t>(vertex) >= row_count_) return {};
  return rows_[vertex];
}

void EdgePathStore::Truncate(int vertex) {
  // A negative vertex counts as 0 and empties the whole store.
  const size_t keep = static_cast<size_t>(std::max(vertex, 0));
  if (keep >= row_count_) return;
  for (size_t v = keep; v < row_count_; ++v) rows_[v].clear();
  row_count_ = keep;
}

}  // namespace i18n_input::engine::hmm
