// The generation model over real user dictionaries: their counts weigh them, their smoothing
// comes from the generation-model setting, and a word they share with the main and secondary
// dictionaries comes out once, its score rising as the user types it.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dictionary/dictionary_interface.h"
#include "gtest/gtest.h"
#include "model/generation/generation_model.h"
#include "tests/model/generation_test_support.h"
#include "user/user_dictionary.h"

namespace i18n_input::engine::hmm {
namespace {

using testing::DrainRecords;
using testing::GenerationFixture;
using testing::kAny;
using testing::kMain;
using testing::kPlain;
using testing::kSecondary;
using testing::kUser;
using testing::Merged;
using testing::MixedScore;
using testing::ScoreOf;
using testing::ValueWord;

// The largest gap between a cost and its nearest quantized level.
constexpr float kHalfLevel = 10.0f / 255.0f;

// Adds n to whatever count the entry already has; it doesn't set the count.
bool Count(UserDictionary* dictionary, const std::string& key, const std::string& word, int n) {
  return dictionary->AddCount(key, word, n, /*canonical=*/true, /*value_key=*/false, /*kind=*/0);
}

// Each user dictionary is weighed by its part of all user counts, 30 and 10 out of 40 here, with
// "none" left empty on purpose.
TEST(GenerationUserTest, CountsSetTheWeightsOfTheUserDictionaries) {
  GenerationFixture fixture;
  UserDictionary* thirty = fixture.AddUserDictionary("thirty");
  UserDictionary* ten = fixture.AddUserDictionary("ten");
  UserDictionary* none = fixture.AddUserDictionary("none");
  ASSERT_TRUE(Count(thirty, "a", "x", 30));
  ASSERT_TRUE(Count(ten, "a", "y", 10));
  fixture.AddDictionary("main", {{"a", "x", 1, ValueWord(1)}});
  fixture.SetMembers({{kMain, "main"}, {kUser, "thirty"}, {kUser, "ten"}, {kUser, "none"}});
  GenerationModel& model = fixture.Refreshed();
  // The total of 40 is shared by every interpolator, including that of the main dictionary and the
  // one behind -1.
  for (int32_t index : {-1, 0, 1, 2, 3}) EXPECT_EQ(model.GetInterpolator(index).count(), 40);
  EXPECT_FLOAT_EQ(model.GetInterpolator(1).user_log_weight(), std::log(0.75f));
  EXPECT_FLOAT_EQ(model.GetInterpolator(2).user_log_weight(), std::log(0.25f));
  // No counts: weight 0, not minus infinity.
  EXPECT_EQ(model.GetInterpolator(3).user_log_weight(), 0.0f);
  // Member 0 is not a user dictionary, so it takes no part in the split.
  EXPECT_EQ(model.GetInterpolator(0).user_log_weight(), 0.0f);

  // Weights follow the counts when recomputed, not before.
  ASSERT_TRUE(Count(none, "a", "z", 40));
  // The dictionary has changed but the model still shows the old total, because totals and weights
  // are computed together and then kept.
  EXPECT_EQ(model.GetInterpolator(3).count(), 40);
  model.UpdateUserDictionaryWeights();
  // 40 old counts and 40 new ones make 80, of which "none" now holds half.
  EXPECT_EQ(model.GetInterpolator(3).count(), 80);
  EXPECT_FLOAT_EQ(model.GetInterpolator(3).user_log_weight(), std::log(0.5f));

  // With every count gone, every interpolator counts 1 and weighs 0.
  for (auto [dictionary, word] : {std::pair{thirty, "x"}, {ten, "y"}, {none, "z"}}) {
    // Each dictionary holds exactly one word, so a single removal brings its total to 0.
    ASSERT_TRUE(dictionary->Remove("a", word));
  }
  model.UpdateUserDictionaryWeights();
  for (int32_t index : {-1, 1, 2, 3}) {
    // The total is 0, but the count is held at 1.
    EXPECT_EQ(model.GetInterpolator(index).count(), 1);
    EXPECT_EQ(model.GetInterpolator(index).user_log_weight(), 0.0f);
  }
}

// Smoothing travels from the setting through the refresh into the dictionary itself, so the test
// reads the stored cost there and not through the model. A user dictionary listed as main is the
// exception and stays unsmoothed.
TEST(GenerationUserTest, SmoothingReachesUserDictionariesThatAreNotMain) {
  for (const uint32_t kind : {kUser, kSecondary, kPlain, kMain}) {
    SCOPED_TRACE(kind);
    // A new fixture per kind, so that smoothing set for one kind can't carry over to the next.
    GenerationFixture fixture;
    UserDictionary* user = fixture.AddUserDictionary("user");
    ASSERT_TRUE(Count(user, "k", "w", 10));
    fixture.SetMembers({{kind, "user"}});
    proto::GenerationModelSetting setting;
    auto* dictionary = setting.add_dictionary_setting();
    dictionary->set_data_id("user");
    // Equal to the entry's count of 10, which makes the expected cost -ln(10 / 20) = ln 2, about
    // 0.693. Without smoothing it is -ln(10 / 10) = 0.
    dictionary->set_smoothing(10);
    fixture.SetGenerationSetting(setting);
    fixture.Refreshed();
    // The entry's cost is -ln(10 / (10 + smoothing)).
    const float expected_cost = kind == kMain ? 0.0f : std::log(2.0f);
    MemoryChunk payload;
    auto iterator = user->NewKeyIterator(DictionaryInterface::kExactMatch);
    ASSERT_TRUE(iterator->Extend("k", 1));
    ASSERT_TRUE(iterator->GetPayload(&payload));
    // The byte goes through uint8_t because char may be signed, and an index above 127 would turn
    // negative. For ln 2 the nearest level is 9, or about 0.706, which is within half a level of
    // 0.693.
    EXPECT_NEAR(-ScoreOf(static_cast<uint8_t>(payload.data()[0])), expected_cost, kHalfLevel);
  }
}

// "cat" in a main, a secondary and a user dictionary; the user has also typed "cab".
class UserWordTest : public ::testing::Test {
 protected:
  // The user's total starts at 4, 1 for "cat" and 3 for "cab", and the tests below depend on these
  // numbers. The three scores of "cat" differ between the dictionaries, so a record shows which
  // one each came from.
  void SetUp() override {
    fixture_.AddDictionary("main", {{"ca", "cat", 0, ValueWord(40, 7)}});
    fixture_.AddDictionary("secondary", {{"ca", "cat", 25, ValueWord(25)}});
    user_ = fixture_.AddUserDictionary("user");
    ASSERT_TRUE(Count(user_, "ca", "cat", 1));
    ASSERT_TRUE(Count(user_, "ca", "cab", 3));
    fixture_.SetMembers({{kMain, "main"}, {kSecondary, "secondary"}, {kUser, "user"}});
    fixture_.Refreshed();
  }

