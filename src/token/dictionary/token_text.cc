/*
 * Encodes a code point as a string and checks whether a text holds exactly one character.
 */
#include "token/dictionary/token_text.h"

namespace i18n_input::engine::hmm {

std::string CodePointBytes(uint32_t code_point) {
  char bytes[kMaxUTF8CharBytes];
  return std::string(bytes, EncodeUTF8Char(bytes, code_point));
}

bool SingleCharacterOf(TextSpan text, uint32_t* code_point) {
  std::string valid(text.data(), text.size());
  valid.resize(ConvertToInterchangeValid(valid.data(), static_cast<int32_t>(valid.size())));
  int characters = 0;
  ForEachCodePoint(valid, [&](uint32_t c) {
    *code_point = c;
    // Stops at the second character with the count at 2; empty text leaves it at 0.
    return ++characters <= 1;
  });
  return characters == 1;
}

}  // namespace i18n_input::engine::hmm
