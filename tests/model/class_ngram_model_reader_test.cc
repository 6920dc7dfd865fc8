/*
 * Checks a reader that scores words through classes on top of an inner class bigram model. A
 * lookup first tries the bigram of the words themselves, then the class of the last word plus its
 * in-class cost, and then backoff. The image holds metadata, a word-to-class map and the inner
 * model; a failure in one of them logs a single line and leaves the reader with the model it had
 * before.
 */
#include "model/ngram/class_ngram_model_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log_sink.h"
#include "tests/model/small_models.h"

namespace i18n_input::engine::hmm {
namespace {

using testing::ChunkOf;
using ::testing::ElementsAre;
using testing::kAnimals;
using testing::kBegin;
using testing::kClassCat;
using testing::kClassDog;
using testing::kClassSat;
using testing::kUnknown;
using testing::kVerbs;
using testing::U32;

// A word id above the inner vocabulary that carries class offset `offset` and level `level`.
constexpr uint32_t Encoded(uint32_t offset, uint32_t level) {
  return ClassNGramModelReader::kEncodedClassFlag | (offset << 8) | level;
}

class ClassNGramModelReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = testing::SmallClassImage();
    ASSERT_EQ(reader_.LoadModelFromBuffer(ChunkOf(image_)), image_.size());
  }

  std::string image_;
  ClassNGramModelReader reader_;
};

TEST_F(ClassNGramModelReaderTest, ScoresWordsDirectlyThroughTheirClassOrByBackoff) {
  // Class offsets count from id 7: offset 1 is the verbs class 8, and offset 3 is class 10, above
  // the maximum id 8. For a plain id such as 1000, which has no flag, the cost is that of the
  // first class after <s>, 4, with nothing added for the word.
  const std::vector<testing::CostCase> kCases = {
      {{kBegin, kClassCat}, -16.0f, 2},         // the stored word bigram alone
      {{kBegin, kClassDog}, -12.0f, 2},         // <s> animals 4 + in-class 8
      {{kClassCat, kClassSat}, -8.0f, 2},       // stored
      {{kBegin, kUnknown}, -24.0f, 2},          // <s> animals 4 + the unknown word's 20
      {{kBegin, Encoded(1, 51)}, -12.0f, 2},    // <s> verbs 8 + the encoded level 4
      {{kBegin, 1000}, -4.0f, 2},               // no class bits: the first class, no in-class
      {{kClassSat, kClassDog}, -12.0f, 1},      // backoff of sat 4 + unigram of dog 8
      {{kClassSat, Encoded(3, 0)}, -20.0f, 1},  // class 10 unknown: 4 + default unigram 16
      {{kClassDog}, -8.0f, 1},
      {{1000}, -16.0f, 0},
      {{kBegin, kClassCat, kClassSat}, 0.0f, 0},
  };
  testing::ExpectCosts(reader_, kCases);
}

TEST_F(ClassNGramModelReaderTest, NextWordsDropClassesAfterTheInnerLimit) {
  const uint32_t begin = kBegin;
  // Results are appended here, so the 99 must survive both calls, unlike in the plain bigram
  // reader, which replaces the lists.
  std::vector<uint32_t> ids = {99};
  std::vector<float> log_probs = {1.0f};
  std::vector<int> orders;
  int count = -1;
  // The two best inner successors are the classes.
  reader_.LookupNextWords(&begin, 1, 2, &count, &ids, &log_probs, &orders);
  EXPECT_EQ(count, 0);
  EXPECT_THAT(ids, ElementsAre(99u));
  reader_.LookupNextWords(&begin, 1, 0, &count, &ids, &log_probs, &orders);
  // Count covers the words added by this call, not the length of the list.
  EXPECT_EQ(count, 1);
  EXPECT_THAT(ids, ElementsAre(99u, kClassCat));
  EXPECT_THAT(log_probs, ElementsAre(1.0f, -16.0f));
  EXPECT_THAT(orders, ElementsAre(2));
}

