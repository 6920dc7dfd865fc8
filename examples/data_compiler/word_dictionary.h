// Builds the static word dictionary of a language from its words and their keys.
//
// Every entry's payload is the quantizer index of its entry cost (how unlikely this key is for
// the word); every word's value data is the little-endian word (value cost index | language
// model id << 8), the same for all the keys of the word. A key holds at most
// `kMaxWordsPerKey` words: the cheapest stay.
#ifndef KEYLATTICE_EXAMPLES_DATA_COMPILER_WORD_DICTIONARY_H_
#define KEYLATTICE_EXAMPLES_DATA_COMPILER_WORD_DICTIONARY_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace i18n_input::engine::hmm::examples {

inline constexpr size_t kMaxWordsPerKey = 511;

struct WordEntry {
  // The token keys of the word's tokens, in the order the decoders match them.
  std::string key;
  std::string text;
  // Minus the natural log of P(key | word) and of P(word).
  double entry_cost = 0.0;
  double value_cost = 0.0;
  uint32_t language_model_id = 0;
};

struct WordDictionaryStats {
  size_t entries = 0;
  size_t keys = 0;
  size_t dropped = 0;
};

// The saved dictionary image; empty when the builder refuses the entries.
std::string BuildWordDictionary(std::vector<WordEntry> entries, uint32_t token_category,
                                WordDictionaryStats* stats);

// The key of a word of these token ids, given in the order the key lists them.
std::string TokenKeyOf(const std::vector<uint32_t>& ids);

}  // namespace i18n_input::engine::hmm::examples

#endif  // KEYLATTICE_EXAMPLES_DATA_COMPILER_WORD_DICTIONARY_H_
