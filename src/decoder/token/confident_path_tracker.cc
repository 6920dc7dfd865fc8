/*
 * Keeps the user's selections in records indexed by end vertex, so an end vertex has at most one
 * selected span, which may hold several values. SelectTokens adds a value once the range is known
 * to fit the other selections, and UnselectRange and Truncate take selections away. A record
 * counts as a selection only while it holds a value with a nonzero id, so a released record can
 * stay in place with no values.
 */
#include "decoder/token/confident_path_tracker.h"

#include <algorithm>
#include <new>

namespace i18n_input::engine::hmm {
namespace {

// Id 0 selects nothing, so two equal values with id 0 don't match.
bool SameSelection(const TokenValue& a, const TokenValue& b) { return a.id != 0 && a == b; }

}  // namespace

bool ConfidentPathTracker::HoldsSelection(int32_t vertex) const {
  if (vertex < 0 || static_cast<size_t>(vertex) >= records_.size()) return false;
  const std::vector<TokenValue>& values = records_[vertex].values;
  return std::any_of(values.begin(), values.end(),
                     [](const TokenValue& value) { return value.id != 0; });
}

bool ConfidentPathTracker::HoldsValue(int32_t vertex, const TokenValue& value) const {
  if (vertex < 0 || static_cast<size_t>(vertex) >= records_.size()) return false;
  const std::vector<TokenValue>& values = records_[vertex].values;
  return std::any_of(values.begin(), values.end(),
                     [&](const TokenValue& held) { return SameSelection(held, value); });
}

bool ConfidentPathTracker::IsRangeSelected(const Range& range) const {
  if (!HoldsSelection(range.end)) return false;
  const Record& record = records_[range.end];
  return record.start == range.start && record.end == range.end;
}

bool ConfidentPathTracker::IsRangeCompatibleWithRecords(const Range& range) const {
  if (IsRangeSelected(range)) return true;
  // Every record counts, also past the token lattice's end: while the token decoders rebuild a
  // vertex, the lattice ends before it, and the selections there must still hold.
  const int32_t n = static_cast<int32_t>(records_.size());
  const int32_t inside_end = std::min(range.end + 1, n);
  // A selection ending after the range's start and no later than its end would overlap it. For the
  // range 2 to 5, selections ending at 3, 4 or 5 conflict, while one ending at 2 merely touches
  // it.
  for (int32_t v = std::max(range.start + 1, 0); v < inside_end; ++v) {
    if (HoldsSelection(v)) return false;
  }
  // The first selection ending after the range settles the answer, because selections don't
  // overlap and later ones start no earlier than this one ends. For the range 2 to 5, a selection
  // from 5 to 8 fits and one from 4 to 8 doesn't.
  for (int32_t v = std::max(range.end + 1, 0); v < n; ++v) {
    if (HoldsSelection(v)) return records_[v].start >= range.end;
  }
  return true;
}

bool ConfidentPathTracker::IsEdgeSelected(const TokenEdge& edge) const {
  return IsRangeSelected({edge.start, edge.end}) && HoldsValue(edge.end, edge.source);
}

bool ConfidentPathTracker::IsEdgeCompatibleWithRecords(const TokenEdge& edge) const {
  const Range range{edge.start, edge.end};
  // On a selected span the edge must carry one of the held values, judged by its source and not
  // its output. Elsewhere the span alone decides.
  if (IsRangeSelected(range)) return HoldsValue(edge.end, edge.source);
  return IsRangeCompatibleWithRecords(range);
}

bool ConfidentPathTracker::SelectTokens(const Range& range, const TokenValue& value) {
  if (range.start < 0 || range.end < 0) return false;
  if (range.end > token_lattice_->GetLastVertex()) return false;
  if (!IsRangeCompatible(range)) return false;
  // Raised before the records are touched, so readers refresh their copies even if memory runs out
  // halfway.
  ++revision_;
  try {
    // A new span replaces a record without a selection at this end vertex. A span already selected
    // keeps its record, and the value joins those held there unless it is a duplicate.
    if (!IsRangeSelected(range)) {
      if (records_.size() <= static_cast<size_t>(range.end)) records_.resize(range.end + 1);
      records_[range.end] = Record{range.start, range.end, {}};
    }
    if (value.id != 0 && !HoldsValue(range.end, value)) {
      records_[range.end].values.push_back(value);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool ConfidentPathTracker::UnselectRange(const Range& range, int32_t* redecode_from) {
  if (range.end > token_lattice_->GetLastVertex() || range.end <= range.start) return false;
  const int32_t n = std::min(token_lattice_->vertex_count(), static_cast<int32_t>(records_.size()));
  int32_t first = -1;
  int32_t last = -1;
  // The records to release form one run: the walk stops at the first selection after the range.
  for (int32_t v = std::max(range.start + 1, 0); v < n; ++v) {
    if (!HoldsSelection(v)) continue;
    const Record& record = records_[v];
    // Spans intersect when the later start lies before the earlier end: 2 to 5 and 4 to 8 give 4 <
    // 5, but 2 to 5 and 5 to 8 give 5 < 5, which is false.
    if (std::max(record.start, range.start) < std::min(record.end, range.end)) {
      if (first == -1) first = v;
      last = v;
    }
    if (record.start >= range.end) break;
  }
  if (first == -1) return false;
  if (redecode_from != nullptr) *redecode_from = records_[first].start + 1;
  ++revision_;
  for (int32_t v = first; v <= last; ++v) {
    const Record& record = records_[v];
    if (std::max(record.start, range.start) < std::min(record.end, range.end)) {
      records_[v].values.clear();
    }
  }
  return true;
}

void ConfidentPathTracker::Truncate(int32_t vertex) {
  if (vertex < 0 || static_cast<size_t>(vertex) >= records_.size()) return;
  // The index is the end vertex, so this also drops a selection that starts before `vertex` but
  // ends at or after it.
  records_.resize(vertex);
  ++revision_;
}

}  // namespace i18n_input::engine::hmm
