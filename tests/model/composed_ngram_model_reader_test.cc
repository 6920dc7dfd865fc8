/*
 * Checks a reader that joins a base model with sub-models, each owning a range of word ids and
 * standing behind a token in the base. A sub-model word after a base word costs the token in the
 * base plus the word in the sub-model; once the context is in a sub-model, that model scores
 * alone. The tests then cover next words, sentence scoring with and without packed histories, and
 * loading. A refused image leaves the loaded model in use.
 */
#include "model/ngram/composed_ngram_model_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/log_sink.h"
#include "model/ngram/bigram_model_reader.h"
#include "tests/model/small_models.h"

namespace i18n_input::engine::hmm {
namespace {

using testing::ChunkOf;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::kAlice;
using testing::kBaseCat;
using testing::kBaseDog;
using testing::kBaseEnd;
using testing::kBaseSat;
using testing::kBob;
using testing::kNamesToken;
using testing::U32;

float Cost(const LanguageModelReaderBase& model, std::vector<uint32_t> words, int* order) {
  // The order pointer may be null when a test needs just the cost.
  return model.LookupNGram(words.data(), static_cast<int>(words.size()), nullptr, order);
}

class ComposedNGramModelReaderTest : public ::testing::Test {
 protected:
  // The load must take the whole image, padding included, or the tests of this fixture don't run.
  void SetUp() override {
    image_ = testing::SmallComposedImage();
    ASSERT_EQ(reader_.LoadModelFromBuffer(ChunkOf(image_)), image_.size());
  }

