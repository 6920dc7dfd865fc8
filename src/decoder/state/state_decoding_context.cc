#include "decoder/state/state_decoding_context.h"

#include <optional>

namespace i18n_input::engine::hmm {

bool StateDecodingContext::StorePath(std::span<const int16_t> run, DecodingState* state) const {
  if (run.empty()) return false;
  const std::optional<uint32_t> offset = path_store->Append(state->end, run);
  if (!offset) return false;
  state->path_offset = *offset;
  state->path_length = static_cast<uint32_t>(run.size());
  return true;
}

float StateDecodingContext::BestScoreTo(int vertex) const {
  return from_start_recorder->GetBestScore(vertex);
}

bool StateDecodingContext::IsReachedByStates(int vertex) const {
  return state_lattice->IsConnected(0, vertex);
}

bool StateDecodingContext::AddState(const DecodingState& state, float own_score) const {
  const bool added = state_lattice->AddEdge(state);
  from_start_recorder->AddEdge(state.start, state.end, own_score);
  to_end_recorder->AddEdge(state.start, state.end, own_score);
  return added;
}

}  // namespace i18n_input::engine::hmm
