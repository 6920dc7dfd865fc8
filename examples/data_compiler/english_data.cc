// The English data: one token per letter (and the apostrophe), typed in either case; the words
// of a word list keyed by their letters; counts and bigrams from a corpus of quotations.
#include <iostream>
#include <map>
#include <memory>
#include <unordered_set>

#include "examples/data_compiler/languages.h"
#include "examples/data_compiler/spelled_words.h"
#include "proto/token_expander_metadata.pb.h"
#include "token/dictionary/direct_token_dictionary_builder.h"
#include "token/token_value.h"
#include "tools/data/typed_item_writer.h"
#include "tools/token/token_expander_writer.h"

namespace i18n_input::engine::hmm::examples {
namespace {

constexpr char kApostrophe = '\'';
// The entry cost of a word spelled with capitals.
constexpr double kCapitalsCost = 1.5;

bool IsLetter(uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

uint32_t Lower(uint32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// Letters with an apostrophe inside, at most one.
bool IsListedWord(std::string_view word) {
  if (word.empty() || !IsLetter(static_cast<uint8_t>(word.front()))) return false;
  size_t apostrophes = 0;
  for (const char c : word) {
    if (c == kApostrophe) {
      ++apostrophes;
    } else if (!IsLetter(static_cast<uint8_t>(c))) {
      return false;
    }
  }
  return apostrophes <= 1;
}

// The token id that the letter tokens get as pushed source tokens.
uint32_t LetterTokenId(uint32_t c) { return Lower(c) | kPushedSourceTokenBit; }

std::unique_ptr<TokenDictionaryInterface> LetterTokens() {
  std::vector<TokenDictionaryBuilderInterface::Entry> entries;
  std::string letters = "abcdefghijklmnopqrstuvwxyz";
  letters += kApostrophe;
  for (const char c : letters) {
    TokenDictionaryBuilderInterface::Entry& entry = entries.emplace_back();
    entry.text = std::string(1, c);
    entry.index = static_cast<uint8_t>(c);
    entry.attributes = {kPushedSourceTokenBit >> kTokenAttributeShift};
  }
  TokenDictionaryBuilderInterface::Options options;
  options.case_sensitive = false;
  options.language = kLatinLanguageId;
  options.uses_reversed_token = false;
  return DirectTokenDictionaryBuilder().Build(options, &entries);
}

// The reverse conversion of each letter, as a character of a committed word, into the letter
// token that types it, in either case: the key generator keys learned words with it.
std::string ReverseConversionExpander() {
  proto::TokenExpanderMetaData metadata;
  metadata.set_type(proto::TokenExpanderMetaData::REVERSE_CONVERSION_EXPANDER);
  metadata.set_category(kAnyCategory);
  metadata.set_language(kLatinLanguageId);
  std::vector<InMemoryExpanderSource> sources;
  for (const char c : std::string("'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) {
    const uint32_t letter = static_cast<uint8_t>(c);
    sources.push_back({letter | kCodePointTokenBit, {{LetterTokenId(letter), 0.0f}}});
  }
  return InMemoryTokenExpanderImage(metadata, sources);
}

}  // namespace

bool CompileEnglish(const Sources& sources, std::vector<DataItem>* items) {
  const std::string words_path = SourcePath(sources, "words");
  const std::string corpus_path = SourcePath(sources, "corpus");
  if (words_path.empty() || corpus_path.empty()) return false;

  const std::unique_ptr<TokenDictionaryInterface> tokens = LetterTokens();
  if (tokens == nullptr) {
    std::cerr << "english: the token dictionary doesn't build\n";
    return false;
  }
  std::map<char, std::string> letter_keys;
  for (const char c : std::string("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ'")) {
    letter_keys[c] =
        TokenKeyText(*tokens, LetterTokenId(static_cast<uint8_t>(c)), kLatinLanguageId);
  }

  SpelledLanguage language;
  language.name = "english";
  // The breadth-first word decoder grows words letter by letter.
  language.key_order = KeyOrder::kFirstTokenFirst;
  std::unordered_set<std::string> listed;
  const bool read = ForEachLine(words_path, [&](std::string_view line) {
    if (!IsListedWord(line) || !listed.emplace(line).second) return;
    SpelledWord& word = language.words.emplace_back();
    word.text = std::string(line);
    for (const char c : line) {
      word.token_keys.push_back(letter_keys.at(c));
      // Typed in lower case, a word with capitals is the less likely reading.
      if (c >= 'A' && c <= 'Z') word.entry_cost = kCapitalsCost;
    }
  });
  if (!read) return false;
  std::cerr << "english: " << language.words.size() << " words\n";
  language.is_word_character = [](uint32_t c) { return IsLetter(c) || c == kApostrophe; };
  language.dictionary_word = [&listed](std::string_view text) -> std::optional<std::string> {
    std::string word(text);
    while (!word.empty() && word.back() == kApostrophe) word.pop_back();
    while (!word.empty() && word.front() == kApostrophe) word.erase(0, 1);
    if (listed.count(word) != 0) return word;
    for (char& c : word) c = static_cast<char>(Lower(static_cast<uint8_t>(c)));
    if (listed.count(word) != 0) return word;
    return std::nullopt;
  };

  items->push_back({"english_tokens", proto::DataInfo::TOKEN_DICTIONARY,
                    TypedItemBytes(tokens->GetTypeName(), SavedImage(*tokens))});
  items->push_back({"english_reverse_conversion", proto::DataInfo::TOKEN_EXPANDER,
                    TypedItemBytes("InMemoryTokenExpander", ReverseConversionExpander())});
  return CompileSpelledWords(language, corpus_path, items);
}

}  // namespace i18n_input::engine::hmm::examples
