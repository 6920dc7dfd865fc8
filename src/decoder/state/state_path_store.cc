/*
 * Keeps one growing row of 16-bit positions per end vertex and hands out views into it. Append
 * writes at a row's end and reports the offset that GetRun needs later, while Resize sets how many
 * rows can be read. The views point into the rows' own memory, so a later Append to the same row
 * may invalidate them.
 */
#include "decoder/state/state_path_store.h"

#include <new>

#include "base/logging.h"
#include "decoder/state/decoding_state.h"
#include "lattice/lattice.h"

namespace i18n_input::engine::hmm {

bool StatePathStore::Append(int end, std::span<const int16_t> run, uint32_t* offset) {
  if (end < 0 || end >= lib::lattice::kNoVertex || run.empty() ||
      run.size() > DecodingState::kMaxPathLength) {
    return false;
  }
  try {
    if (row_count_ <= static_cast<size_t>(end)) Resize(static_cast<size_t>(end) + 1);
    std::vector<int16_t>& row = rows_[end];
    // Only the start of the run must fit the limit; the run itself may reach past it.
    if (row.size() > DecodingState::kMaxPathOffset) {
      LOG(ERROR) << "The token paths ending at vertex " << end << " are full.";
      return false;
    }
    *offset = static_cast<uint32_t>(row.size());
    row.insert(row.end(), run.begin(), run.end());
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory storing a token path ending at vertex " << end;
    return false;
  }
  return true;
}

std::span<const int16_t> StatePathStore::GetRun(int end, uint32_t offset, uint32_t length) const {
  const std::span<const int16_t> row = GetRow(end);
  // Comparing length with what is left avoids a sum that could wrap: in a row of 10, offset 8
  // leaves 2, so length 3 gives an empty span.
  if (offset > row.size() || length > row.size() - offset) return {};
  return row.subspan(offset, length);
}

std::span<const int16_t> StatePathStore::GetRow(int v) const {
  if (v < 0 || static_cast<size_t>(v) >= row_count_) return {};
  return rows_[v];
}

void StatePathStore::Resize(size_t rows) {
  for (size_t v = rows; v < row_count_; ++v) rows_[v].clear();
  if (rows_.size() < rows) rows_.resize(rows);
  row_count_ = rows;
}

}  // namespace i18n_input::engine::hmm
