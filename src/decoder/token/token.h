// `Token`: the engine's outward record of one token of the composition or of a candidate: its
// token values, its vertex range, the input edges (input units) it covers, and whether it
// repeats a selection and was typed with confidence. Tokens point into the input lattice and
// stay valid until it changes; copies share the input edges.
#ifndef KEYLATTICE_DECODER_TOKEN_TOKEN_H_
#define KEYLATTICE_DECODER_TOKEN_TOKEN_H_

#include <cstdint>
#include <string>
#include <vector>

#include "decoder/input/input_edge.h"
#include "decoder/input/range.h"
#include "token/token_value.h"

namespace i18n_input::engine::hmm {

class TokenBuilder;

struct Token {
  Token() = default;
  // The token of the first input path that spans the range (see
  // `TokenBuilder::BuildInputPathTokens`).
  Token(const TokenBuilder& builder, const Range& range);

  // The texts of the input units in order, or their confident texts; a null unit adds nothing.
  std::string GetInputString(bool confident) const;
  // The input type of the first input unit; 0 without one.
  uint32_t GetInputType() const;

  // From the token's start to its end; an entry may be null.
  std::vector<const InputEdge*> input_units;
  int32_t start = 0;
  int32_t end = 0;
  // Built from a token edge: the token values mean something.
  bool has_token = false;
  // The token edge repeats a recorded selection.
  bool selected = false;
  TokenValue output;
  TokenValue source;
  bool confident = true;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DECODER_TOKEN_TOKEN_H_
