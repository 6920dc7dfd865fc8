// The sub-state decoder types that a decoder setting may list, each with the function that
// builds its decoder. Every decoder registers its own type when the library is loaded:
//
//   const bool kRegistered = RegisterSubStateDecoder(
//       proto::SubStateDecoderSetting::DICTIONARY_DECODER, &NewDictionaryStateDecoder);
#ifndef KEYLATTICE_DECODER_STATE_SUB_STATE_DECODER_REGISTRY_H_
#define KEYLATTICE_DECODER_STATE_SUB_STATE_DECODER_REGISTRY_H_

#include <memory>

#include "decoder/state/decoding_state.h"
#include "decoder/state/state_decoder_base.h"
#include "decoder/state/state_decoder_options.h"
#include "decoder/state/state_decoding_context.h"
#include "lattice/viterbi_decoder.h"
#include "proto/decoder_setting.pb.h"

namespace i18n_input::engine::hmm {

class TokenBuilder;

// What the state decoder hands a new sub-state decoder; all of it borrowed from the state
// decoder, whose context and models outlive its sub-state decoders.
struct SubStateDecoderArgs {
  const StateDecodingContext& context;
  // The engine's first generation model, for the word decoders.
  const GenerationModelInterface* generation_model;
  // The second generation model, for the auto-completion decoder.
  const GenerationModelInterface* completion_model;
  lib::viterbi::ViterbiDecoder<DecodingState>* viterbi_decoder;
  TokenBuilder* token_builder;
  const StateDecoderOptions& options;
  const proto::SubStateDecoderSetting& setting;
};

using SubStateDecoderFactory = std::unique_ptr<StateDecoderBase> (*)(const SubStateDecoderArgs&);

// Registers the factory of a decoder type. False, keeping the first factory, when the type
// already has one or lies outside the setting's types.
bool RegisterSubStateDecoder(int type, SubStateDecoderFactory factory);

// A new decoder of the setting's type; null when no decoder is registered for it.
std::unique_ptr<StateDecoderBase> CreateSubStateDecoder(const SubStateDecoderArgs& args);

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DECODER_STATE_SUB_STATE_DECODER_REGISTRY_H_