  std::string image_;
  ComposedNGramModelReader reader_;
};

TEST_F(ComposedNGramModelReaderTest, ScoresSubModelWordsThroughTheirToken) {
  // The order is the sub-model's when one is involved: bob after cat has order 1 because the names
  // model backs off. With alice as context no token cost is added, and even cat is scored by the
  // names model, at 16, not by the base.
  const std::vector<testing::CostCase> kCases = {
      {{kBaseCat, kBaseSat}, -4.0f, 2},  // base alone
      {{kBaseDog, kBaseSat}, -4.0f, 1},  // base backoff of dog 0 + unigram of sat 4
      {{kBaseCat, kAlice}, -20.0f, 2},   // base cat token 8 + names cat alice 12
      {{kBaseCat, kBob}, -24.0f, 1},     // 8 + names backoff of cat 4 + unigram of bob 12
      {{kAlice, kBob}, -4.0f, 2},        // a names context: names alone
      {{kAlice, kBaseCat}, -16.0f, 1},   // names: unigram of cat 16
      {{kAlice}, -12.0f, 1},             // base unigram of the token 8 + names unigram 4
      {{}, 0.0f, 0},
  };
  testing::ExpectCosts(reader_, kCases);
}

TEST_F(ComposedNGramModelReaderTest, NextWordsNeverOfferAToken) {
  std::vector<uint32_t> ids = {55};
  std::vector<float> log_probs = {1.0f};
  std::vector<int> orders;
  int count = -1;
  // Only the last word, 0 for <s>, counts as context. Its base successors are cat and the names
  // token; the token stands for a whole sub-model and is no word to offer, so one result remains.
  const uint32_t begin[] = {kBaseSat, 0};
  reader_.LookupNextWords(begin, 2, 0, &count, &ids, &log_probs, &orders);
  EXPECT_EQ(count, 1);
  EXPECT_THAT(ids, ElementsAre(kBaseCat));
  EXPECT_THAT(log_probs, ElementsAre(-4.0f));
  EXPECT_THAT(orders, ElementsAre(2));

  // The limit applies before the token is dropped.
  const uint32_t cat = kBaseCat;
  reader_.LookupNextWords(&cat, 1, 1, &count, &ids, &log_probs, nullptr);
  EXPECT_THAT(ids, ElementsAre(kBaseSat));
  // With a limit of 1 the base returns cat alone, so dropping the token takes nothing away here.
  reader_.LookupNextWords(begin + 1, 1, 1, &count, &ids, &log_probs, nullptr);
  EXPECT_EQ(count, 1);
  EXPECT_THAT(ids, ElementsAre(kBaseCat));

  // The last word belongs to the names range, so the names model predicts and the base is not
  // asked.
  const uint32_t after_alice[] = {kBaseCat, kAlice};
  reader_.LookupNextWords(after_alice, 2, 0, &count, &ids, &log_probs, nullptr);
  EXPECT_EQ(count, 1);
  EXPECT_THAT(ids, ElementsAre(kBob));

  // Nothing to predict from: the count is 0 and the lists stay.
  reader_.LookupNextWords(&cat, 0, 0, &count, &ids, &log_probs, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_THAT(ids, ElementsAre(kBob));
}

TEST_F(ComposedNGramModelReaderTest, WordsComeFromTheBaseThenTheSubModels) {
  EXPECT_EQ(reader_.GetName(), "i18n_input.engine.hmm.ComposedNGramModelReader");
  EXPECT_EQ(reader_.GetWordId("cat"), kBaseCat);
  EXPECT_EQ(reader_.GetWordId("bob"), kBob);
  // A word found in no model gets the base's unknown id, 1.
  EXPECT_EQ(reader_.GetWordId("zebra"), 1u);
  EXPECT_EQ(reader_.GetWord(kBaseDog), "dog");
  EXPECT_EQ(reader_.GetWord(kAlice), "alice");
  EXPECT_EQ(reader_.GetWord(50), "");
  EXPECT_EQ(reader_.GetMaxWordId(), 7u);
  EXPECT_EQ(reader_.GetOrder(), 2);
  EXPECT_EQ(reader_.GetSentenceEndId(), kBaseEnd);
  EXPECT_FALSE(reader_.IsDistinctWord(2));
  EXPECT_TRUE(reader_.SupportsNextWords());
  // Packed histories need a word width from the params, and this fixture sets none. The history
  // calls then give neutral values: a start history of 0 and an order of -1.
  EXPECT_FALSE(reader_.SupportsPackedHistory());
  EXPECT_EQ(reader_.GetSentenceStartHistory(), 0u);
  EXPECT_EQ(reader_.GetHistoryOrder(), -1);
  ASSERT_EQ(reader_.ranges().size(), 1u);
  EXPECT_EQ(reader_.ranges()[0].token_id, kNamesToken);

  ScopedLogCapture capture;
  EXPECT_FALSE(reader_.LoadModelFromFile("model.bin"));
  EXPECT_FLOAT_EQ(reader_.GetNGramCost(&kAlice, 1, nullptr, nullptr), 0.0f);
  // The list must match in full and in order, so another log line in either call would fail this
  // test.
  EXPECT_THAT(capture.messages(),
              ElementsAre("[ComposedNGramModelReader::LoadModelFromFile] Starting loading "
                          "composed ngram model.",
                          "[ComposedNGramModelReader::LoadModelFromFile] Failed to load composed "
                          "ngram model.",
                          "Not implemented"));
}

TEST_F(ComposedNGramModelReaderTest, WithoutPackedHistoriesEachWordIsScoredAlone) {
  const uint32_t words[] = {kBaseCat, kAlice};
  // cat 4 + (token 8 + alice 4) + </s> 4, all unigrams.
  EXPECT_FLOAT_EQ(reader_.GetSentenceCost(words, 2, true, true), -20.0f);
  // The incoming value is arbitrary: it is ignored, the word is scored by its unigram of 8, and 0
  // is written back. Input and output are the same variable, which must work too.
  LMBase::History history = 12345;
  EXPECT_FLOAT_EQ(reader_.LookupNGramWithHistory(&history, kBaseDog, &history, nullptr), -8.0f);
  EXPECT_EQ(history, 0u);
}

TEST(ComposedPackedHistoryTest, HistoriesCarryTheLastWordsPacked) {
  proto::ComposedNGramModelParams params;
  // Sets the number of bits that one word takes in a packed history.
  params.mutable_common()->set_value_2(16);
  ComposedNGramModelReader reader(params);
  const std::string image = testing::SmallComposedImage();
  ASSERT_NE(reader.LoadModelFromBuffer(ChunkOf(image)), 0u);
  ASSERT_TRUE(reader.SupportsPackedHistory());

  LMBase::History history = reader.GetSentenceStartHistory();
  EXPECT_FLOAT_EQ(reader.LookupNGramWithHistory(&history, kBaseCat, &history, nullptr), -4.0f);
  // A word is packed as its id plus one, which keeps 0 free for "no word". Order 2 needs one word
  // of context, so cat replaces <s> here, and alice replaces cat below.
  EXPECT_EQ(history, kBaseCat + 1);
  LMBase::History after_alice = 0;
  EXPECT_FLOAT_EQ(reader.LookupNGramWithHistory(&history, kAlice, &after_alice, nullptr), -20.0f);
  EXPECT_EQ(after_alice, kAlice + 1);
  // The caller may not want the new history.
  EXPECT_FLOAT_EQ(reader.LookupNGramWithHistory(&after_alice, kBob, nullptr, nullptr), -4.0f);

  // cat 4 + cat alice 20 + names: alice </s> 16.
  const uint32_t words[] = {kBaseCat, kAlice};
  // Compare -20 for the same sentence without histories, where alice and </s> don't see the word
  // before them.
  EXPECT_FLOAT_EQ(reader.GetSentenceCost(words, 2, true, true), -40.0f);

  ScopedLogCapture capture;
  // Backoff of cat 0 + the default unigram 0.
  EXPECT_FLOAT_EQ(reader.LookupNGramWithHistory(&history, 70000, &history, nullptr), 0.0f);
  EXPECT_EQ(history, 0u);
  EXPECT_THAT(capture.messages(),
              ElementsAre(::testing::StartsWith(
                  "Check failed: words[i] < (1ULL << word_id_bits) - 1 (70000 vs. 65535)")));
}

TEST(ComposedPackedHistoryTest, WidthsThatCantPackAreNotUsed) {
  // Zero and negative widths hold no word, and 65 bits is more than a 64-bit history has. The load
  // succeeds all the same and the reader works as if no width were set.
  for (int bits : {0, -3, 65}) {
    proto::ComposedNGramModelParams params;
    params.mutable_common()->set_value_2(bits);
    ComposedNGramModelReader reader(params);
    ASSERT_NE(reader.LoadModelFromBuffer(ChunkOf(testing::SmallComposedImage())), 0u);
    EXPECT_FALSE(reader.SupportsPackedHistory()) << bits;
    // Starting with all bits set shows that the 0 checked below is really written.
    LMBase::History history = ~0ull;
    EXPECT_FLOAT_EQ(reader.LookupNGramWithHistory(&history, kBaseCat, &history, nullptr), -4.0f);
    EXPECT_EQ(history, 0u);
  }
}

TEST(ComposedLoadTest, PartsAreTypeNamedOrBareBigrams) {
  const std::string base = testing::ComposedBaseImage();
  struct Case {
    std::string base_image;
    bool loads;
  };
  // A part may carry a type name in front or be a bare bigram image. The third case nests a
  // composed model as the base, and the last one loses its final 8 bytes.
  const Case kCases[] = {
      {base, true},
      {WithTypeName("BigramModel", base), true},
      {WithTypeName("ComposedNGramModelReader", WriteComposedModel(base, {})), true},
      // A class name is not an alias: the bytes are read as a bare bigram image, and fail.
      {WithTypeName("BigramModelReader", base), false},
      {base.substr(0, base.size() - 8), false},
  };
  for (const Case& c : kCases) {
    ScopedLogCapture capture;
    ComposedNGramModelReader reader;
    const std::string image = WriteComposedModel(c.base_image, {});
    // A damaged base makes the whole composed load fail, rather than giving a reader without a
    // base.
    EXPECT_EQ(reader.LoadModelFromBuffer(ChunkOf(image)), c.loads ? image.size() : 0u);
    if (c.loads) {
      EXPECT_FLOAT_EQ(Cost(reader, {kBaseCat, kBaseSat}, nullptr), -4.0f);
    }
  }
}

TEST(ComposedLoadTest, TheFirstOfOverlappingRangesWins) {
  const std::string base = testing::ComposedBaseImage();
  // Both parts cover alice and bob but give the pair different costs, 4 here and 0 in the flat
  // one, so the cost tells which range was chosen.
  ComposedPart flat = testing::NamesPart(testing::NamesImage(true));
  flat.last_word_id = 300;
  for (bool names_first : {true, false}) {
    std::vector<ComposedPart> parts = {testing::NamesPart(), flat};
    // Swapping the parts changes nothing but their order in the image, so the result depends on
    // position and not on the width of the range.
    if (!names_first) std::swap(parts[0], parts[1]);
    ComposedNGramModelReader reader;
    ASSERT_NE(reader.LoadModelFromBuffer(ChunkOf(WriteComposedModel(base, parts))), 0u);
    EXPECT_FLOAT_EQ(Cost(reader, {kAlice, kBob}, nullptr), names_first ? -4.0f : 0.0f);
  }
}

TEST(ComposedLoadTest, PartsMayLieAtAnyOffset) {
  const std::string base = testing::ComposedBaseImage();
  // The base image right after the 12-byte header, 4 bytes off the 8-byte grid.
  std::string image = U32(0) + U32(12) + U32(static_cast<uint32_t>(base.size())) + base;
  // An image length must be a multiple of 8. The 12 header bytes and these 4 make 16, which keeps
  // the total on the grid.
  image.append(4, '\0');
  ComposedNGramModelReader reader;
  ASSERT_EQ(reader.LoadModelFromBuffer(ChunkOf(image)), image.size());
  EXPECT_FLOAT_EQ(Cost(reader, {kBaseCat, kBaseSat}, nullptr), -4.0f);
}

TEST(ComposedLoadTest, RefusesDamagedImagesAndKeepsWhatItHad) {
  const std::string good = testing::SmallComposedImage();
  // Works on a fresh copy of the good image, so each damaged image differs from it in a single
  // field.
  auto with_u32 = [&good](size_t offset, uint32_t value) {
    std::string image = good;
    std::memcpy(image.data() + offset, &value, sizeof value);
    return image;
  };
  const std::string kDamaged[] = {
      std::string(),
      good.substr(0, good.size() - 4),    // not a multiple of 8
      U32(0) + U32(0) + U32(0) + U32(0),  // no base model
      with_u32(0, 0x10000000),            // more records than bytes
      with_u32(4, 0xfffffff8),            // base past the end
      with_u32(12, 0),                    // the sub-model is the whole composed image
      with_u32(16, 0xffffffff),           // sub-model past the end
  };
  ComposedNGramModelReader reader;
  ASSERT_NE(reader.LoadModelFromBuffer(ChunkOf(good)), 0u);
  for (const std::string& image : kDamaged) {
    ScopedLogCapture capture;
    EXPECT_EQ(reader.LoadModelFromBuffer(ChunkOf(image)), 0u);
  }
  // The sum of token 8 and names 12 needs both the base and the sub-model, so neither was lost in
  // the failed loads.
  EXPECT_FLOAT_EQ(Cost(reader, {kBaseCat, kAlice}, nullptr), -20.0f);
}

TEST(ComposedLoadTest, NestingIsBounded) {
  std::string image = testing::ComposedBaseImage();
  for (int depth = 1; depth <= ComposedNGramModelReader::kMaxNesting + 1; ++depth) {
    // The image grows from round to round. Depth 1 wraps the bare base; later rounds put the
    // composed type name before the previous image and wrap it again, which adds one level.
    image = WriteComposedModel(depth == 1 ? image : WithTypeName("ComposedNGramModelReader", image),
                               {});
    ComposedNGramModelReader reader;
    const bool loads = depth <= ComposedNGramModelReader::kMaxNesting;
    EXPECT_EQ(reader.LoadModelFromBuffer(ChunkOf(image)), loads ? image.size() : 0u) << depth;
    if (loads) {
      // Without sub-models the layers add no cost, so the base's -4 must come through at every
      // permitted depth.
      EXPECT_FLOAT_EQ(Cost(reader, {kBaseCat, kBaseSat}, nullptr), -4.0f);
    }
  }
}

TEST(ComposedLoadTest, WithoutSubModelsEveryLookupIsTheBaseModels) {
  BigramModelReader base;
  const std::string base_image = testing::ComposedBaseImage();
  ASSERT_NE(base.LoadModelFromBuffer(ChunkOf(base_image)), 0u);
  ComposedNGramModelReader reader;
  ASSERT_NE(reader.LoadModelFromBuffer(ChunkOf(WriteComposedModel(base_image, {}))), 0u);
  // Covers all 25 pairs, including ids that belong to the token and to the names range, which have
  // no special meaning when there are no sub-models.
  for (uint32_t prev : {0u, kBaseCat, kBaseDog, kNamesToken, kAlice}) {
    for (uint32_t word : {kBaseCat, kBaseSat, kNamesToken, kAlice, kBob}) {
      // The two start values differ, so the comparison of orders would also fail if neither lookup
      // wrote one.
      int base_order = -1;
      int order = -2;
      // Compared exactly, not approximately: the composed reader must pass the base's result on
      // without further arithmetic that changes it.
      EXPECT_EQ(Cost(reader, {prev, word}, &order), Cost(base, {prev, word}, &base_order));
      EXPECT_EQ(order, base_order);
    }
  }
  std::vector<uint32_t> ids;
  std::vector<float> log_probs;
  int count = -1;
  const uint32_t begin = 0;
  reader.LookupNextWords(&begin, 1, 0, &count, &ids, &log_probs, nullptr);
  // With no ranges there is no token to drop, so the id is offered like an ordinary word.
  EXPECT_THAT(ids, ElementsAre(kBaseCat, kNamesToken));
  EXPECT_THAT(reader.ranges(), IsEmpty());
}

}  // namespace
}  // namespace i18n_input::engine::hmm