TEST_F(ClassNGramModelReaderTest, ForwardsTheVocabularyToItsInnerModel) {
  EXPECT_EQ(reader_.GetName(), "i18n_input.engine.hmm.ClassNgramModelReader");
  EXPECT_EQ(reader_.GetWordId("dog"), kClassDog);
  EXPECT_EQ(reader_.GetWordId(std::string(WordIDTable::kClassPrefix) + "1"), kVerbs);
  EXPECT_EQ(reader_.GetWord(kAnimals), std::string(WordIDTable::kClassPrefix) + "0");
  EXPECT_EQ(reader_.GetMaxWordId(), 8u);
  EXPECT_EQ(reader_.GetVocabularySize(), 9);
  EXPECT_EQ(reader_.GetSentenceEndId(), 3u);
  EXPECT_EQ(reader_.GetOrder(), 2);
  EXPECT_TRUE(reader_.SupportsNextWords());
  EXPECT_FALSE(reader_.IsDistinctWord(2));
  ScopedLogCapture capture;
  // Entry costs are not offered by this reader: the call returns 0 and logs a line.
  EXPECT_FLOAT_EQ(reader_.GetNGramCost(&kBegin, 1, nullptr, nullptr), 0.0f);
  EXPECT_THAT(capture.messages(), ElementsAre("Not implemented"));
}

TEST(ClassNGramModelLoadTest, EachFailureHasItsLine) {
  const std::string inner = testing::InnerClassBigramImage();
  WordClassMap short_map = testing::SmallClassMap();
  // Eight entries cover ids 0 to 7, which leaves the inner model's id 8 without a class. The map
  // is well formed by itself, so this case fails only when compared with the inner maximum.
  short_map.deltas.resize(8);  // C = 7 below the inner maximum 8
  short_map.levels.resize(8);
  struct Case {
    std::string image;
    std::string line;
  };
  // The cases follow the layout: a length of 100 with 3 bytes behind it, metadata that does not
  // parse, a bad map, then the inner model. The plain "BigramModel" type name is refused for the
  // inner model even though its bytes are good.
  const Case kCases[] = {
      {U32(100) + "abc", "Can't read meta data string"},
      {U32(2) + std::string("\xff\xff", 2) + U32(0), "Can't parse meta data"},
      {U32(0) + U32(0) + U32(1000) + U32(0) + U32(0), "Load word to class map fails"},
      {WriteClassNGramModel("BigramModel", testing::SmallClassMap(), inner),
       "Load internal lm fails"},
      {WriteClassNGramModel("ClassBigramModel", testing::SmallClassMap(), inner.substr(0, 40)),
       "Load internal lm fails"},
      {WriteClassNGramModel("ClassBigramModel", short_map, inner), "Load word to class map fails"},
  };
  for (const Case& c : kCases) {
    ScopedLogCapture capture;
    ClassNGramModelReader reader;
    EXPECT_EQ(reader.LoadModelFromBuffer(ChunkOf(c.image)), 0u) << c.line;
    EXPECT_THAT(capture.messages(), ElementsAre(c.line));
    // Order 0 is the state of a reader that holds no model.
    EXPECT_EQ(reader.GetOrder(), 0);
  }
}

TEST(ClassNGramModelLoadTest, AFailedLoadKeepsTheModelItHad) {
  ClassNGramModelReader reader;
  ASSERT_NE(reader.LoadModelFromBuffer(ChunkOf(testing::SmallClassImage())), 0u);
  ScopedLogCapture capture;
  EXPECT_EQ(reader.LoadModelFromBuffer(ChunkOf(U32(100))), 0u);
  const uint32_t words[] = {kBegin, kClassDog};
  // The cost is <s> animals 4 + dog in its class 8, so both the old map and the old inner model
  // must still be in place.
  EXPECT_FLOAT_EQ(reader.LookupNGram(words, 2, nullptr, nullptr), -12.0f);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
