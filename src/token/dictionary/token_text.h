// Character-level helpers of the token dictionaries: code points of token texts and their stored
// UTF-8 form.
#ifndef KEYLATTICE_TOKEN_DICTIONARY_TOKEN_TEXT_H_
#define KEYLATTICE_TOKEN_DICTIONARY_TOKEN_TEXT_H_

#include <algorithm>
#include <cstdint>
#include <string>

#include "base/text_span.h"
#include "base/utf8.h"

namespace i18n_input::engine::hmm {

// The UTF-8 form of a code point as it is stored, without the checks that text shown to a user
// gets.
std::string CodePointBytes(uint32_t code_point);

// Calls `visit` (code point -> bool) for each character of the UTF-8 text, a malformed byte
// being U+FFFD. False when `visit` says so or a character is cut off by the end of the text.
template <typename Visit>
bool ForEachCodePoint(TextSpan text, Visit visit) {
  const char* p = text.data();
  int64_t left = static_cast<int64_t>(text.size());
  while (left > 0) {
    uint32_t code_point;
    const int32_t used = DecodeUTF8CharN(
        p, static_cast<int32_t>(std::min<int64_t>(left, kMaxUTF8CharBytes)), &code_point);
    if (used <= 0 || !visit(code_point)) return false;
    p += used;
    left -= used;
  }
  return true;
}

// The code point of a text that is exactly one character once made interchange-valid; false for
// none or several.
bool SingleCharacterOf(TextSpan text, uint32_t* code_point);

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOKEN_DICTIONARY_TOKEN_TEXT_H_
