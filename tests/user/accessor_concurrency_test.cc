/*
 * Checks that two threads, each with its own accessor, can learn into one shared dictionary
 * without losing counts. Both run Learn, which mixes updates with exports, saves and refreshes;
 * the main thread joins them and then reads the totals. The accessors get pointers to the managers
 * of one SyllableWorld, which is declared first so that it outlives them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "storage/persister.h"
#include "tests/user/accessor_test_util.h"
#include "tests/user/key_generator_fixtures.h"
#include "user/accessor.h"

namespace i18n_input::engine::hmm::testing {
namespace {

using ::testing::IsSupersetOf;

constexpr char kWords[] = "words";
constexpr int kRounds = 150;

// Counts one word that both accessors learn and one of its own, and reads, saves and refreshes
// in between.
void Learn(MutableDictionaryAccessor* accessor, const std::vector<std::string>& own_tokens,
           const std::string& own_word) {
  const std::string shared_word = std::string(kNiCharacter) + kHaoCharacter;
  // The counts come before the reads, so the total is above 0 even in round 0. Refreshes fall in
  // rounds 0, 50 and 100.
  for (int round = 0; round < kRounds; ++round) {
    EXPECT_TRUE(accessor->AddCount({"ni", "hao"}, shared_word, 1));
    EXPECT_TRUE(accessor->AddCount(own_tokens, own_word, 1));
    if (round % 10 == 0) {
      std::vector<MutableDictionaryAccessorInterface::Entry> entries;
      EXPECT_TRUE(accessor->ExportEntries(0, &entries));
      MemoryChunk image;
      MemoryChunkStoragePersister persister(&image);
      EXPECT_TRUE(accessor->Persist(&persister));
      EXPECT_GT(accessor->GetDictionaryCount(), 0);
    }
    if (round % 50 == 0) accessor->RefreshData();
  }
}

TEST(AccessorConcurrencyTest, TwoAccessorsLearnIntoOneDictionaryConcurrently) {
  SyllableWorld world;
  world.EnrollUserDictionary(kWords);
  MutableDictionaryAccessor first(SyllableWorld::kOwner, SyllableWorld::kUser, kWords,
                                  &world.data_manager, &world.setting_manager);
  MutableDictionaryAccessor second(SyllableWorld::kOwner, SyllableWorld::kUser, kWords,
                                   &world.data_manager, &world.setting_manager);
  ASSERT_NE(first.dictionary(), nullptr);
  ASSERT_EQ(first.dictionary(), second.dictionary());

  std::thread one(Learn, &first, std::vector<std::string>{"ma"}, kMaCharacter);
  std::thread two(Learn, &second, std::vector<std::string>{"hao"}, kHaoCharacter);
  one.join();
  two.join();

  const std::string shared_word = std::string(kNiCharacter) + kHaoCharacter;
  // The export holds derived keys too, so a superset is enough. Both threads count the shared
  // word: 2 * 150 = 300.
  EXPECT_THAT(
      Exported(&first),
      IsSupersetOf(
          {FormatString("[ni hao] %s count %d kind 0 canonical modified", shared_word.c_str(),
                        2 * kRounds),
           FormatString("[ma] %s count %d kind 0 canonical modified", kMaCharacter, kRounds),
           FormatString("[hao] %s count %d kind 0 canonical modified", kHaoCharacter, kRounds)}));
  // Two threads add 2 per round: 4 * 150 = 600. Derived keys add nothing to this total.
  EXPECT_EQ(second.GetDictionaryCount(), 4 * kRounds);
}

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
