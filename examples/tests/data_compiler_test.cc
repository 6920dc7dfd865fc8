// The language model and word dictionary that the data compiler builds, read back with the
// library's own readers.
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "dictionary/static_dictionary.h"
#include "examples/data_compiler/compiled_data.h"
#include "examples/data_compiler/language_model_builder.h"
#include "examples/data_compiler/word_dictionary.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "model/ngram/composed_ngram_model_reader.h"

namespace i18n_input::engine::hmm::examples {
namespace {

using ::testing::Each;
using ::testing::Eq;
using ::testing::SizeIs;

float Cost(const ComposedNGramModelReader& model, std::vector<uint32_t> words) {
  return -model.LookupNGram(words.data(), static_cast<int>(words.size()), nullptr, nullptr);
}

TEST(LanguageModelBuilder, KeepsTheCommonestWordsAndScoresSeenPairsAboveTheBackoff) {
  LanguageModelBuilder builder({{"rare", 1}, {"the", 50}, {"cat", 10}, {"dog", 10}, {"sat", 5}},
                               /*max_words=*/4);
  for (int i = 0; i < 5; ++i) builder.AddSentence({"the", "cat", "sat"});
  builder.AddSentence({"the", "dog", "rare", "sat"});  // "rare" is cut: no (dog, sat) bigram
  std::unordered_map<std::string, uint32_t> ids;
  const std::string image = builder.Build(&ids);

  ComposedNGramModelReader model;
  ASSERT_EQ(model.LoadModelFromBuffer(ChunkOf(image)), image.size());
  EXPECT_EQ(ids.size(), 4u);
  EXPECT_EQ(ids.count("rare"), 0u);
  EXPECT_EQ(model.GetUnknownWordId(), kUnknownWordId);
  EXPECT_EQ(model.GetWordId("rare"), kUnknownWordId);
  for (const auto& [word, id] : ids) {
    EXPECT_EQ(model.GetWordId(word), id) << word;
    EXPECT_LT(id, 65536u) << word;
  }
  // Unigrams follow the counts; the unknown word costs more than any known one.
  EXPECT_LT(Cost(model, {ids["the"]}), Cost(model, {ids["cat"]}));
  EXPECT_LT(Cost(model, {ids["sat"]}), Cost(model, {kUnknownWordId}));
  // A counted pair beats the same word after a history that never preceded it.
  EXPECT_LT(Cost(model, {ids["cat"], ids["sat"]}), Cost(model, {ids["dog"], ids["sat"]}));
  EXPECT_LT(Cost(model, {model.GetSentenceBeginId(), ids["the"]}), Cost(model, {ids["the"]}));
}

// The words of one key with their value data, in dictionary order.
std::vector<std::pair<std::string, uint64_t>> WordsOf(const DictionaryInterface& dictionary,
                                                      const std::string& key) {
  std::vector<std::pair<std::string, uint64_t>> out;
  auto iterator = dictionary.NewKeyIterator(DictionaryInterface::kExactMatch);
  if (iterator == nullptr || !iterator->Extend(key.data(), key.size())) return out;
  for (; !iterator->Done(); iterator->Next()) {
    std::string value;
    MemoryChunk data;
    uint64_t word = 0;
    if (!iterator->GetValue(&value) || !iterator->GetValueData(&data)) continue;
    std::memcpy(&word, data.data(), std::min<size_t>(data.size(), sizeof word));
    out.emplace_back(value, word);
  }
  return out;
}

TEST(WordDictionary, KeepsTheCheapestWordsOfAKeyAndOneValueDataPerWord) {
  std::vector<WordEntry> entries;
  for (size_t i = 0; i < kMaxWordsPerKey + 3; ++i) {
    entries.push_back({"full", "w" + std::to_string(i), 0.0, 1.0 + 0.01 * static_cast<double>(i),
                       static_cast<uint32_t>(i + 4)});
  }
  // One word under two keys, the second entry claiming other value data.
  entries.push_back({"a", "shared", 0.5, 2.0, 7});
  entries.push_back({"b", "shared", 1.5, 9.0, 8});
  entries.push_back({"a", "shared", 0.7, 2.0, 7});  // the same key and word again
  WordDictionaryStats stats;
  const std::string image = BuildWordDictionary(entries, 0, &stats);
  StaticDictionary dictionary;
  ASSERT_GT(dictionary.Load(ChunkOf(image)), 0u);

  const auto full = WordsOf(dictionary, "full");
  ASSERT_THAT(full, SizeIs(kMaxWordsPerKey));
  EXPECT_EQ(full.front().first, "w0");
  EXPECT_EQ(stats.dropped, 4u);
  EXPECT_EQ(stats.keys, 3u);

  const auto a = WordsOf(dictionary, "a");
  const auto b = WordsOf(dictionary, "b");
  ASSERT_THAT(a, SizeIs(1));
  ASSERT_THAT(b, SizeIs(1));
  EXPECT_EQ(a[0].second, b[0].second);
  EXPECT_EQ(a[0].second >> 8, 7u);  // the language model id above the score index
  EXPECT_EQ(a[0].second & 0xFF, CostIndex(2.0));
}

TEST(WordDictionary, TokenKeyOfConcatenatesTheTokenKeysInTheGivenOrder) {
  EXPECT_EQ(TokenKeyOf({1, 2}).size(), TokenKeyOf({1}).size() + TokenKeyOf({2}).size());
  EXPECT_EQ(TokenKeyOf({1, 2}), TokenKeyOf({1}) + TokenKeyOf({2}));
  EXPECT_NE(TokenKeyOf({1, 2}), TokenKeyOf({2, 1}));
}

}  // namespace
}  // namespace i18n_input::engine::hmm::examples
