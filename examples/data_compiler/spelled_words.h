// What the languages that type each word letter by letter share: a corpus split into sentences
// of dictionary words, counts and bigrams from it, and the word entries keyed by the tokens of
// the word's letters (or syllables). A word's key joins the keys that the token dictionary gives
// its tokens (`TokenDictionaryInterface::GetTokenKey`), in the order that the settings' word
// decoders read: last token first for the decoder that matches backwards from each key, first
// token first for the breadth-first decoders that grow words key by key.
#ifndef KEYLATTICE_EXAMPLES_DATA_COMPILER_SPELLED_WORDS_H_
#define KEYLATTICE_EXAMPLES_DATA_COMPILER_SPELLED_WORDS_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "examples/data_compiler/compiled_data.h"
#include "examples/data_compiler/word_dictionary.h"
#include "token/dictionary/token_dictionary_interface.h"

namespace i18n_input::engine::hmm::examples {

struct SpelledWord {
  std::string text;
  // The token keys of its letters or syllables, in reading order.
  std::vector<std::string> token_keys;
  // Minus the natural log of P(key | word).
  double entry_cost = 0.0;
};

// The order in which a word key joins the keys of its tokens.
enum class KeyOrder {
  kLastTokenFirst,
  kFirstTokenFirst,
};

struct SpelledLanguage {
  // For messages and data ids.
  std::string name;
  std::vector<SpelledWord> words;
  // Whether a character belongs to a word of the corpus.
  std::function<bool(uint32_t)> is_word_character;
  // The dictionary word that a word of the corpus stands for, if any.
  std::function<std::optional<std::string>(std::string_view)> dictionary_word;
  uint32_t token_category = 0;
  KeyOrder key_order = KeyOrder::kLastTokenFirst;
};

// The key of the token `id` in `dictionary`; empty when it has none.
std::string TokenKeyText(const TokenDictionaryInterface& dictionary, uint32_t id, int32_t language);

// The dictionary key of a word, its token keys joined in `order`.
std::string WordKey(const std::vector<std::string>& token_keys, KeyOrder order);

// Reads the corpus, counts its words and bigrams, and adds the word dictionary and the language
// model (data ids NAME_words and NAME_model) to `items`.
bool CompileSpelledWords(const SpelledLanguage& language, const std::string& corpus_path,
                         std::vector<DataItem>* items);

}  // namespace i18n_input::engine::hmm::examples

#endif  // KEYLATTICE_EXAMPLES_DATA_COMPILER_SPELLED_WORDS_H_
