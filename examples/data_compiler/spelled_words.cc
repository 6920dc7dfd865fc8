/*
 * Turns a corpus and a list of spelled words into two data items, a word dictionary and a bigram
 * model. The corpus is first cut into sentences of dictionary words, which are read twice: once
 * for word counts and once for the model. The model has to be built before the word entries,
 * because each entry stores its word's model id next to the costs taken from the counts.
 */
#include "examples/data_compiler/spelled_words.h"

#include <cmath>
#include <iostream>
#include <utility>

#include "examples/data_compiler/language_model_builder.h"
#include "examples/data_compiler/text_sources.h"

namespace i18n_input::engine::hmm::examples {
namespace {

// The count given to a dictionary word that the corpus never shows.
constexpr double kUnseenCount = 0.5;

bool EndsSentence(uint32_t c) { return c == '.' || c == '!' || c == '?' || c == '%'; }

// The corpus as sentences of dictionary words; a word the dictionary lacks is kept as an empty
// string, which breaks the chain of bigrams.
bool ReadSentences(const SpelledLanguage& language, const std::string& path,
                   std::vector<std::vector<std::string>>* sentences) {
  // Lives outside the line callback, so a sentence runs on over line breaks until an end mark or
  // an empty line closes it.
  std::vector<std::string> sentence;
  const auto end_sentence = [&] {
    if (!sentence.empty()) sentences->push_back(std::move(sentence));
    // A moved-from vector has no specified content, so it is cleared before the next sentence uses
    // it.
    sentence.clear();
  };
  return ForEachLine(path, [&](std::string_view line) {
    if (line.empty()) end_sentence();
    std::vector<uint32_t> word;
    const auto end_word = [&] {
      if (word.empty()) return;
      // With "zzz" not in the dictionary, "the zzz cat" becomes {"the", "", "cat"}, so "the" and
      // "cat" don't become neighbours.
      sentence.push_back(language.dictionary_word(TextOf(word)).value_or(""));
      word.clear();
    };
    for (const uint32_t c : CodePoints(line)) {
      // This test comes first: a character that the language counts as part of a word never ends a
      // sentence.
      if (language.is_word_character(c)) {
        word.push_back(c);
        continue;
      }
      // The word must be closed before the sentence, or the last word would open the next one.
      end_word();
      if (EndsSentence(c)) end_sentence();
    }
    // A line end also ends a word, though not the sentence.
    end_word();
  });
}

}  // namespace

std::string TokenKeyText(const TokenDictionaryInterface& dictionary, uint32_t id,
                         int32_t language) {
  TokenValue token;
  token.id = id;
  token.language = static_cast<int16_t>(language);
  return dictionary.GetTokenKey(&token) ? token.text : std::string();
}

std::string WordKey(const std::vector<std::string>& token_keys, KeyOrder order) {
  std::string key;
  if (order == KeyOrder::kFirstTokenFirst) {
    for (const std::string& token_key : token_keys) key += token_key;
  } else {
    // Only the order of the tokens is reversed, not the bytes within a token key: {"ab", "c"}
    // gives "cab" here and "abc" in the other order.
    for (auto token_key = token_keys.rbegin(); token_key != token_keys.rend(); ++token_key) {
      key += *token_key;
    }
  }
  return key;
}

bool CompileSpelledWords(const SpelledLanguage& language, const std::string& corpus_path,
                         std::vector<DataItem>* items) {
  std::vector<std::vector<std::string>> sentences;
  if (!ReadSentences(language, corpus_path, &sentences)) return false;
  std::unordered_map<std::string, double> counts;
  size_t corpus_words = 0;
  for (const auto& sentence : sentences) {
    for (const std::string& word : sentence) {
      ++corpus_words;
      // Words outside the dictionary count towards the text size in the message, but get no count
      // of their own.
      if (!word.empty()) ++counts[word];
    }
  }
  std::cerr << language.name << ": " << sentences.size() << " sentences, " << corpus_words
            << " words of text, " << counts.size() << " dictionary words seen\n";

  // The vocabulary is made of the words seen in the corpus; a listed word without a model id gets
  // `kUnknownWordId` below.
  LanguageModelBuilder model(
      std::vector<std::pair<std::string, double>>(counts.begin(), counts.end()));
  for (const auto& sentence : sentences) model.AddSentence(sentence);
  std::unordered_map<std::string, uint32_t> model_ids;
  const std::string model_image = model.Build(&model_ids);
  std::cerr << language.name << ": language model of " << model.vocabulary_size() << " words, "
            << model.bigram_count() << " bigrams counted\n";

  // The total includes the extra `kUnseenCount` of each listed word. Two words seen 3 and 0 times
  // give 3.5 + 0.5 = 4, so their probabilities are 0.875 and 0.125 and their costs about 0.13 and
  // 2.08.
  double total = 0.0;
  for (const SpelledWord& word : language.words) {
    const auto found = counts.find(word.text);
    total += (found == counts.end() ? 0.0 : found->second) + kUnseenCount;
  }
  std::vector<WordEntry> entries;
  for (const SpelledWord& word : language.words) {
    const auto count = counts.find(word.text);
    const auto id = model_ids.find(word.text);
    WordEntry& entry = entries.emplace_back();
    entry.key = WordKey(word.token_keys, language.key_order);
    entry.text = word.text;
    entry.entry_cost = word.entry_cost;
    // The added count keeps the logarithm finite for a word with no occurrences.
    entry.value_cost =
        -std::log(((count == counts.end() ? 0.0 : count->second) + kUnseenCount) / total);
    entry.language_model_id = id == model_ids.end() ? kUnknownWordId : id->second;
  }
  WordDictionaryStats stats;
  const std::string dictionary =
      BuildWordDictionary(std::move(entries), language.token_category, &stats);
  std::cerr << language.name << ": " << stats.entries << " words under " << stats.keys << " keys ("
            << stats.dropped << " past the limit of a key)\n";
  // Both images are checked before either is added, so a failure leaves `items` as it was.
  if (dictionary.empty() || model_image.empty()) {
    std::cerr << language.name << ": the word dictionary or the model doesn't build\n";
    return false;
  }
  items->push_back({language.name + "_words", proto::DataInfo::STATIC_DICTIONARY, dictionary});
  items->push_back({language.name + "_model", proto::DataInfo::COMPOSED_NGRAM_MODEL, model_image});
  return true;
}

}  // namespace i18n_input::engine::hmm::examples
