// Writes Korean token dictionary images: a trie keyed by keystroke strings, each key holding its
// token id, the token key id table, then category, language and flag.
#ifndef KEYLATTICE_TOOLS_TOKEN_KOREAN_TOKEN_DICTIONARY_WRITER_H_
#define KEYLATTICE_TOOLS_TOKEN_KOREAN_TOKEN_DICTIONARY_WRITER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "token/dictionary/token_dictionary_interface.h"

namespace i18n_input::engine::hmm {

struct KoreanTokenEntry {
  // The keystrokes in reading order, UTF-8.
  std::string keystrokes;
  uint32_t id = 0;
};

// The image; each entry's keystrokes are stored reversed (by character) when `reversed`. Empty
// when two entries have the same keystrokes.
std::string KoreanTokenDictionaryImage(const std::vector<KoreanTokenEntry>& entries,
                                       uint32_t category, uint32_t language, bool reversed);

// A KoreanTokenDictionary loaded from that image, for fixtures; null when the image is empty or
// doesn't load.
std::unique_ptr<TokenDictionaryInterface> LoadedKoreanTokenDictionary(
    const std::vector<KoreanTokenEntry>& entries, uint32_t category, uint32_t language,
    bool reversed);

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOOLS_TOKEN_KOREAN_TOKEN_DICTIONARY_WRITER_H_
