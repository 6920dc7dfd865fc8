#include "engine/segment_cache.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <utility>

#include "decoder/token/confident_path_tracker.h"
#include "decoder/token/token_builder.h"
#include "lattice/lattice.h"

namespace i18n_input::engine::hmm {

void SegmentCache::Keep(std::vector<Segment>* segments) {
  kept_.clear();
  kept_marks_.clear();
  kept_stamps_.clear();
  next_kept_ = 0;
  // Segments appended past the cache have no marks: then none is known to be current.
  if (marks_.size() == segments->size()) {
    std::swap(kept_, *segments);
    std::swap(kept_marks_, marks_);
    std::swap(kept_stamps_, stamps_);
  }
  segments->clear();
  marks_.clear();
  stamps_.clear();
}

void SegmentCache::Forget() {
  kept_.clear();
  kept_marks_.clear();
  kept_stamps_.clear();
  marks_.clear();
  stamps_.clear();
  next_kept_ = 0;
}

void SegmentCache::Append(const DecodingState& state, std::vector<Segment>* segments) {
  const int kept = FindKept(state);
  if (kept >= 0) {
    segments->push_back(std::move(kept_[kept]));
    // The one input that a segment reads without a stamp: whether the user fixed its state.
    const StateLatticeTracker* tracker = builder_->tracker();
    segments->back().converted = tracker != nullptr && tracker->IsStateTracked(state);
    Mark mark = kept_marks_[kept];
    mark.first = stamps_.size();
    const auto kept_stamps = kept_stamps_.begin() + static_cast<ptrdiff_t>(kept_marks_[kept].first);
    stamps_.insert(stamps_.end(), kept_stamps, kept_stamps + static_cast<ptrdiff_t>(mark.count));
    marks_.push_back(mark);
    kept_marks_[kept].state = nullptr;
    next_kept_ = static_cast<size_t>(kept) + 1;
    return;
  }
  segments->emplace_back(*builder_, state);
  Mark mark;
  if (IsInLattice(state)) {
    mark.state = &state;
    mark.selections = Selections();
    mark.first = stamps_.size();
    ForEachStamp(state, [this](uint64_t stamp) { stamps_.push_back(stamp); });
    mark.count = stamps_.size() - mark.first;
  }
  marks_.push_back(mark);
}

void SegmentCache::Append(const Range& range, std::vector<Segment>* segments) {
  segments->emplace_back(*builder_, range);
  marks_.emplace_back();
}

bool SegmentCache::IsInLattice(const DecodingState& state) const {
  if (state_lattice_ == nullptr) return false;
  const std::span<const DecodingState> states = state_lattice_->GetEdges(state.end);
  return !states.empty() && &state >= states.data() && &state < states.data() + states.size();
}

template <typename Visit>
void SegmentCache::ForEachStamp(const DecodingState& state, Visit visit) const {
  visit(state_lattice_->GetChangeStamp(state.end));
  const TokenBuilder* tokens = builder_->token_builder();
  const TokenLattice* token_lattice = tokens != nullptr ? tokens->token_lattice() : nullptr;
  const InputLattice* input_lattice = tokens != nullptr ? tokens->input_lattice() : nullptr;
  for (int v = state.start + 1; v <= state.end; ++v) {
    visit(token_lattice != nullptr ? token_lattice->GetChangeStamp(v) : lib::lattice::kNoStamp);
    visit(input_lattice != nullptr ? input_lattice->GetChangeStamp(v) : lib::lattice::kNoStamp);
  }
}

uint64_t SegmentCache::Selections() const {
  const TokenBuilder* tokens = builder_->token_builder();
  const ConfidentPathTracker* tracker = tokens != nullptr ? tokens->tracker() : nullptr;
  return tracker != nullptr ? tracker->revision() : 0;
}

int SegmentCache::FindKept(const DecodingState& state) {
  if (kept_.empty() || !IsInLattice(state)) return -1;
  for (size_t k = 0; k < kept_.size(); ++k) {
    const size_t i = (next_kept_ + k) % kept_.size();
    if (kept_marks_[i].state == &state) {
      return IsKeptCurrent(i, state) ? static_cast<int>(i) : -1;
    }
  }
  return -1;
}

// A pointer alone does not tell: the state's place may hold another state by now. But a list's
// stamp is never given twice, so an equal stamp at the end vertex means the same list, unchanged
// since the segment was built, and the same holds for the lattices that its tokens are read from.
bool SegmentCache::IsKeptCurrent(size_t index, const DecodingState& state) {
  const Mark& mark = kept_marks_[index];
  if (mark.selections != Selections()) return false;
  if (mark.count != 1 + 2 * static_cast<size_t>(std::max(state.end - state.start, 0))) {
    return false;
  }
  const uint64_t* kept = kept_stamps_.data() + mark.first;
  bool same = true;
  ForEachStamp(state, [&kept, &same](uint64_t stamp) { same = same && stamp == *kept++; });
  return same;
}

}  // namespace i18n_input::engine::hmm
