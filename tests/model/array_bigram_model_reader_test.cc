/*
 * Checks the array bigram reader against small images built in memory. A load returns how many
 * bytes the model took, or 0 when it is refused, and the lookups run after a successful load.
 * Costs come back negated, so a stored 4 is expected as -4, and the order passed back tells a
 * stored bigram from backoff and from an unknown word.
 */
#include "model/ngram/array_bigram_model_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/model/small_models.h"

namespace i18n_input::engine::hmm {
namespace {

using testing::ChunkOf;
using testing::kBegin;
using testing::kCat;
using testing::kDog;
using testing::kEnd;
using testing::kExcluded;
using testing::kSat;
using testing::kUnknown;

TEST(ArrayBigramModelReaderTest, ScoresStoredBigramsBackoffAndUnigrams) {
  const std::string image = testing::SmallArrayImage();
  ArrayBigramModelReader reader;
  ASSERT_EQ(reader.LoadModelFromBuffer(ChunkOf(image)), image.size());
  // Order is 0 in the rows whose last word is unknown or has no unigram. The -100 row for dog then
  // </s> is the price of a missing unigram, with nothing added for dog.
  const std::vector<testing::CostCase> kCases = {
      {{kCat, kSat}, -4.0f, 2},          // stored
      {{kUnknown, kSat}, -8.0f, 1},      // stored after the unknown word
      {{kCat, kUnknown}, -12.0f, 0},     // stored, of the unknown word
      {{50, kSat}, -8.0f, 1},            // past the maximum id: the unknown word
      {{kCat, kDog}, -12.0f, 1},         // backoff of cat 4 + unigram of dog 8
      {{kDog, kSat}, -4.0f, 1},          // no backoff for dog: the unigram alone
      {{kDog, kEnd}, -100.0f, 0},        // no unigram for </s>
      {{kBegin, kCat, kSat}, -4.0f, 2},  // the last two words
      {{kDog}, -8.0f, 1},
      {{kUnknown}, -12.0f, 0},
      {{kExcluded}, -100.0f, 0},
      {{1000}, -12.0f, 0},
  };
  testing::ExpectCosts(reader, kCases);
}

TEST(ArrayBigramModelReaderTest, OffersNoNextWordsAndNoEntryCosts) {
  const std::string image = testing::SmallArrayImage();
  ArrayBigramModelReader reader;
  ASSERT_NE(reader.LoadModelFromBuffer(ChunkOf(image)), 0u);
  EXPECT_FALSE(reader.SupportsNextWords());
  // These start values are sentinels: an unsupported lookup must leave count and the lists as they
  // were.
  std::vector<uint32_t> ids = {5};
  std::vector<float> log_probs = {1.0f};
  int count = -1;
  const uint32_t cat = kCat;
  reader.LookupNextWords(&cat, 1, 0, &count, &ids, &log_probs, nullptr);
  EXPECT_EQ(count, -1);
  EXPECT_THAT(ids, ::testing::ElementsAre(5u));
  EXPECT_EQ(reader.GetName(), "i18n_input.engine.hmm.ArrayBigramModelReader");
  EXPECT_EQ(reader.GetWord(kDog), "dog");
  EXPECT_EQ(reader.GetVocabularySize(), 7);
}

TEST(ArrayBigramModelReaderTest, NeedsTheWholeMatrixAndReportsExactlyIt) {
  const std::string image = testing::SmallArrayImage();
  ArrayBigramModelReader reader;
  EXPECT_EQ(reader.LoadModelFromBuffer(ChunkOf(image.substr(0, image.size() - 1))), 0u);
  EXPECT_EQ(reader.LoadModelFromBuffer(ChunkOf(image + "x")), image.size());
}

TEST(ArrayBigramModelReaderTest, RefusesVocabularySizesThatWrapOrOverflow) {
  // The vocabulary size is the maximum id plus one, so 0xffffffff wraps to 0 and the second value
  // lands one above the limit. The zero bytes after the table keep a wrapped size of 0 from
  // failing merely for lack of data.
  for (uint32_t max_word_id : {0xffffffffu, ArrayBigramModelReader::kMaxVocabularySize}) {
    const std::string table = WriteWordIdTable({max_word_id, 0, 1, 2, 3, 4}, {}, 0, nullptr);
    ArrayBigramModelReader reader;
    EXPECT_EQ(reader.LoadModelFromBuffer(ChunkOf(table + std::string(4096, '\0'))), 0u)
        << max_word_id;
  }
}

TEST(ArrayBigramModelReaderTest, UnknownWordIdPastTheTablesIsAbsent) {
  // Maximum id 1, unknown id 9: a clamped id has no entries rather than reading past them.
  const std::string table = WriteWordIdTable({1, 0, 1, 9, 0, 0}, {}, 0, nullptr);
  ArrayBigramModelReader reader;
  const std::string image =
      WriteArrayBigramModel(table, {0, 0, 0, 0}, {testing::kCost4, testing::kCost4}, {0, 0});
  ASSERT_EQ(reader.LoadModelFromBuffer(ChunkOf(image)), image.size());
  // Id 5 is above the maximum 1, so it becomes the unknown id 9, which again lies outside the
  // two-id tables.
  const uint32_t words[] = {0, 5};
  int order = -1;
  EXPECT_FLOAT_EQ(reader.LookupNGram(words, 2, nullptr, &order), -100.0f);
  EXPECT_EQ(order, 0);
  EXPECT_FLOAT_EQ(reader.LookupNGram(&words[1], 1, nullptr, &order), -100.0f);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
