// Language models enrolled with the data manager and loaded on first use.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "base/log_sink.h"
#include "data/data_manager.h"
#include "model/ngram/language_model_reader_base.h"
#include "proto/data.pb.h"
#include "tests/model/small_models.h"

namespace i18n_input::engine::hmm {
namespace {

using testing::ChunkOf;

// The scored word goes last, because LookupNGram gives the cost of the last word after those
// before it. Costs come back negated, so a cost of 4 reads as -4.
float BigramCost(const LanguageModelReaderBase& model, uint32_t prev, uint32_t word) {
  const uint32_t words[] = {prev, word};
  return model.LookupNGram(words, 2, nullptr, nullptr);
}

// Enrolling takes only a type and bytes; the type decides which reader class GetLanguageModel
// builds later, and the two names confirm the choice.
TEST(LanguageModelDataTest, DataTypesSixAndTwentySixMakeTheirReaders) {
  DataManager manager;
  ASSERT_TRUE(manager.AddData("composed", DataEnrollment(proto::DataInfo::COMPOSED_NGRAM_MODEL,
                                                         ChunkOf(testing::SmallComposedImage()))));
  ASSERT_TRUE(manager.AddData("array", DataEnrollment(proto::DataInfo::ARRAY_BIGRAM_MODEL,
                                                      ChunkOf(testing::SmallArrayImage()))));
  DataRef<LanguageModelReaderBase> composed = manager.GetLanguageModel("composed");
  ASSERT_TRUE(composed);
  EXPECT_EQ(composed->GetName(), "i18n_input.engine.hmm.ComposedNGramModelReader");
  // The base model charges 8 for the names token after cat and the names sub-model charges 12 for
  // alice after cat, so the sum is 20.
  EXPECT_FLOAT_EQ(BigramCost(*composed, testing::kBaseCat, testing::kAlice), -20.0f);
  DataRef<LanguageModelReaderBase> array = manager.GetLanguageModel("array");
  ASSERT_TRUE(array);
  EXPECT_EQ(array->GetName(), "i18n_input.engine.hmm.ArrayBigramModelReader");
  EXPECT_FLOAT_EQ(BigramCost(*array, testing::kCat, testing::kSat), -4.0f);

  // Every consumer shares the one loaded reader.
  EXPECT_EQ(manager.GetLanguageModel("composed").get(), composed.get());
}

// Enrolling succeeds even though type and bytes disagree, because the mismatch shows only when the
// model is first requested.
TEST(LanguageModelDataTest, AnImageOfAnotherKindIsNotCreated) {
  DataManager manager;
  ASSERT_TRUE(manager.AddData("wrong", DataEnrollment(proto::DataInfo::COMPOSED_NGRAM_MODEL,
                                                      ChunkOf(testing::SmallArrayImage()))));
  ScopedLogCapture capture;
  // The failed load gives an empty reference, and the log line carries the enrolled name so that
  // the bad entry can be found.
  EXPECT_FALSE(manager.GetLanguageModel("wrong"));
  EXPECT_THAT(capture.messages(), ::testing::Contains("Unable to create data wrong"));
}

}  // namespace
}  // namespace i18n_input::engine::hmm
