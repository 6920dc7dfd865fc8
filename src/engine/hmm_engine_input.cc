// How the engine takes input and cuts it back. Each change re-decodes from the first vertex it
// touched (hmm_engine_decoding.cc) unless decoding is suspended.
#include <algorithm>
#include <cstdint>
#include <new>

#include "base/logging.h"
#include "decoder/input/input_decoder.h"
#include "decoder/input/separator_manager.h"
#include "decoder/state/state_compatible_filter.h"
#include "decoder/state/state_decoder.h"
#include "decoder/state/state_lattice_tracker.h"
#include "decoder/token/confident_path_tracker.h"
#include "decoder/token/token_decoder_base.h"
#include "engine/candidates/candidate_list.h"
#include "engine/candidates/prediction_candidate_list.h"
#include "engine/candidates/token_candidate_list.h"
#include "engine/composition_manager.h"
#include "engine/hmm_engine.h"
#include "lattice/lattice.h"
#include "lattice/lattice_best_path_from_start_recorder.h"
#include "lattice/lattice_best_path_to_end_recorder.h"

namespace i18n_input::engine::hmm {

using lib::lattice::kNoVertex;

// ---------------------------------------------------------------------------------------------
// Vertices and ranges

int32_t HmmEngine::GetLastVertex() const { return input_decoder_->lattice().GetLastVertex(); }

int32_t HmmEngine::GetLastStateVertex() const {
  return state_decoder_->state_lattice().GetLastVertex();
}

int32_t HmmEngine::GetLastTokenVertex() const {
  return token_decoder_->token_lattice().GetLastVertex();
}

bool HmmEngine::IsValidVertex(int32_t vertex) const {
  return vertex >= 0 && vertex <= GetLastVertex();
}

bool HmmEngine::IsValidRange(const Range& range) const {
  return IsValidVertex(range.start) && IsValidVertex(range.end) && range.start <= range.end;
}

Range HmmEngine::ResolveRange(Range range, int32_t default_vertex) {
  if (range.start == kDefaultVertex) range.start = default_vertex;
  if (range.end == kDefaultVertex) range.end = default_vertex;
  return range;
}

int32_t HmmEngine::ResolvePosition(int32_t position) const {
  return position == kDefaultVertex ? GetLastVertex() : position;
}

bool HmmEngine::AtMaximumVertex() const {
  return GetLastVertex() >= decoder_setting_.max_input_vertices();
}

void HmmEngine::RecoverFromOutOfMemory(const char* what) {
  LOG(ERROR) << "Out of memory " << what << "; the input is dropped";
  try {
    ResetToVertex(0);
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory dropping the input";
  }
}

bool HmmEngine::IsCandidateIndexValid(int32_t index) const {
  return index >= 0 && index < candidate_list_->GetCandidateCount();
}

// ---------------------------------------------------------------------------------------------
// Cutting back and bulk bookkeeping

void HmmEngine::ResetToVertex(int32_t vertex) {
  vertex = std::clamp(vertex, 0, kNoVertex);
  pending_bulk_start_ = -1;
  prediction_list_->Clear();
  composition_manager_->Clear();
  // Both lists point into the lattices cut below.
  candidate_list_->Clear();
  token_candidate_list_->Clear();
  input_decoder_->Truncate(vertex);
  separators_->Shorten(std::max(vertex, 1));
  token_recorder_->Truncate(vertex);
  token_decoder_->Truncate(vertex);
  state_decoder_->Truncate(vertex);
  from_start_recorder_->Truncate(vertex);
  state_recorder_->Truncate(vertex);
  viterbi_decoder_->Truncate(vertex);
  state_filter_->Reset();
  state_tracker_->Truncate(vertex);
  confident_path_tracker_->Truncate(vertex);
  pending_state_vertex_ = std::min(pending_state_vertex_, vertex);
  viterbi_start_vertex_ = std::min(viterbi_start_vertex_, pending_state_vertex_);
}

void HmmEngine::FlushPendingBulkRange() {
  const int32_t last = GetLastVertex();
  if (pending_bulk_start_ == -1 || pending_bulk_start_ >= last) return;
  input_decoder_->ResetBulkInput();
  PruneBulkRange(Range{pending_bulk_start_, last});
  pending_bulk_start_ = -1;
}

void HmmEngine::PruneBulkRange(const Range& range) {
  if (!state_decoder_->PruneRange(range)) return;
  // Pruning drops the states of dead vertices: nothing may keep pointing at them.
  candidate_list_->Clear();
  composition_manager_->Clear();
  state_filter_->Reset();
  if (token_decoder_->PruneRange(range)) input_decoder_->PruneRange(range);
}

// ---------------------------------------------------------------------------------------------
// Input

int32_t HmmEngine::Append(std::span<const ScoredInput> inputs, int32_t input_type) {
  if (!initialized_ || AtMaximumVertex() || inputs.empty()) return -1;
  return Guarded("appending input", -1, [&] {
    FlushPendingBulkRange();
    const int32_t vertex =
        static_cast<int16_t>(input_decoder_->Append(inputs, static_cast<uint32_t>(input_type)));
    RecordPendingStateVertex(vertex);
    DecodeIfNotSuspended(vertex);
    return vertex;
  });
}

Range HmmEngine::BulkInput(std::span<const SourceTokenSequence> sequences, Range range) {
  if (!initialized_ || AtMaximumVertex() || sequences.empty()) return kFailedRange;
  return Guarded("adding bulk input", kFailedRange, [&] {
    range = ResolveRange(range, GetLastVertex());
    if (pending_bulk_start_ != range.start) FlushPendingBulkRange();
    int32_t first_changed = 0;
    // A replaced bulk input rewrites input edges that candidates may hold.
    const int32_t last_state = GetLastStateVertex();
    if (!input_decoder_->BulkInput(sequences, &range, &first_changed)) return kFailedRange;
    if (first_changed <= last_state) candidate_list_->Clear();
    RecordPendingStateVertex(first_changed);
    DecodeIfNotSuspended(first_changed);
    pending_bulk_start_ = range.start;
    return range;
  });
}

int32_t HmmEngine::AddInputEdge(int32_t start, int32_t end, const ScoredInput& input,
                                int32_t input_type) {
  if (!initialized_) return -1;
  // The lattices and the Viterbi tables end at the maximum vertex.
  if (end > decoder_setting_.max_input_vertices()) return -1;
  return Guarded("adding an input edge", -1, [&] {
    const int32_t last_state = GetLastStateVertex();
    const int32_t vertex =
        input_decoder_->AddInputEdge(start, end, input, static_cast<uint32_t>(input_type));
    if (vertex == -1) return -1;
    // The edges ending at `end` may have moved.
    if (end <= last_state) candidate_list_->Clear();
    FlushPendingBulkRange();
    RecordPendingStateVertex(vertex);
    DecodeIfNotSuspended(vertex);
    return vertex;
  });
}

bool HmmEngine::SetSeparator(int32_t position, int32_t value) {
  if (!initialized_) return false;
  position = ResolvePosition(position);
  if (!IsValidVertex(position)) return false;
  const auto stored = static_cast<int8_t>(value);
  if (separators_->Get(position) == stored) return true;
  return Guarded("setting a separator", false, [&] {
    FlushPendingBulkRange();
    if (!separators_->Set(position, stored)) return false;
    RecordPendingStateVertex(position + 1);
    DecodeIfNotSuspended(position + 1);
    return true;
  });
}

bool HmmEngine::AddSeparator(int32_t position) {
  return SetSeparator(position, SeparatorManager::kSeparator);
}

bool HmmEngine::RemoveSeparator(int32_t position) {
  return SetSeparator(position, SeparatorManager::kNoSeparator);
}

bool HmmEngine::HasSeparator(int32_t position) {
  position = ResolvePosition(position);
  return IsValidVertex(position) && separators_->Get(position) == SeparatorManager::kSeparator;
}

int32_t HmmEngine::GetSeparator(int32_t position) {
  return separators_->Get(ResolvePosition(position));
}

bool HmmEngine::Delete(Range range) {
  if (!initialized_) return false;
  range = ResolveRange(range, GetLastVertex());
  if (!IsValidRange(range) || range.end != GetLastVertex()) return false;
  return Guarded("deleting input", false, [&] {
    ResetToVertex(range.start + 1);
    const StateLattice& states = state_decoder_->state_lattice();
    if (GetLastStateVertex() >= range.start && states.GetEdgeCount(range.start) == 0 &&
        !decoder_setting_.predict_without_separator()) {
      // While suspended, the pass waits with whatever else is held back, which may begin earlier.
      if (suspended_) {
        RecordPendingStateVertex(range.start);
      } else {
        DecodeStatesFrom(range.start);
      }
    }
    FlushPendingBulkRange();
    if (!decoder_setting_.token_decoding_only()) {
      UpdateCompositionFromBestState(GetLastStateVertex());
    }
    return true;
  });
}

void HmmEngine::SuspendDecoding() { suspended_ = true; }

void HmmEngine::ResumeDecoding() {
  suspended_ = false;
  if (!initialized_) return;
  Guarded("resuming decoding", false, [&] {
    DecodeFrom(pending_state_vertex_);
    return true;
  });
}

}  // namespace i18n_input::engine::hmm