  // The record of "cat" through each iterator that the user dictionary serves.
  std::vector<EntryData> CatRecords() {
    const GenerationModel& model = fixture_.model();
    std::vector<std::vector<Merged>> found;
    auto tokens = model.NewTokenIterator(DictionaryInterface::kExactMatch);
    // A failed Extend adds no list here; the check for four records at the end catches it.
    if (tokens->Extend(kAny, "ca", 2)) found.push_back(DrainRecords(tokens.get()));
    // As a prefix "ca" matches "cab" as well as "cat", whereas the exact iterator below needs the
    // whole word.
    auto prefix = model.NewWordIterator(true);
    if (prefix->Extend("ca", 2)) found.push_back(DrainRecords(prefix.get()));
    auto exact = model.NewWordIterator(false);
    if (exact->Extend("cat", 3)) found.push_back(DrainRecords(exact.get()));
    // This iterator works by level: the edge leads from the root to level 1, and the iterator has
    // to move there before its records can be read.
    auto bfs = model.NewBFSIterator({0, DictionaryInterface::kExactMatch});
    BFSExpandEdge edge;
    edge.target_level = 1;
    edge.text = "ca";
    edge.start_at_root = true;
    bfs->Expand(kAny, edge);
    bfs->MoveToLevel(1);
    found.push_back(DrainRecords(bfs.get()));
    std::vector<EntryData> cats;
    for (const std::vector<Merged>& records : found) {
      int seen = 0;
      for (const Merged& record : records) {
        if (record.word != "cat") continue;
        ++seen;
        cats.push_back(record.entry);
      }
      // One record per iterator means that the three dictionaries were merged; unmerged, "cat"
      // would show up several times. EXPECT is used since ASSERT can't return from a function that
      // gives a value.
      EXPECT_EQ(seen, 1);
    }
    EXPECT_EQ(cats.size(), 4u);
    return cats;
  }

