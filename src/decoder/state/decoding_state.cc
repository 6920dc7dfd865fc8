/*
 * Passes questions about a state to the decoder that made it, and answers false, or -1 for the
 * data source, when the state has no provider.
 */
#include "decoder/state/decoding_state.h"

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

}  // namespace i18n_input::engine::hmm
