// The base of the sub-state decoders whose states are words of their generation model (the
// dictionary, T13n, breadth-first and auto-completion decoders): the model answers for every
// state they made, by the state's word id.
#ifndef KEYLATTICE_DECODER_STATE_WORD_STATE_DECODER_H_
#define KEYLATTICE_DECODER_STATE_WORD_STATE_DECODER_H_

#include <cstdint>
#include <string>

#include "decoder/state/state_decoder_base.h"
#include "decoder/state/state_decoder_options.h"
#include "decoder/state/state_decoding_context.h"
#include "model/generation/entry_data.h"
#include "model/generation/generation_model_interface.h"

namespace i18n_input::engine::hmm {

// A bit of an entry's flag byte: the word stands only where it was typed as it is, never on a
// path that holds a correction edge nor as the completion of a prefix.
inline constexpr uint32_t kExactInputEntryFlag = 0x01;

class WordStateDecoder : public StateDecoderBase {
 public:
  // The model's word of the state's id.
  bool GetOutputString(const DecodingState& state, std::string* out) override;
  // The model's fingerprint of that word.
  bool GetOutputKey(const DecodingState& state, uint16_t* out) override;
  // The member dictionary the word came from.
  int GetDataSourceIndex(const DecodingState& state) override;
  // Kept; the word decoders do not consult it.
  void SetTokenDictionary(const TokenDictionaryInterface* dictionary) override;

  // The flags of a state that a word's merged record gives: single source, user word, complete
  // and read-only.
  static uint8_t WordFlags(const EntryData& entry);

 protected:
  // The context's members are borrowed and must outlive the decoder. A decoder whose states are
  // all of one type names it (see StateInfoProviderInterface::fixed_state_type).
  WordStateDecoder(const StateDecodingContext& context, const StateDecoderOptions& options,
                   int fixed_state_type = kVaryingStateType)
      : StateDecoderBase(fixed_state_type), context_(context), options_(options) {}

  const StateDecodingContext context_;
  const StateDecoderOptions options_;
  // Set by each decoder's SetGenerationModel (the auto-completion decoder binds its completion
  // model once); borrowed, may be null.
  const GenerationModelInterface* generation_model_ = nullptr;
  const TokenDictionaryInterface* token_dictionary_ = nullptr;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DECODER_STATE_WORD_STATE_DECODER_H_
