/*
 * Stores token paths, inserts states and reports scores through borrowed pointers, which is why
 * const methods can change the lattice, the path store and the recorders. Scores feed back into
 * decoding: `BestScoreTo` reads the recorder that `Report` fills, so states ending at a vertex
 * must be reported before a word starting there is scored.
 */
#include "decoder/state/state_decoding_context.h"

#include <algorithm>
#include <optional>

namespace i18n_input::engine::hmm {

// `state->end` must be set before the call and stay the same afterwards, because `PathOf` looks
// the run up in that vertex's row.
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

int StateDecodingContext::HardBoundaryBefore(int vertex) const {
  if (separators == nullptr) return 0;
  // Signed arithmetic makes an empty separator list give -1, so the loop does not run. For vertex
  // 6 and 4 separator values the search starts at 3.
  const int64_t last = std::min<int64_t>(vertex - 1, static_cast<int64_t>(separators->size()) - 1);
  for (int64_t u = last; u >= 1; --u) {
    if (separators->IsHardBoundary(u)) return static_cast<int>(u);
  }
  return 0;
}

LatticePathIterator<TokenEdge> StateDecodingContext::PathOf(const DecodingState& state) const {
  return LatticePathIterator<TokenEdge>(
      state.end, path_store->GetPath(state.end, state.path_offset, state.path_length),
      token_lattice);
}

bool StateDecodingContext::AddState(const DecodingState& state, float own_score) const {
  const bool added = state_lattice->AddEdge(state);
  Report(state.start, state.end, own_score);
  return added;
}

void StateDecodingContext::Report(int start, int end, float own_score) const {
  from_start_recorder->AddEdge(start, end, own_score);
  to_end_recorder->AddEdge(start, end, own_score);
}

bool StateDecodingContext::MayMergeReports(int end) const {
  // An end of 3 has the possible starts 0, 1 and 2, so a limit of 4 passes and a limit of 3 does
  // not.
  return end >= 0 && to_end_recorder->lattice().edge_limit() > static_cast<uint32_t>(end);
}

}  // namespace i18n_input::engine::hmm
