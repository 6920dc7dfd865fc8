// The sub-state decoders: each proposes decoding states for the state lattice, vertex by vertex,
// and answers for the states it made. The state decoder runs them in the order its setting
// lists them (see StateDecoder).
#ifndef KEYLATTICE_DECODER_STATE_STATE_DECODER_BASE_H_
#define KEYLATTICE_DECODER_STATE_STATE_DECODER_BASE_H_

#include "decoder/state/decoding_state.h"

namespace i18n_input::engine::hmm {

class GenerationModelInterface;
class TokenDictionaryInterface;

class StateDecoderBase : public StateInfoProviderInterface {
 public:
  // Called once per token-lattice vertex of a pass, in increasing order, after the state
  // lattice was cut back to the pass's first vertex. Every decoder first forgets its own state
  // from `vertex` on.
  virtual void Decode(int vertex) = 0;
  // Called after a pass from `vertex`; writes the earliest vertex at which the decoder added
  // states in this step, or kNoVertex (32767) for none.
  virtual void FinishDecoding(int vertex, int* first_changed_vertex) = 0;
  // Forgets the decoder's own state from `vertex` on.
  virtual void Truncate(int vertex) = 0;
  // Binds the generation model (borrowed; may be null).
  virtual void SetGenerationModel(const GenerationModelInterface* model) = 0;
  // Binds the token dictionary (borrowed; may be null).
  virtual void SetTokenDictionary(const TokenDictionaryInterface* dictionary) = 0;

 protected:
  StateDecoderBase() = default;
  explicit StateDecoderBase(int fixed_state_type) : StateInfoProviderInterface(fixed_state_type) {}
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DECODER_STATE_STATE_DECODER_BASE_H_
