// The prediction list over the Latin fixture: committed text fed as edges of the committed input
// type, completions from the second generation model, next words from a bigram model over the
// fixture's words.
#include "engine/candidates/prediction_candidate_list.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/log_sink.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "model/ngram/bigram_model_reader.h"
#include "storage/memory_chunk.h"
#include "tests/engine/lists_pipeline.h"
#include "tools/model/language_model_writer.h"

namespace i18n_input::engine::hmm::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

std::vector<std::string> Texts(const PredictionCandidateList& list) {
  std::vector<std::string> texts;
  for (int i = 0; i < list.GetCount(); ++i) texts.push_back(list.GetString(i));
  return texts;
}

// A bigram model over the fixture's words in which hello is followed by world and by help.
std::unique_ptr<BigramModelReader> NextWordModel(const LanguageFixture& fixture) {
  std::vector<std::string> texts;
  for (const FixtureWord& word : fixture.words) texts.push_back(word.text);
  constexpr uint32_t kBegin = 0, kUnknown = 1, kExcluded = 2, kFirstWord = 3;
  const uint32_t max_id = kFirstWord + static_cast<uint32_t>(texts.size());
  std::map<std::string, uint32_t> ids;
  const std::string table =
      WriteWordIdTable({max_id, kBegin, max_id, kUnknown, kExcluded, 0}, texts, kFirstWord, &ids);
  BigramTables tables;
  tables.default_unigram = CostLevel(8.0f);
  tables.default_backoff = CostLevel(1.0f);
  tables.unigrams.assign(max_id, CostLevel(6.0f));
  tables.backoffs.assign(max_id, CostLevel(1.0f));
  tables.successors.resize(max_id);
  tables.successors[ids["hello"]] = {{static_cast<uint16_t>(ids["world"]), CostLevel(0.5f)},
                                     {static_cast<uint16_t>(ids["help"]), CostLevel(2.0f)}};
  const std::string image = WriteBigramModel(table, tables);
  MemoryChunk chunk;
  if (!chunk.Resize(image.size())) return nullptr;
  std::memcpy(chunk.mutable_data(), image.data(), image.size());
  auto model = std::make_unique<BigramModelReader>();
  if (model->LoadModelFromBuffer(chunk) == 0) return nullptr;
  return model;
}

class Predictions : public ::testing::Test {
 protected:
  explicit Predictions(bool viterbi_contexts = false) : latin_(LatinFixture()) {
    world_.Enroll(latin_);
    proto::DecoderSetting setting = PinyinListSetting();
    setting.set_predict_without_separator(viterbi_contexts);
    pipeline_ = std::make_unique<ListsPipeline>(latin_, &world_, setting, "BFSTokenDecoder");
    model_ = NextWordModel(latin_);
  }
  // One committed edge per character.
  void Commit(const std::string& text) {
    for (const char c : text) CommitEdge(std::string(1, c));
  }
  // The token decoder reports that it does not take committed text.
  void CommitEdge(const std::string& text) {
    const ScopedLogCapture quiet;
    pipeline_->Commit(text);
  }
  PredictionCandidateList& list() { return pipeline_->predictions(); }

  LanguageFixture latin_;
  DecoderWorld world_;
  std::unique_ptr<ListsPipeline> pipeline_;
  std::unique_ptr<BigramModelReader> model_;
};

TEST_F(Predictions, CompletionsOfTheWholeCommittedText) {
  ASSERT_NE(model_, nullptr);
  list().SetLanguageModel(model_.get());
  Commit("he");
  ASSERT_TRUE(list().Fill());
  // hello and help; he itself is no word.
  EXPECT_THAT(Texts(list()), UnorderedElementsAre("llo", "lp"));
  // Best first.
  EXPECT_GE(list().predictions()[0].score, list().predictions()[1].score);
  EXPECT_EQ(list().GetString(2), "");
  EXPECT_EQ(list().GetString(-1), "");

  // A word equal to the text completes nothing.
  pipeline_->ResetToVertex(0);
  Commit("the");
  ASSERT_TRUE(list().Fill());
  EXPECT_THAT(Texts(list()), UnorderedElementsAre("y", "n"));
}

TEST_F(Predictions, NextWordsNeedAHardBoundaryAfterTheText) {
  ASSERT_NE(model_, nullptr);
  list().SetLanguageModel(model_.get());
  CommitEdge("hello");
  ASSERT_TRUE(list().Fill());
  EXPECT_THAT(Texts(list()), IsEmpty());

  ASSERT_TRUE(pipeline_->separators().Set(1, SeparatorManager::kHardBoundary));
  ASSERT_TRUE(list().Fill());
  EXPECT_THAT(Texts(list()), ElementsAre("world", "help"));

  // Without a model, or after a word the model does not know, nothing follows.
  list().SetLanguageModel(nullptr);
  ASSERT_TRUE(list().Fill());
  EXPECT_THAT(Texts(list()), IsEmpty());
  list().SetLanguageModel(model_.get());
  pipeline_->ResetToVertex(0);
  CommitEdge("hullo");
  ASSERT_TRUE(pipeline_->separators().Set(1, SeparatorManager::kHardBoundary));
  ASSERT_TRUE(list().Fill());
  EXPECT_THAT(Texts(list()), IsEmpty());
}

TEST_F(Predictions, OnlyCommittedInputIsPredictedFrom) {
  list().SetLanguageModel(model_.get());
  // Two alternatives at one vertex.
  pipeline_->Type({"h", "j"});
  EXPECT_FALSE(list().Fill());
  EXPECT_EQ(list().GetCount(), 0);
  // A keyed edge.
  pipeline_->ResetToVertex(0);
  pipeline_->Type({"h"});
  EXPECT_FALSE(list().Fill());
  // Nothing typed: nothing to complete, but a fill.
  pipeline_->ResetToVertex(0);
  EXPECT_TRUE(list().Fill());
  EXPECT_EQ(list().GetCount(), 0);
}

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
