/*
 * Checks the behaviour that language model readers share, first on one loaded bigram model and
 * then on readers built by name. The fixture tests go from strings to word ids to costs, and then
 * through the history calls, which this reader answers by logging and scoring without context. The
 * later tests ask other readers for a cost they do not offer and create readers from a type name
 * placed ahead of the image. Failures show up as log lines, so a ScopedLogCapture has to exist
 * before the call it observes.
 */
#include "model/ngram/lm_base.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/log_sink.h"
#include "model/ngram/array_bigram_model_reader.h"
#include "model/ngram/bigram_model_reader.h"
#include "model/ngram/class_ngram_model_reader.h"
#include "model/ngram/composed_ngram_model_reader.h"
#include "model/ngram/language_model_reader_base.h"
#include "tests/model/small_models.h"

namespace i18n_input::engine::hmm {
namespace {

using testing::ChunkOf;
using ::testing::ElementsAre;
using testing::kCat;
using testing::kDog;
using testing::kEnd;
using testing::kSat;
using ::testing::Pointee;
using ::testing::StartsWith;

class LMBaseTest : public ::testing::Test {
 protected:
  // A load returns the number of bytes read, so 0 means failure; the ASSERT then keeps the test
  // body from running on an empty model.
  void SetUp() override {
    ASSERT_NE(model_.LoadModelFromBuffer(ChunkOf(testing::SmallBigramImage())), 0u);
  }

