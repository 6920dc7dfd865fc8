/*
 * Checks the bigram reader's scoring, next-word prediction and vocabulary answers on one small
 * image, then loads damaged copies of it. A lookup takes the stored bigram if there is one and
 * otherwise adds the backoff of the context word to the unigram of the last word, with default
 * costs where a word has no tables. Damage to the sizes or the trailer makes the load return 0,
 * while bad successor ends pass the load and show up later as a word without successors.
 */
#include "model/ngram/bigram_model_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/log_sink.h"
#include "tests/model/small_models.h"

namespace i18n_input::engine::hmm {
namespace {

using testing::ChunkOf;
using ::testing::ElementsAre;
using testing::kBegin;
using testing::kCat;
using testing::kCost4;
using testing::kCost8;
using testing::kDog;
using testing::kEnd;
using testing::kExcluded;
using testing::kSat;
using testing::kUnknown;
using testing::Reserved;

class BigramModelReaderTest : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so the tests can rely on a loaded
  // reader_.
  void SetUp() override {
    image_ = testing::SmallBigramImage();
    ASSERT_EQ(reader_.LoadModelFromBuffer(ChunkOf(image_)), image_.size());
  }

  // Declared before reader_ and therefore destroyed after it. The damage tests also copy these
  // bytes as their starting point.
  std::string image_;
  BigramModelReader reader_;
};

TEST_F(BigramModelReaderTest, ScoresStoredBigramsBackoffAndUnigrams) {
  // The order matters as much as the cost. Cat then dog is stored as 12, and backing off would
  // also give 4 + 8 = 12, so only the order of 2 proves that the stored entry was used. A context
  // word without tables gives order 0 even though the unigram of cat is found.
  const std::vector<testing::CostCase> kCases = {
      {{kCat, kSat}, -4.0f, 2},       // stored
      {{kCat, kDog}, -12.0f, 2},      // stored
      {{kDog, kSat}, -8.0f, 1},       // backoff of dog 4 + unigram of sat 4
      {{kBegin, kSat}, -12.0f, 1},    // backoff of <s> 8 + 4
      {{kEnd, kCat}, -8.0f, 0},       // </s> has no tables: default backoff 4 + 4
      {{kCat, kEnd}, -8.0f, 1},       // </s> without tables costs the unigram of <s>
      {{kCat, 99}, -20.0f, 1},        // 4 + default unigram 16
      {{kUnknown, kSat}, -4.0f, 1},   // the unknown word has no bigrams: backoff 0 + 4
      {{kDog}, -8.0f, 1},             // unigram
      {{kEnd}, -16.0f, 0},            // default unigram
      {{kCat, kDog, kSat}, 0.0f, 0},  // no such order
      {{}, 0.0f, 0},
  };
  testing::ExpectCosts(reader_, kCases);
}

TEST_F(BigramModelReaderTest, EntryCostsNeverBackOff) {
  // Sat after dog is not stored, so the entry lookups answer 0 with order 0, where LookupNGram
  // would give -8 by backoff. An order of 0 is what separates "no entry" from a real cost of 0.
  const uint32_t stored[] = {kCat, kSat};
  const uint32_t absent[] = {kDog, kSat};
  int order = -1;
  EXPECT_FLOAT_EQ(reader_.GetNGramCost(stored, 2, nullptr, &order), -4.0f);
  EXPECT_EQ(order, 2);
  EXPECT_FLOAT_EQ(reader_.GetNGramCost(absent, 2, nullptr, &order), 0.0f);
  EXPECT_EQ(order, 0);
  EXPECT_FLOAT_EQ(reader_.GetBigramEntryCost(absent, 2, nullptr, &order), 0.0f);
  EXPECT_EQ(order, 0);
  // This call skips the stored entry of 4 and gives the backoff sum instead: cat 4 + sat 4 = 8,
  // order 1.
  EXPECT_FLOAT_EQ(reader_.GetBigramCost(stored, 2, nullptr, &order), -8.0f);
  EXPECT_EQ(order, 1);
  EXPECT_FLOAT_EQ(reader_.GetNGramCost(&stored[1], 1, nullptr, &order), -4.0f);
  EXPECT_EQ(order, 1);
}

TEST_F(BigramModelReaderTest, NextWordsAreTheBestSuccessorsSmallerIdsFirst) {
  // Prediction uses the last context word, here <s>; sat before it has no influence.
  const uint32_t context[] = {kSat, kBegin};
  std::vector<uint32_t> ids = {77};
  std::vector<float> log_probs = {1.0f};
  std::vector<int> orders;
  int count = -1;
  // A limit of 0 means no limit. The old contents of the lists, 77 and 1.0, are replaced rather
  // than appended to.
  reader_.LookupNextWords(context, 2, 0, &count, &ids, &log_probs, &orders);
  EXPECT_EQ(count, 2);
  EXPECT_THAT(ids, ElementsAre(kCat, kDog));
  EXPECT_THAT(log_probs, ElementsAre(-4.0f, -4.0f));
  EXPECT_THAT(orders, ElementsAre(2, 2));

  // Cat and dog tie at -4, so a limit of 1 has to keep the smaller id for the result to be stable.
  reader_.LookupNextWords(context, 2, 1, &count, &ids, &log_probs, nullptr);
  EXPECT_EQ(count, 1);
  EXPECT_THAT(ids, ElementsAre(kCat));

  const uint32_t cat = kCat;
  // A limit above the number of successors returns just the two that exist, best cost first.
  reader_.LookupNextWords(&cat, 1, 5, &count, &ids, &log_probs, nullptr);
  EXPECT_THAT(ids, ElementsAre(kSat, kDog));
  EXPECT_THAT(log_probs, ElementsAre(-4.0f, -12.0f));

  // No successors, an unknown or table-less word, or no context: nothing is touched.
  for (uint32_t last : {kSat, kUnknown, kEnd, 99u}) {
    count = -1;
    // The ids still checked below are those of the lookup after cat, which shows that the lists
    // are not even cleared.
    reader_.LookupNextWords(&last, 1, 0, &count, &ids, &log_probs, &orders);
    EXPECT_EQ(count, -1);
    EXPECT_THAT(ids, ElementsAre(kSat, kDog));
  }
  reader_.LookupNextWords(&cat, 0, 0, &count, &ids, &log_probs, &orders);
  EXPECT_EQ(count, -1);
}

TEST_F(BigramModelReaderTest, AnswersVocabularyQuestionsFromItsTable) {
  EXPECT_EQ(reader_.GetName(), "i18n_input.engine.hmm.BigramModelReader");
  EXPECT_EQ(reader_.GetWordId("dog"), kDog);
  // A word missing from the table gets the unknown id, so callers can't tell it from the unknown
  // word itself by id.
  EXPECT_EQ(reader_.GetWordId("cow"), kUnknown);
  EXPECT_EQ(reader_.GetWord(kSat), "sat");
  EXPECT_EQ(reader_.GetWord(kEnd), "");
  EXPECT_EQ(reader_.GetVocabularySize(), 7);
  EXPECT_EQ(reader_.GetSentenceBeginId(), kBegin);
  EXPECT_EQ(reader_.GetSentenceEndId(), kEnd);
  EXPECT_EQ(reader_.GetExcludedWordId(), kExcluded);
  EXPECT_EQ(reader_.GetOrder(), 2);
  EXPECT_TRUE(reader_.SupportsNextWords());
  EXPECT_FALSE(reader_.IsDistinctWord(kExcluded));
  EXPECT_TRUE(reader_.IsDistinctWord(kUnknown));
  EXPECT_FALSE(reader_.LoadModelFromFile("/nonexistent"));
}

TEST_F(BigramModelReaderTest, ClassReaderReadsAnEightIdTable) {
  // The last two ids, 7 and 8, are the class ids, which a six-id table does not have. Class "1" is
  // found at 7 + 1 = 8.
  const std::string table = WriteWordIdTable({9, 0, 9, 1, 2, 0, 7, 8}, {"cat"}, 3, nullptr);
  ClassBigramModelReader reader;
  const std::string image = WriteBigramModel(table, testing::SmallBigramTables());
  ASSERT_EQ(reader.LoadModelFromBuffer(ChunkOf(image)), image.size());
  EXPECT_EQ(reader.GetWordId(std::string(WordIDTable::kClassPrefix) + "1"), 8u);
  EXPECT_EQ(reader.GetName(), "i18n_input.engine.hmm.BigramModelReader");
  // The plain reader takes the class ids for the flag and base id, and fails.
  BigramModelReader plain;
  EXPECT_EQ(plain.LoadModelFromBuffer(ChunkOf(image)), 0u);
}

// Bytes of the small image's bigram chunk, which starts at offset `chunk`.
class DamagedBigramTest : public BigramModelReaderTest {
 protected:
  // The word table comes first in the image, so its size is the offset of the bigram chunk. The
  // chunk begins with a 4-byte word count, followed by one 4-byte successor end per word: the end
  // for word w is at chunk() + 4 + 4 * w.
  size_t chunk() const { return testing::SmallWordTable().size(); }
  void PutU32(std::string* image, size_t offset, uint32_t value) const {
    // memcpy works at any offset, aligned or not.
    std::memcpy(image->data() + offset, &value, sizeof value);
  }
  uint64_t Load(const std::string& image) {
    // A fresh reader for each image keeps one load from affecting the next.
    BigramModelReader reader;
    return reader.LoadModelFromBuffer(ChunkOf(image));
  }
};

TEST_F(DamagedBigramTest, RefusesImagesWhoseTablesDontFit) {
  ScopedLogCapture capture;
  const size_t n_at = chunk();
  std::string no_words = image_;
  PutU32(&no_words, n_at, 0);
  EXPECT_EQ(Load(no_words), 0u);
  std::string huge = image_;
  PutU32(&huge, n_at, 0x7fffffff);
  EXPECT_EQ(Load(huge), 0u);
  std::string negative = image_;
  // As a signed 32-bit number this successor end is negative.
  PutU32(&negative, n_at + 4 + 4 * 5, 0x80000000u);
  EXPECT_EQ(Load(negative), 0u);
  // Cuts the image in the middle of the word count.
  EXPECT_EQ(Load(image_.substr(0, n_at + 2)), 0u);
  // The refusals so far are silent; the cut of the last byte below is the one that logs. Checking
  // here keeps the two kinds apart.
  EXPECT_TRUE(capture.messages().empty());

  EXPECT_EQ(Load(image_.substr(0, image_.size() - 1)), 0u);
  EXPECT_THAT(capture.messages(),
              ElementsAre(::testing::StartsWith("Chunk doesn't have enough data: ")));
}

TEST_F(DamagedBigramTest, TrailerMustFollowThePadding) {
  // The chunk of a table with one successor ends its levels at a multiple of 8 minus 1; drop the
  // padding byte so that the trailer lies one byte early.
  BigramTables tables;
  tables.unigrams = {kCost4};
  tables.backoffs = {kCost4};
  tables.successors = {{{0, kCost8}}};
  std::string chunk_bytes = WriteBigramChunk(tables);
  ASSERT_EQ(chunk_bytes.size(), 24u);
  // The levels end at byte 15, the padding fills the chunk to 16 and the trailer takes the last 8
  // bytes. Without byte 15 the trailer starts at 15. The zero byte appended below restores the
  // total length, so the load fails on the magic string and not on missing data.
  chunk_bytes.erase(15, 1);
  ScopedLogCapture capture;
  EXPECT_EQ(Load(testing::SmallWordTable() + chunk_bytes + std::string(1, '\0')), 0u);
  EXPECT_THAT(capture.messages(), ElementsAre("Unexpected bigram model magic string."));
}

TEST_F(DamagedBigramTest, SuccessorEndsOutOfOrderOrPastTheEndGiveNoSuccessors) {
  // cat's run ends before <s>'s does, and dog's run passes the successor arrays.
  std::string image = image_;
  // A run starts where the previous word's run ends. <s> has two successors, so cat's run would go
  // from 2 back to 1.
  PutU32(&image, chunk() + 4 + 4 * kCat, 1);
  PutU32(&image, chunk() + 4 + 4 * kDog, 1000);
  BigramModelReader reader;
  ASSERT_NE(reader.LoadModelFromBuffer(ChunkOf(image)), 0u);
  for (uint32_t prev : {kCat, kDog}) {
    const uint32_t words[] = {prev, kSat};
    int order = -1;
    // Both words cost backoff 4 + unigram 4 = 8. For cat this replaces the stored -4, so the entry
    // is no longer reached.
    EXPECT_FLOAT_EQ(reader.LookupNGram(words, 2, nullptr, &order), -8.0f);
    EXPECT_EQ(order, 1);
    std::vector<uint32_t> ids;
    std::vector<float> log_probs;
    int count = -1;
    reader.LookupNextWords(&prev, 1, 0, &count, &ids, &log_probs, nullptr);
    EXPECT_EQ(count, -1);
  }
}

TEST_F(DamagedBigramTest, SentenceEndFallsBackToTheDefaultWhenSentenceBeginHasNoTables) {
  // The second id is that of <s>. At 9 it lies past the maximum id 6, so </s> has no unigram of
  // <s> to borrow and the cost goes from -8 in the regular image to -20.
  const Reserved far_begin = {6, 9, 6, 1, 2, 0};
  const std::string table = WriteWordIdTable(far_begin.ids(), {"cat", "dog", "sat"}, 3, nullptr);
  BigramModelReader reader;
  ASSERT_NE(
      reader.LoadModelFromBuffer(ChunkOf(WriteBigramModel(table, testing::SmallBigramTables()))),
      0u);
  const uint32_t words[] = {kCat, kEnd};
  EXPECT_FLOAT_EQ(reader.LookupNGram(words, 2, nullptr, nullptr), -20.0f);  // 4 + default 16
}

}  // namespace
}  // namespace i18n_input::engine::hmm