  GenerationFixture fixture_;
  UserDictionary* user_ = nullptr;
};

// Checks the merged record against an independent calculation at several counts, and checks that
// the score rises strictly from one round to the next.
TEST_F(UserWordTest, ComesOutOnceWithTheInterpolatedScoreAndRisesWithItsCounts) {
  float previous = -1000.0f;
  // The additions pile up: "cat" goes through 1, 5, 25 and 225, and the total through 4, 8, 28 and
  // 228.
  for (const int more : {0, 4, 20, 200}) {
    SCOPED_TRACE(more);
    if (more > 0) {
      ASSERT_TRUE(Count(user_, "ca", "cat", more));
    }
    // Adding counts doesn't change the model's total, so the weights must be recomputed before the
    // records are read.
    fixture_.model().UpdateUserDictionaryWeights();
    const int64_t total = user_->GetTotalCount();
    // The 3 counts of "cab" never change, so the rest belong to "cat".
    const int64_t cat = total - 3;
    for (const EntryData& entry : CatRecords()) {
      // All three members hold the word, but the record takes its id from the main dictionary at
      // index 0. The user's part is traced by its own index, 2.
      EXPECT_EQ(GenerationModel::MemberOf(entry.id), 0);
      EXPECT_EQ(entry.single_source, 0);
      EXPECT_EQ(entry.user_dictionary_index, 2);
      EXPECT_FLOAT_EQ(entry.value_score, ScoreOf(40));
      EXPECT_FLOAT_EQ(entry.secondary_score, ScoreOf(25));
      // Starts at ln(1 / 4). The dictionary stores the value quantized, hence the tolerance of
      // half a level.
      EXPECT_NEAR(entry.user_score, std::log(static_cast<double>(cat) / total), kHalfLevel);
      // One user dictionary: its share is all of the count.
      EXPECT_NEAR(entry.score,
                  MixedScore(static_cast<double>(total) * 0.0002, entry.value_score,
                             entry.secondary_score, entry.user_score),
                  2e-5);
      EXPECT_GT(entry.score, previous);
    }
    // Set after the loop, so that all four records are compared with the round before and not with
    // each other.
    previous = CatRecords()[0].score;
  }
}

// No other member knows "cab", so the user dictionary supplies the id as well as the score. The
// lookup by id must then find the word there.
TEST_F(UserWordTest, AWordOnlyTheUserTypedComesFromTheUserDictionary) {
  auto iterator = fixture_.model().NewWordIterator(false);
  ASSERT_TRUE(iterator->Extend("cab", 3));
  EntryData entry;
  ASSERT_TRUE(iterator->GetCurrent(&entry));
  EXPECT_EQ(GenerationModel::MemberOf(entry.id), 2);
  EXPECT_EQ(entry.value_score, EntryData::kNoScore);
  // 3 of the 4 counts made in SetUp.
  EXPECT_NEAR(entry.user_score, std::log(3.0 / 4.0), kHalfLevel);
  std::string word;
  ASSERT_TRUE(fixture_.model().GetValueById(entry.id, &word));
  EXPECT_EQ(word, "cab");
}

}  // namespace
}  // namespace i18n_input::engine::hmm
