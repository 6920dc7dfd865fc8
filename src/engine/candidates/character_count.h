// The number of characters of UTF-8 text, as the candidate lists count input and words: every
// byte that does not continue a character starts one.
#ifndef KEYLATTICE_ENGINE_CANDIDATES_CHARACTER_COUNT_H_
#define KEYLATTICE_ENGINE_CANDIDATES_CHARACTER_COUNT_H_

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "base/utf8.h"

namespace i18n_input::engine::hmm {

inline int32_t CountCharacters(std::string_view text) {
  return static_cast<int32_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return !IsUTF8ContinuationByte(static_cast<uint8_t>(c));
  }));
}

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_ENGINE_CANDIDATES_CHARACTER_COUNT_H_
