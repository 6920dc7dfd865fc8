#include "decoder/state/state_decoding_context.h"

#include <optional>

namespace i18n_input::engine::hmm {

void SetWordOfState(const EntryData& entry, DecodingState* state) {
  state->id = entry.id;
  state->flags = 0;
  if (entry.single_source != 0) state->flags |= DecodingState::kSingleSource;
  if (entry.user_score != EntryData::kNoScore) state->flags |= DecodingState::kUserWord;
  if (entry.read_only != 0) state->flags |= DecodingState::kReadOnly;
  state->attribute = entry.attribute;
  state->second_attribute = entry.second_attribute;
  state->channel_score = entry.score;
}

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
