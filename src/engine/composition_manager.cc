#include "engine/composition_manager.h"

#include <algorithm>
#include <functional>
#include <new>

#include "base/logging.h"
#include "engine/candidates/candidate.h"

namespace i18n_input::engine::hmm {

CompositionManager::CompositionManager(const InputLattice* input_lattice,
                                       const StateLattice* state_lattice,
                                       StateViterbiDecoder* viterbi_decoder,
                                       const StateLatticeTracker* tracker,
                                       const SegmentBuilder* segment_builder,
                                       CompositionManagerDelegate* delegate)
    : input_lattice_(input_lattice),
      state_lattice_(state_lattice),
      viterbi_decoder_(viterbi_decoder),
      tracker_(tracker),
      segment_builder_(segment_builder),
      delegate_(delegate),
      cache_(state_lattice, segment_builder) {}

void CompositionManager::Clear() {
  // The engine clears the composition when it cuts the lattices outside a decoding pass.
  cache_.Forget();
  segments_.clear();
  Notify();
}

bool CompositionManager::Reset() {
  Rebuild(/*show_empty=*/true, [this] {
    if (viterbi_decoder_ != nullptr && state_lattice_ != nullptr) {
      viterbi_decoder_->GetNBest(state_lattice_->GetLastVertex(), &paths_);
      if (!paths_.empty()) AppendStateSegments(paths_.front().states);
    }
    if (segments_.empty()) {
      path_.clear();
      CollectStatePath(&path_);
      AppendStateSegments(path_);
    }
    AppendInputStretch();
  });
  return true;
}

bool CompositionManager::SetFromState(const DecodingState& state) {
  Rebuild(/*show_empty=*/false, [this, &state] {
    if (segment_builder_ != nullptr) cache_.Append(state, &segments_);
  });
  return true;
}

bool CompositionManager::SetFromCandidate(const Candidate& candidate) {
  if (IsShowingCandidate(candidate)) return true;
  Rebuild(/*show_empty=*/true, [this, &candidate] {
    path_.clear();
    CollectStatePathWithCandidate(candidate, &path_);
    AppendStateSegments(path_);
    AppendInputStretch();
  });
  return true;
}

void CompositionManager::Rebuild(bool show_empty, const std::function<void()>& build) {
  // The old segments wait in the cache, so that the new row may show them again.
  cache_.Keep(&segments_);
  if (show_empty) Notify();
  try {
    build();
  } catch (const std::bad_alloc&) {
    segments_.clear();
    cache_.Forget();
    LOG(ERROR) << "Out of memory building the composition";
  }
  Notify();
}

Range CompositionManager::GetConvertedRange() const {
  return {0, segments_.empty() ? 0 : segments_.back().end};
}

bool CompositionManager::IsShowingCandidate(const Candidate& candidate) const {
  if (segments_.empty()) return false;
  const int32_t start = candidate.GetStartVertex();
  auto segment = std::find_if(segments_.begin(), segments_.end(),
                              [start](const Segment& s) { return s.start >= start; });
  if (segment == segments_.end() || segment->start != start) return false;
  if (!candidate.IsSequence()) return segment->source_state == candidate.GetState();
  for (const DecodingState* state : candidate.GetStates()) {
    if (segment == segments_.end() || segment->source_state != state) return false;
    ++segment;
  }
  return true;
}

bool CompositionManager::IsCandidateCompatibleWithTracked(const Candidate& candidate) const {
  const int32_t tracked_end = tracker_ != nullptr ? tracker_->GetRange().end : 0;
  if (candidate.GetStartVertex() == tracked_end) return true;
  if (tracker_ == nullptr) return false;
  if (!candidate.IsSequence()) {
    return candidate.GetState() != nullptr && tracker_->IsStateTracked(*candidate.GetState());
  }
  for (const DecodingState* state : candidate.GetStates()) {
    if (state == nullptr) return false;
    if (state->start >= tracked_end) return state->start == tracked_end;
    if (!tracker_->IsStateTracked(*state)) return false;
  }
  return true;
}

const Segment* CompositionManager::GetSegment(int index) const {
  if (index < 0 || index >= GetSegmentCount()) return nullptr;
  return &segments_[index];
}

void CompositionManager::CollectStatePath(StatePath* path) const {
  if (state_lattice_ == nullptr) return;
  const int last = state_lattice_->GetLastVertex();
  if (last == 0 || !state_lattice_->IsConnected(0, last)) return;
  const Range tracked = tracker_ != nullptr ? tracker_->GetRange() : Range{};
  int from = 0;
  if (tracked.start < tracked.end) {
    state_lattice_->FindPath(0, tracked.start, path);
    AppendTrackedStates(tracked.start, tracked.end, path);
    from = tracked.end;
  }
  state_lattice_->FindPath(from, last, path);
}

void CompositionManager::CollectStatePathWithCandidate(const Candidate& candidate,
                                                       StatePath* path) const {
  if (state_lattice_ == nullptr) return;
  const int last = state_lattice_->GetLastVertex();
  if (last == 0 || !state_lattice_->IsConnected(0, last)) return;
  const int32_t start = candidate.GetStartVertex();
  const int32_t end = candidate.GetEndVertex();
  const std::span<const DecodingState* const> states = candidate.GetStates();
  const Range tracked = tracker_ != nullptr ? tracker_->GetRange() : Range{};
  int from = end;
  if (tracked.start < tracked.end) {
    state_lattice_->FindPath(0, tracked.start, path);
    if (IsCandidateCompatibleWithTracked(candidate)) {
      AppendTrackedStates(tracked.start, start, path);
      path->insert(path->end(), states.begin(), states.end());
      if (end < tracked.end) AppendTrackedStates(end, tracked.end, path);
      from = std::max(end, tracked.end);
    } else {
      AppendTrackedStates(tracked.start, tracked.end, path);
      from = tracked.end;
    }
  } else {
    state_lattice_->FindPath(0, start, path);
    path->insert(path->end(), states.begin(), states.end());
  }
  state_lattice_->FindPath(from, last, path);
}

void CompositionManager::AppendTrackedStates(int start, int end, StatePath* path) const {
  if (tracker_ == nullptr || start >= end) return;
  StatePath tracked;
  if (tracker_->GetPaths({start, end}, &tracked)) {
    path->insert(path->end(), tracked.begin(), tracked.end());
  }
}

void CompositionManager::AppendStateSegments(const StatePath& path) {
  if (segment_builder_ == nullptr) return;
  for (const DecodingState* state : path) {
    if (state != nullptr) cache_.Append(*state, &segments_);
  }
}

void CompositionManager::AppendInputStretch() {
  if (input_lattice_ == nullptr || segment_builder_ == nullptr) return;
  const int32_t end = segments_.empty() ? 0 : segments_.back().end;
  const int32_t last = input_lattice_->GetLastVertex();
  if (end < last) cache_.Append(Range{end, last}, &segments_);
}

void CompositionManager::Notify() {
  if (delegate_ != nullptr) delegate_->OnCompositionChanged(*this);
}

}  // namespace i18n_input::engine::hmm
