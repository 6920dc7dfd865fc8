// The decoding pass. From vertex v: the token decoder rebuilds the token lattice from v, the
// state decoder the state lattice from the first vertex whose tokens changed, the Viterbi search
// runs over the vertices that changed, and the composition is rebuilt from the best path. While
// decoding is suspended, or tokens only are decoded, the first vertex whose state pass is
// outstanding is recorded in `pending_state_vertex_` and the pass runs later.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "decoder/state/state_compatible_filter.h"
#include "decoder/state/state_decoder.h"
#include "decoder/state/state_lattice_tracker.h"
#include "decoder/token/token_decoder_base.h"
#include "engine/candidates/candidate_list.h"
#include "engine/composition_manager.h"
#include "engine/hmm_engine.h"
#include "lattice/lattice.h"
#include "lattice/lattice_best_path_from_start_recorder.h"
#include "lattice/lattice_best_path_to_end_recorder.h"

namespace i18n_input::engine::hmm {

using lib::lattice::kNoVertex;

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

}  // namespace i18n_input::engine::hmm
