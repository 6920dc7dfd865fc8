// Makes `Token` records: from a token edge, from the token path of a decoding state, or from a
// bare range of the input lattice. The segment builder and the conversion candidate list call
// it. Everything it reads is borrowed and must outlive it; the engine builds it anew whenever it
// rebuilds the decoders.
#ifndef KEYLATTICE_DECODER_TOKEN_TOKEN_BUILDER_H_
#define KEYLATTICE_DECODER_TOKEN_TOKEN_BUILDER_H_

#include <cstdint>
#include <span>
#include <vector>

#include "decoder/input/input_edge.h"
#include "decoder/input/range.h"
#include "decoder/state/decoding_state.h"
#include "decoder/token/confident_path_tracker.h"
#include "decoder/token/lattice_path_iterator.h"
#include "decoder/token/token.h"
#include "decoder/token/token_edge.h"
#include "token/dictionary/token_dictionary_interface.h"

namespace i18n_input::engine::hmm {

class TokenBuilder {
 public:
  // The tracker and the token dictionary may be null.
  TokenBuilder(const InputLattice* input_lattice, const TokenLattice* token_lattice,
               const LatticePathIteratorFactory<TokenEdge, InputEdge>* token_paths,
               const LatticePathIteratorFactory<DecodingState, TokenEdge>* state_paths,
               const ConfidentPathTracker* tracker, const TokenDictionaryInterface* dictionary);
  virtual ~TokenBuilder() = default;
  TokenBuilder(const TokenBuilder&) = delete;
  TokenBuilder& operator=(const TokenBuilder&) = delete;

  // Appends one token per token edge of the state's path, from its start to its end.
  virtual void BuildStateTokens(const DecodingState& state, std::vector<Token>* tokens) const;
  // The token of a token edge, with the input edges of its path.
  virtual void BuildToken(const TokenEdge& edge, Token* token) const;
  // A token without token values over the first input path that spans the range (none when no
  // path does).
  virtual void BuildInputPathTokens(const Range& range, Token* token) const;

  // The state's last token edge starts at `vertex` and its output token's flag is clear.
  bool IsTokenStart(int32_t vertex, const DecodingState& state) const;
  // The same for the last state of a path, when `vertex` lies within it.
  bool IsTokenStartOnPath(int32_t vertex, std::span<const DecodingState* const> states) const;

  const InputLattice* input_lattice() const { return input_lattice_; }
  const TokenLattice* token_lattice() const { return token_lattice_; }
  const ConfidentPathTracker* tracker() const { return tracker_; }
  const TokenDictionaryInterface* token_dictionary() const { return token_dictionary_; }

 private:
  const InputLattice* input_lattice_;
  const TokenLattice* token_lattice_;
  const LatticePathIteratorFactory<TokenEdge, InputEdge>* token_paths_;
  const LatticePathIteratorFactory<DecodingState, TokenEdge>* state_paths_;
  const ConfidentPathTracker* tracker_;
  const TokenDictionaryInterface* token_dictionary_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DECODER_TOKEN_TOKEN_BUILDER_H_
