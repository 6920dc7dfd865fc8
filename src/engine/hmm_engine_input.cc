// How the engine takes input, cuts it back, decodes it and applies the user's selections.
//
// A decoding pass from vertex v: the token decoder rebuilds the token lattice from v, the state
// decoder the state lattice from the first vertex whose tokens changed, the Viterbi search runs
// over the vertices that changed, and the composition is rebuilt from the best path. While
// decoding is suspended, or tokens only are decoded, the first vertex whose state pass is
// outstanding is recorded in `pending_state_vertex_` and the pass runs later.
#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "base/logging.h"
#include "decoder/input/input_decoder.h"
#include "decoder/input/separator_manager.h"
#include "decoder/state/state_compatible_filter.h"
#include "decoder/state/state_decoder.h"
#include "decoder/state/state_lattice_tracker.h"
#include "decoder/token/confident_path_tracker.h"
#include "decoder/token/token.h"
#include "decoder/token/token_decoder_base.h"
#include "engine/candidates/candidate.h"
#include "engine/candidates/candidate_list.h"
#include "engine/candidates/prediction_candidate_list.h"
#include "engine/candidates/token_candidate_list.h"
#include "engine/composition_manager.h"
#include "engine/hmm_engine.h"
#include "engine/segment.h"
#include "lattice/lattice.h"
#include "lattice/lattice_best_path_from_start_recorder.h"
#include "lattice/lattice_best_path_to_end_recorder.h"

