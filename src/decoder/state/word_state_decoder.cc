/*
 * Answers questions about a state by passing its id to the generation model, and condenses a
 * word's entry into state flag bits. Without a model the string and key lookups fail, while the
 * data source index is still worked out from the id alone.
 */
#include "decoder/state/word_state_decoder.h"

namespace i18n_input::engine::hmm {

bool WordStateDecoder::GetOutputString(const DecodingState& state, std::string* out) {
  return generation_model_ != nullptr && out != nullptr &&
         generation_model_->GetValueById(state.id, out);
}

bool WordStateDecoder::GetOutputKey(const DecodingState& state, uint16_t* out) {
  return generation_model_ != nullptr && out != nullptr &&
         generation_model_->GetFingerprintById(state.id, out);
}

int WordStateDecoder::GetDataSourceIndex(const DecodingState& state) {
  return generation_model_ != nullptr ? generation_model_->GetDictionaryIndexOfId(state.id)
                                      : GenerationModelInterface::MemberOf(state.id);
}

void WordStateDecoder::SetTokenDictionary(const TokenDictionaryInterface* dictionary) {
  token_dictionary_ = dictionary;
}

uint8_t WordStateDecoder::WordFlags(const EntryData& entry) {
  uint8_t flags = 0;
  if (entry.single_source != 0) flags |= DecodingState::kSingleSource;
  // What counts is that a score is present, not its size: a value other than kNoScore sets the
  // flag.
  if (entry.user_score != EntryData::kNoScore) flags |= DecodingState::kUserWord;
  if (entry.complete != 0) flags |= DecodingState::kComplete;
  if (entry.read_only != 0) flags |= DecodingState::kReadOnly;
  return flags;
}

}  // namespace i18n_input::engine::hmm
