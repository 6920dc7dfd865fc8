// The keystrokes of precomposed Hangul syllables on a two-set keyboard, spelled in Hangul
// Compatibility Jamo: a syllable is its initial consonant, its medial vowel and its final
// consonants, each one or two keys, taken arithmetically from its code point. Compound vowels and
// finals are two keys; the doubled consonants stay one.
#ifndef KEYLATTICE_TOKEN_DICTIONARY_HANGUL_KEYSTROKES_H_
#define KEYLATTICE_TOKEN_DICTIONARY_HANGUL_KEYSTROKES_H_

#include <string>

#include "base/text_span.h"

namespace i18n_input::engine::hmm {

// Appends the UTF-8 keystrokes of the text's syllables to `keystrokes`. False when a character
// is not a precomposed syllable (U+AC00 to U+D7A3); then what was appended is unspecified. An
// empty text gives an empty string.
bool AppendHangulKeystrokes(TextSpan text, std::string* keystrokes);

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOKEN_DICTIONARY_HANGUL_KEYSTROKES_H_