namespace i18n_input::engine::hmm {
namespace {

using lib::lattice::kNoVertex;

bool IsSequenceCandidate(const Candidate& candidate) {
  return candidate.type() == kSequenceCandidateType ||
         candidate.type() == kCompletionSequenceCandidateType;
}

}  // namespace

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

void HmmEngine::RecordPendingStateVertex(int32_t vertex) {
  pending_state_vertex_ = std::min(pending_state_vertex_, vertex);
}

void HmmEngine::RunPendingStatePass() {
  if (pending_state_vertex_ > GetLastVertex()) return;
  // While decoding is suspended the token pass was left out too; a state pass alone would mark
  // the held-back input as decoded without its tokens.
  if (suspended_) {
    DecodeFrom(pending_state_vertex_);
    if (pending_state_vertex_ > GetLastVertex()) return;
  }
  DecodeStatesFrom(pending_state_vertex_);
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

// ---------------------------------------------------------------------------------------------
// The decoding pass

void HmmEngine::DecodeIfNotSuspended(int32_t vertex) {
  if (!suspended_) DecodeFrom(vertex);
}

void HmmEngine::DecodeFrom(int32_t vertex) {
  token_recorder_->Truncate(vertex);
  const int32_t first_changed = token_decoder_->DecodeFrom(vertex);
  if (decoder_setting_.token_decoding_only()) {
    // The state pass left out must also cover tokens that changed before `vertex`.
    RecordPendingStateVertex(first_changed);
    return;
  }
  DecodeStatesFrom(first_changed);
}

void HmmEngine::DecodeStatesFrom(int32_t vertex) {
  // The state decoder drops the states that end at `vertex` or later: whatever points at them
  // goes first.
  if (vertex <= GetLastStateVertex()) {
    candidate_list_->Clear();
    state_tracker_->Truncate(vertex);
    state_filter_->Reset();
  }
  viterbi_decoder_->Truncate(vertex);
  from_start_recorder_->Truncate(vertex);
  state_recorder_->Truncate(vertex);
  state_decoder_->DecodeFrom(vertex);
  UpdateCompositions(vertex);
  int first_changed = kNoVertex;
  state_decoder_->FinishDecoding(vertex, &first_changed);
  if (first_changed != kNoVertex) UpdateCompositions(first_changed);
}

void HmmEngine::RedecodeAfterTokenSelection(int32_t vertex) {
  if (decoder_setting_.least_initial_filtering()) {
    RecordPendingStateVertex(vertex);
    DecodeIfNotSuspended(vertex);
  } else {
    DecodeStatesFrom(vertex);
  }
}

void HmmEngine::UpdateCompositions(int32_t vertex) {
  const int32_t last_state = GetLastStateVertex();
  if (decoder_setting_.viterbi_nodes_per_vertex() > 0) {
    const int32_t from = std::max(std::min(vertex, viterbi_start_vertex_), 1);
    RunViterbi(from, last_state);
    viterbi_start_vertex_ = last_state + 1;
  }
  UpdateCompositionFromBestState(last_state);
  pending_state_vertex_ = GetLastVertex() + 1;
}

void HmmEngine::RunViterbi(int32_t from, int32_t to) {
  const int32_t last_state = GetLastStateVertex();
  if (to < from || from > last_state) return;
  viterbi_decoder_->Truncate(from);
  const int32_t converted_end = state_tracker_->GetRange().end;
  std::vector<const DecodingState*> tracked;
  for (int32_t v = from; v <= converted_end; ++v) {
    tracked.clear();
    state_tracker_->GetStatesAt(v, &tracked);
    for (const DecodingState* state : tracked) {
      if (state->feeds_viterbi()) viterbi_decoder_->Decode(state->start, state->end, state);
    }
  }
  const StateLattice& states = state_decoder_->state_lattice();
  const int32_t limit = decoder_setting_.max_viterbi_states_per_vertex();
  const bool admit_compatible = decoder_setting_.admit_states_before_range();
  for (int32_t v = std::max(converted_end + 1, from); v <= to; ++v) {
    int32_t fed = 0;
    for (const DecodingState& state : states.GetEdges(v)) {
      if (fed >= limit) break;
      if (!state.feeds_viterbi()) continue;
      if (state.start >= converted_end ||
          (admit_compatible && state_filter_->IsCompatible(state))) {
        viterbi_decoder_->Decode(state.start, state.end, &state);
        ++fed;
      }
    }
  }
  viterbi_decoder_->FinalizeNodeTables(to);
}

bool HmmEngine::UpdateCompositionFromBestState(int32_t vertex) {
  if (decoder_setting_.composition_from_best_state()) {
    const int32_t index = FindConfidentStateIndex(vertex);
    if (index >= 0) {
      return composition_manager_->SetFromState(
          *state_decoder_->state_lattice().GetEdge(vertex, index));
    }
  }
  return composition_manager_->Reset();
}

int32_t HmmEngine::FindConfidentStateIndex(int32_t vertex) {
  const StateLattice& states = state_decoder_->state_lattice();
  if (vertex < 0 || vertex >= states.vertex_count()) return -1;
  const std::span<const DecodingState> at_vertex = states.GetEdges(vertex);
  for (size_t i = 0; i < at_vertex.size(); ++i) {
    if (at_vertex[i].GetStateType() != kConfidentStateType) continue;
    // Only the first confident state is tried.
    return state_filter_->IsCompatible(at_vertex[i]) ? static_cast<int32_t>(i) : -1;
  }
  return -1;
}

// ---------------------------------------------------------------------------------------------
// Selections

bool HmmEngine::SelectRange(Range range) {
  if (!initialized_) return false;
  return Guarded("selecting a range", false, [&] {
    RunPendingStatePass();
    range = ResolveRange(range, GetLastStateVertex());
    if (!IsValidRange(range) || range.end != GetLastStateVertex()) return false;
    int first = 0;
    if (!state_tracker_->SelectRange(range, &first)) return false;
    UpdateCompositions(first);
    return true;
  });
}

bool HmmEngine::SelectCandidate(int32_t index) {
  if (!initialized_ || !IsCandidateIndexValid(index)) return false;
  return Guarded("selecting a candidate", false, [&] {
    // Held-back work replaces the candidates it reaches.
    RunPendingStatePass();
    if (!IsCandidateIndexValid(index)) return false;
    const Candidate& candidate = candidate_list_->GetCandidate(index);
    int vertex = 0;
    const bool tracked =
        IsSequenceCandidate(candidate)
            ? candidate.GetTokenSequences() != nullptr &&
                  state_tracker_->AddPaths(candidate.GetTokenSequences()->sequences(), &vertex)
            : candidate.GetState() != nullptr &&
                  state_tracker_->AddState(*candidate.GetState(), &vertex);
    if (!tracked) return false;
    candidate_list_->Clear();
    UpdateCompositions(vertex);
    return true;
  });
}

bool HmmEngine::DeleteCandidate(int32_t index) {
  if (!initialized_ || !IsCandidateIndexValid(index)) return false;
  return Guarded("deleting a candidate", false, [&] {
    RunPendingStatePass();
    if (!IsCandidateIndexValid(index)) return false;
    const int32_t start = candidate_list_->GetCandidate(index).GetStartVertex();
    candidate_list_->Clear();
    DecodeStatesFrom(start + 1);
    return true;
  });
}

bool HmmEngine::HighlightCandidate(int32_t index) {
  if (!initialized_ || !IsCandidateIndexValid(index)) return false;
  if (index == candidate_list_->GetHighlightedIndex()) return true;
  return Guarded("highlighting a candidate", false, [&] {
    candidate_list_->SetHighlightedIndex(index);
    if (decoder_setting_.composition_source() == proto::DecoderSetting::FOLLOW_FIRST_CANDIDATE) {
      return true;
    }
    const Candidate& candidate = candidate_list_->GetCandidate(index);
    if (PreviewCandidatePath(candidate)) {
      composition_manager_->Reset();
    } else {
      composition_manager_->SetFromCandidate(candidate);
    }
    return true;
  });
}

bool HmmEngine::PreviewCandidatePath(const Candidate& candidate) {
  if (decoder_setting_.viterbi_nodes_per_vertex() <= 0 || IsSequenceCandidate(candidate) ||
      candidate.GetState() == nullptr) {
    return false;
  }
  const int32_t start = candidate.GetStartVertex();
  const int32_t end = candidate.GetEndVertex();
  int tracked_end = 0;
  if (start != state_tracker_->GetRange().end ||
      !state_tracker_->AddState(*candidate.GetState(), &tracked_end)) {
    return false;
  }
  viterbi_start_vertex_ = std::min(viterbi_start_vertex_, end);
  const int32_t last_state = GetLastStateVertex();
  RunViterbi(end, last_state);
  state_tracker_->Truncate(start + 1);
  return viterbi_decoder_->HasPathAt(last_state);
}

bool HmmEngine::FillCandidateList(Range range) {
  if (!initialized_) return false;
  return Guarded("filling the candidate list", false, [&] {
    candidate_list_->Clear();
    RunPendingStatePass();
    range = ResolveRange(range, GetLastVertex());
    const int32_t last_state = GetLastStateVertex();
    if (!decoder_setting_.clamp_candidate_range() && range.end > last_state) return false;
    range.end = std::min(range.end, last_state);
    if (!IsValidRange(range) || range.start == range.end ||
        state_decoder_->state_lattice().GetEdgeCount(range.end) == 0 ||
        range.start != state_tracker_->GetRange().end) {
      return false;
    }
    if (decoder_setting_.viterbi_nodes_per_vertex() != 0) {
      UpdateCompositions(viterbi_start_vertex_);
      viterbi_decoder_->FinalizeNodeTables(range.end);
    }
    if (!candidate_list_->Fill(range)) return false;
    const int32_t shown =
        decoder_setting_.composition_source() == proto::DecoderSetting::FOLLOW_FIRST_CANDIDATE
            ? 0
            : candidate_list_->GetHighlightedIndex();
    if (!IsCandidateIndexValid(shown)) return true;
    const Candidate candidate = candidate_list_->GetCandidate(shown);
    if (candidate.GetEndVertex() < range.end && PreviewCandidatePath(candidate)) {
      composition_manager_->Reset();
    } else {
      composition_manager_->SetFromCandidate(candidate);
    }
    return true;
  });
}

bool HmmEngine::FillPredictionCandidateList() {
  if (!initialized_) return false;
  return Guarded("filling the prediction list", false, [&] {
    RunPendingStatePass();
    return prediction_list_->Fill();
  });
}

bool HmmEngine::SelectTokenCandidate(int32_t index) {
  if (!initialized_ || index < 0 || index >= token_candidate_list_->GetCount()) return false;
  return Guarded("selecting a token candidate", false, [&] {
    RunPendingStatePass();
    Range range;
    std::vector<const TokenValue*> sources;
    if (!token_candidate_list_->GetEntry(index, &range, &sources)) return false;
    bool accepted = false;
    for (const TokenValue* source : sources) {
      if (confident_path_tracker_->SelectTokens(range, *source)) accepted = true;
    }
    if (!accepted) return false;
    RedecodeAfterTokenSelection(range.end);
    return true;
  });
}

int32_t HmmEngine::SelectTokens(std::span<const Token* const> tokens) {
  if (!initialized_ || tokens.empty()) return 0;
  return Guarded("selecting tokens", 0, [&] {
    // The handles go stale once decoding runs again: what is offered is read first.
    struct Offer {
      Range range;
      TokenValue source;
      bool selected = false;
    };
    std::vector<Offer> offers;
    for (const Token* token : tokens) {
      if (token == nullptr) break;
      offers.push_back({Range{token->start, token->end}, token->source, token->selected});
    }
    if (offers.empty()) return 0;
    RunPendingStatePass();
    int32_t count = 0;
    for (const Offer& offer : offers) {
      if (!offer.selected && !confident_path_tracker_->SelectTokens(offer.range, offer.source)) {
        break;
      }
      ++count;
    }
    if (count > 0) RedecodeAfterTokenSelection(offers.front().range.end);
    return count;
  });
}

bool HmmEngine::UnselectTokens(Range range) {
  if (!initialized_) return false;
  return Guarded("unselecting tokens", false, [&] {
    RunPendingStatePass();
    range = ResolveRange(range, GetLastTokenVertex());
    if (!IsValidRange(range)) return false;
    if (range.start == range.end) return true;
    int32_t vertex = 0;
    if (!confident_path_tracker_->UnselectRange(range, &vertex)) return false;
    RedecodeAfterTokenSelection(vertex);
    return true;
  });
}

bool HmmEngine::UnconvertSegments(Range range) {
  if (!initialized_) return false;
  return Guarded("unconverting segments", false, [&] {
    RunPendingStatePass();
    range = ResolveRange(range, GetLastStateVertex());
    if (!IsValidRange(range)) return false;
    if (range.start == range.end) return true;
    int vertex = 0;
    if (!state_tracker_->Unconvert(range, &vertex)) return false;
    UpdateCompositions(vertex);
    return true;
  });
}

}  // namespace i18n_input::engine::hmm
