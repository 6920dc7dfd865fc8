#include "decoder/state/decoding_state.h"

#include "lattice/scored_edge_comparator.h"

namespace i18n_input::engine::hmm {

bool DecodingState::GetOutputString(std::string* out) const {
  return provider != nullptr && out != nullptr && provider->GetOutputString(*this, out);
}

bool DecodingState::GetOutputKey(uint16_t* out) const {
  return provider != nullptr && out != nullptr && provider->GetOutputKey(*this, out);
}

int DecodingState::GetDataSourceIndex() const {
  return provider != nullptr ? provider->GetDataSourceIndex(*this) : -1;
}

int DecodingState::GetStateType() const {
  return provider != nullptr ? provider->GetStateType(*this) : 0;
}

bool RanksAbove(const DecodingState& a, const DecodingState& b) {
  const bool a_confident = a.IsConfident();
  const bool b_confident = b.IsConfident();
  if (a_confident != b_confident) return a_confident;
  return ScoreRanksAbove(a.score, b.score);
}

}  // namespace i18n_input::engine::hmm
