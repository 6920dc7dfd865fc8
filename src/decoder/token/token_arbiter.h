// Guides the token decoder's backward walk over the input lattice: each input edge the walk tries
// is pushed into a depth-first iterator over the main token dictionary. Edges the dictionary
// cannot continue with are refused; the walk stops at vertex 0, at a separator and after a
// special (bulk or column) edge; the iterator is handed out whenever it holds tokens.
#ifndef KEYLATTICE_DECODER_TOKEN_TOKEN_ARBITER_H_
#define KEYLATTICE_DECODER_TOKEN_TOKEN_ARBITER_H_

#include "decoder/input/input_edge.h"
#include "decoder/input/separator_manager.h"
#include "decoder/state/lattice_path_matcher.h"
#include "token/dictionary/token_dictionary_interface.h"

namespace i18n_input::engine::hmm {

class TokenArbiter : public LatticeTraverseArbiter<InputEdge, TokenDictionaryIterator*> {
 public:
  // The separators are borrowed; the dictionary may be null (every edge is then refused).
  TokenArbiter(const TokenDictionaryInterface* dictionary, const SeparatorManager& separators);

  // Replaces the iterator by one over `dictionary` (may be null).
  void SetTokenDictionary(const TokenDictionaryInterface* dictionary);

  bool GetIterator(TokenDictionaryIterator** out) override;
  bool Forward(const InputEdge& edge) override;
  void Backward() override;
  void Reset() override;

 private:
  TokenDictionaryIteratorPtr iterator_;
  const SeparatorManager& separators_;
  // The path ended at its last edge; nothing may extend it.
  bool stopped_ = false;
  // The path's first edge had no text.
  bool empty_seen_ = false;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DECODER_TOKEN_TOKEN_ARBITER_H_