  BigramModelReader model_;
};

TEST_F(LMBaseTest, NGramStringsAreLookedUpAsTheirWordIds) {
  const uint32_t words[] = {kCat, kDog};
  int expected_order = -1;
  const float expected = model_.LookupNGram(words, 2, nullptr, &expected_order);
  // Repeated, leading and trailing spaces must not produce empty words, or the n-gram would grow
  // longer and its cost and order would change.
  for (const char* ngram : {"cat dog", "cat  dog", " cat dog "}) {
    int order = -1;
    EXPECT_FLOAT_EQ(model_.LookupNGramString(ngram, &order), expected) << ngram;
    EXPECT_EQ(order, expected_order);
  }
  std::vector<float> costs;
  std::vector<int> orders;
  model_.LookupNGrams({"cat sat", "dog sat", "sat", "cow"}, &costs, &orders);
  // cat sat is a stored bigram of 4. dog sat is not, so it pays the backoff of dog and the unigram
  // of sat, 4 + 4 = 8, and matches at order 1. cow is scored as the unknown word, 12.
  EXPECT_THAT(costs, ElementsAre(-4.0f, -8.0f, -4.0f, -12.0f));
  EXPECT_THAT(orders, ElementsAre(2, 1, 1, 1));
}

TEST_F(LMBaseTest, WordListsMapBothWays) {
  // Four stale entries go in and two ids must come out: the list is replaced, not appended to.
  std::vector<uint32_t> ids = {7, 7, 7, 7};
  model_.GetWordIds({"sat", "cow"}, &ids);
  EXPECT_THAT(ids, ElementsAre(kSat, 1u));
  std::vector<std::string> words;
  model_.GetWords({kDog, kEnd}, &words);
  // The sentence end has a reserved id but no spelling in the word table, so it yields an empty
  // string and keeps the result aligned with the ids.
  EXPECT_THAT(words, ElementsAre("dog", ""));
  // A null output list must be tolerated.
  model_.GetWordIds({"sat"}, nullptr);
}

TEST_F(LMBaseTest, HistoriesOfAReaderWithoutThemScoreEachWordAlone) {
  ScopedLogCapture capture;
  // No words at all is still a missing word list.
  EXPECT_FLOAT_EQ(model_.GetSentenceCost(nullptr, 0, false, false), 0.0f);
  EXPECT_THAT(capture.messages(), ElementsAre("Check failed: words. "));
  capture.Clear();

  // cat 4 + sat 4 + </s>, which has no tables: the default 16.
  const uint32_t words[] = {kCat, kSat};
  // The bigrams after the sentence begin and after cat also cost 4, so the sum would be the same
  // for those two words with context; the three log lines are what show that the histories were
  // not found.
  EXPECT_FLOAT_EQ(model_.GetSentenceCost(words, 2, true, true), -24.0f);
  const std::string line =
      "Check failed: FindHistory(old_history, words.get(), &nwords). : history=0 not found";
  // One line for each scored word: cat, sat and the sentence end. The history is 0 each time
  // because extending one here gives 0.
  EXPECT_THAT(capture.messages(), ElementsAre(line, line, line));

  // A null pointer prints as handle 0, and other handles print in lower-case hexadecimal.
  EXPECT_EQ(model_.HistoryToString(nullptr), "[*UNKNOWN HISTORY 0x0*]");
  const LMBase::History handle = 0xab;
  EXPECT_EQ(model_.HistoryToString(&handle), "[*UNKNOWN HISTORY 0xab*]");
  EXPECT_EQ(model_.ExtendHistory(handle, kCat), 0u);
}

TEST_F(LMBaseTest, NextWordsThroughAnUnknownHistoryHaveNoContext) {
  ScopedLogCapture capture;
  std::vector<uint32_t> ids = {9};
  std::vector<float> log_probs;
  int count = -1;
  const LMBase::History history = 5;
  model_.LookupNextWordsWithHistory(&history, 0, &count, &ids, &log_probs, nullptr);
  // The history is checked before any output is touched, so the count and the list keep the values
  // they were given.
  EXPECT_EQ(count, -1);
  EXPECT_THAT(ids, ElementsAre(9u));
  EXPECT_THAT(capture.messages(),
              ElementsAre("Check failed: FindHistory(lm_history, words.get(), &nwords). "));
}

TEST_F(LMBaseTest, DefaultsThatNoReaderImplementsSaySo) {
  ScopedLogCapture capture;
  // The map starts with an entry to show that GetStats clears it even when there is nothing to
  // report.
  std::map<std::string, double> stats = {{"hits", 1.0}};
  model_.GetStats(&stats);
  EXPECT_TRUE(stats.empty());
  model_.GetStats(nullptr);
  model_.SetParameter("beam", "3");
  model_.LookupNGramNextWords(nullptr, 0, nullptr);
  model_.ResetStaticCache();
  // This one call logs two lines, for the null words and for the negative count, so six logging
  // calls make seven messages.
  model_.GetSentenceCost(nullptr, -1, false, false);
  model_.LookupNGrams({"cat"}, nullptr, nullptr);
  EXPECT_THAT(capture.messages(),
              ElementsAre("Check failed: stats. ", "Cannot set parameter beam ( 3 ) ",
                          "LookupNGramNextWords not implemented",
                          "ResetStaticCache() is not implemented.", "Check failed: words. ",
                          "Check failed: nwords >= 0 (-1 vs. 0)", "Check failed: costs. "));
}

TEST(LanguageModelReaderBaseTest, OnlyTheBigramReadersHaveEntryCosts) {
  ArrayBigramModelReader array;
  ClassNGramModelReader class_model;
  ComposedNGramModelReader composed;
  const uint32_t word = kCat;
  // The readers are never loaded: the answer must not depend on a model. The cost is 0, and the
  // order pointer is left alone.
  for (LanguageModelReaderBase* model :
       std::vector<LanguageModelReaderBase*>{&array, &class_model, &composed}) {
    ScopedLogCapture capture;
    int order = -1;
    EXPECT_FLOAT_EQ(model->GetNGramCost(&word, 1, nullptr, &order), 0.0f);
    EXPECT_EQ(order, -1);
    EXPECT_THAT(capture.messages(), ElementsAre("Not implemented"));
  }
}

TEST(LanguageModelReaderBaseTest, TypeNamesAreAliasesOfTheRegistry) {
  const std::string image = testing::SmallBigramImage();
  struct Case {
    std::string type_name;
    std::string reader;
  };
  // An empty reader name means that no reader may be created, either because the name is no alias
  // or because the reader it selects refuses the bigram image.
  const Case kCases[] = {
      {"BigramModel", "i18n_input.engine.hmm.BigramModelReader"},
      {"ClassNGramModel", ""},           // a bigram image is no class image
      {"BigramModelReader", ""},         // a class name, not an alias
      {"ComposedNGramModelReader", ""},  // the one alias that is also a class name
      {"Bigram", ""},
  };
  for (const Case& c : kCases) {
    ScopedLogCapture capture;
    const std::string named = WithTypeName(c.type_name, image);
    uint64_t pos = 0;
    std::unique_ptr<LanguageModelReaderBase> reader =
        CreateLanguageModelByTypeName(ChunkOf(named), kModelAlignment, &pos);
    if (c.reader.empty()) {
      EXPECT_EQ(reader, nullptr) << c.type_name;
      // A failed creation must leave the position where it was.
      EXPECT_EQ(pos, 0u);
      continue;
    }
    ASSERT_NE(reader, nullptr) << c.type_name;
    EXPECT_EQ(reader->GetName(), c.reader);
    // The position ends after both the type name and the image, where a caller would go on
    // reading.
    EXPECT_EQ(pos, named.size());
    EXPECT_EQ(reader->GetWordId("sat"), kSat);
  }
  uint64_t pos = 0;
  EXPECT_EQ(CreateLanguageModelByTypeName(ChunkOf("\x03"), kModelAlignment, &pos), nullptr);
  // A null position gives no reader.
  EXPECT_EQ(CreateLanguageModelByTypeName(ChunkOf(image), kModelAlignment, nullptr), nullptr);
}

TEST(LanguageModelReaderBaseTest, EveryReaderIsRegisteredUnderItsNameAndAlias) {
  const std::pair<const char*, const char*> kNames[] = {
      {"ArrayBigramModelReader", "ArrayBigramModel"},
      {"BigramModelReader", "BigramModel"},
      {"ClassBigramModelReader", "ClassBigramModel"},
      {"ClassNGramModelReader", "ClassNGramModel"},
      {"ComposedNGramModelReader", "ComposedNGramModelReader"},
  };
  for (const auto& [name, alias] : kNames) {
    // The alias leads to the class name, and Create takes that class name. The composed reader
    // uses one string for both.
    EXPECT_THAT(LanguageModelRegisterer::FindAliasSilently(alias), Pointee(std::string(name)));
    EXPECT_NE(LanguageModelRegisterer::Create(name), nullptr) << name;
  }
}

}  // namespace
}  // namespace i18n_input::engine::hmm
