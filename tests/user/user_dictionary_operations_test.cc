// The learning operations and compaction, on both user dictionary classes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/user/user_dictionary_test_util.h"
#include "user/user_dictionary.h"
#include "user/user_dictionary_clock.h"

namespace i18n_input::engine::hmm::testing {
namespace {

using user_dictionary::kSecondsPerDay;
using user_dictionary::ScopedFixedClock;

// The value is below 65536, so the 16-bit day field stores it unchanged, and the days shortly
// after it do not wrap either.
constexpr int64_t kDay = 20000;

// Each test gets an empty dictionary of the class named by the parameter, under a clock that
// stands still until a test moves it. Changes go through the dictionary's own methods, and At()
// and total() then check the stored pairs and the running total separately, since either could go
// wrong while the other stays right.
class UserDictionaryOperationsTest : public ::testing::TestWithParam<const char*> {
 protected:
  UserDictionaryOperationsTest()
      : clock_(kDay * kSecondsPerDay), dictionary_(NewEmptyUserDictionary(GetParam())) {}

  // The stored fields of a pair; count 9999 marks a missing one.
  Fields At(const std::string& key, const std::string& value) {
    // The whole content is read afresh on each call, so the result is what is stored now. A
    // removed pair is still found here with count 0, which is why the marker for a missing pair
    // has to be some other number.
    const Contents contents = ReadContents(*dictionary_);
    const auto found = contents.find({key, value});
    return found == contents.end() ? Fields{.count = 9999} : found->second;
  }

  // The value is fixed to "w", canonical to true and value_key to false. Tests that need other
  // flags call InsertOrUpdate directly, whose last five arguments are count, modified, canonical,
  // value_key and kind.
  bool Insert(const std::string& key, int32_t count, int32_t kind, bool modified = true) {
    return dictionary_->InsertOrUpdate(key, "w", count, modified, true, false, kind);
  }

  int64_t total() const { return dictionary_->GetTotalCount(); }

  // Declared before dictionary_ because members are constructed in declaration order: the time is
  // already fixed when the dictionary is made, and stays fixed until after it is destroyed.
  ScopedFixedClock clock_;
  std::unique_ptr<UserDictionary> dictionary_;
};

TEST_P(UserDictionaryOperationsTest, InsertWritesAllFieldsDatedToday) {
  ASSERT_TRUE(dictionary_->InsertOrUpdate("k", "w", 5, true, true, true, 1));
  EXPECT_EQ(At("k", "w"), (Fields{.count = 5,
                                  .modified = true,
                                  .canonical = true,
                                  .value_key = true,
                                  .day = static_cast<uint16_t>(kDay),
                                  .kind = 1}));
  EXPECT_EQ(total(), 5);
  // Dates wrap at 65536 days.
  clock_.Set((65536 + 3) * kSecondsPerDay);
  // The count must not be below the stored 5, or an update of the same kind would be ignored. With
  // 6 the flags are replaced too, even from true to false, and the total moves by the difference
  // of 1.
  ASSERT_TRUE(dictionary_->InsertOrUpdate("k", "w", 6, false, false, false, 1));
  EXPECT_EQ(At("k", "w"), (Fields{.count = 6, .day = 3, .kind = 1}));
  EXPECT_EQ(total(), 6);
}

// A lower kind number is the stronger one: 0 beats 1, and 2 marks a derived pair. A request that
// loses against the stored entry still returns true, so the result alone does not tell whether
// anything was written.
TEST_P(UserDictionaryOperationsTest, InsertKeepsStrongerEntriesAndNeverLowersTheSameKind) {
  ASSERT_TRUE(Insert("k", 4, 0));
  EXPECT_TRUE(Insert("k", 9, 1));  // a weaker kind changes nothing
  EXPECT_EQ(At("k", "w").count, 4u);
  EXPECT_TRUE(Insert("k", 3, 0));  // nor does a lower count of the same kind
  EXPECT_EQ(At("k", "w").count, 4u);
  ASSERT_TRUE(Insert("k", 7, 0));
  EXPECT_EQ(At("k", "w").count, 7u);
  EXPECT_EQ(total(), 7);

  ASSERT_TRUE(Insert("j", 5, 1));
  // The total follows the replacement: 7 for "k" plus 5 for "j" was 12, and now it is 7 + 2 = 9.
  ASSERT_TRUE(Insert("j", 2, 0));  // a stronger kind overwrites, even with a lower count
  EXPECT_EQ(At("j", "w").count, 2u);
  EXPECT_EQ(At("j", "w").kind, 0u);
  EXPECT_EQ(total(), 9);

  ASSERT_TRUE(Insert("d", 9, 2));  // derived: count 1, outside the total
  EXPECT_EQ(At("d", "w").count, 1u);
  EXPECT_EQ(total(), 9);
  // The total rises by the full 3, from 9 to 12, and not by 3 - 1, because the stored count of 1
  // was never part of it.
  ASSERT_TRUE(Insert("d", 3, 0));  // counted from 0 on once it is no longer derived
  EXPECT_EQ(total(), 12);
}

// Count 0 with modified false erases a stored pair outright, so the number of entries falls to 0.
// This differs from Remove, which leaves an entry with count 0 behind. On an absent pair, a count
// of 0 or below is refused and stores nothing.
TEST_P(UserDictionaryOperationsTest, InsertOfCountZeroDeletesForGood) {
  EXPECT_FALSE(Insert("k", 0, 0, /*modified=*/false));  // nothing to delete
  EXPECT_FALSE(Insert("k", -1, 0));
  EXPECT_FALSE(Insert("k", 0, 0, /*modified=*/true));
  ASSERT_TRUE(Insert("k", 4, 0));
  ASSERT_TRUE(Insert("k", 0, 0, /*modified=*/false));
  EXPECT_EQ(dictionary_->GetNumEntries(), 0u);
  EXPECT_EQ(total(), 0);
}

TEST_P(UserDictionaryOperationsTest, CountsRiseAndFallAsModifiedEntries) {
  EXPECT_FALSE(dictionary_->AddCount("k", "w", 0, true, false, 0));
  ASSERT_TRUE(dictionary_->AddCount("k", "w", 2, false, false, 0));  // inserted
  EXPECT_EQ(At("k", "w"), (Fields{.count = 2, .modified = true, .day = kDay % 65536}));
  // This sets the canonical flag and clears the modified one, so that the next AddCount shows
  // which it keeps and which it changes. The count 3 is above the stored 2 and therefore replaces
  // it.
  ASSERT_TRUE(Insert("k", 3, 0, /*modified=*/false));
  clock_.Set((kDay + 1) * kSecondsPerDay);
  // 3 + 4 = 7, dated to the new day. The modified flag comes back although the entry was just
  // written without it.
  ASSERT_TRUE(dictionary_->AddCount("k", "w", 4, false, true, 0));
  // The stored canonical flag stays; the given value_key is taken.
  EXPECT_EQ(At("k", "w"), (Fields{.count = 7,
                                  .modified = true,
                                  .canonical = true,
                                  .value_key = true,
                                  .day = (kDay + 1) % 65536}));
  EXPECT_EQ(total(), 7);

  EXPECT_FALSE(dictionary_->DecreaseCount("k", "w", 0, false, 0));
  EXPECT_FALSE(dictionary_->DecreaseCount("absent", "w", 1, false, 0));
  // Taking 10 from 7 stops at 0, and the total drops by the 7 really taken, not by 10. The entry
  // itself stays, marked as modified.
  ASSERT_TRUE(dictionary_->DecreaseCount("k", "w", 10, false, 0));
  EXPECT_EQ(At("k", "w").count, 0u);
  EXPECT_TRUE(At("k", "w").modified);
  EXPECT_EQ(total(), 0);
  EXPECT_TRUE(dictionary_->DecreaseCount("k", "w", 1, false, 0));  // nothing left to change
  EXPECT_EQ(dictionary_->GetNumEntries(), 1u);
}

TEST_P(UserDictionaryOperationsTest, DerivedRequestsLeaveStrongerEntriesAndStayAtOne) {
  ASSERT_TRUE(Insert("k", 5, 1));
  // The request is of the weaker kind 2, so it succeeds without touching the entry of kind 1: the
  // count stays 5 instead of becoming 8.
  EXPECT_TRUE(dictionary_->AddCount("k", "w", 3, true, false, 2));
  EXPECT_EQ(At("k", "w").count, 5u);
  EXPECT_EQ(dictionary_->GetNumEntries(), 1u);

  ASSERT_TRUE(dictionary_->AddCount("d", "w", 3, true, false, 2));
  EXPECT_EQ(At("d", "w").count, 1u);
  // The derived count of 1 is not carried over, so the result is 2 and not 3. The total becomes 5
  // + 2 = 7.
  ASSERT_TRUE(dictionary_->AddCount("d", "w", 2, true, false, 0));  // 2, no longer derived
  EXPECT_EQ(At("d", "w").count, 2u);
  EXPECT_EQ(At("d", "w").kind, 0u);
  EXPECT_EQ(total(), 7);
  ASSERT_TRUE(Insert("e", 1, 2));
  // A derived pair can fall to 0 as well, but the total stays at 7 because its count was never
  // added.
  ASSERT_TRUE(dictionary_->DecreaseCount("e", "w", 1, false, 2));
  EXPECT_EQ(At("e", "w").count, 0u);
  EXPECT_EQ(total(), 7);
}

TEST_P(UserDictionaryOperationsTest, RemovalIsRememberedUntilMarkedUnmodified) {
  ASSERT_TRUE(Insert("k", 4, 0));
  ASSERT_TRUE(Insert("j", 2, 0));
  // The entry stays with count 0, dated and marked as modified, so the removal can still be seen.
  // A second Remove finds nothing left to remove and returns false.
  ASSERT_TRUE(dictionary_->Remove("k", "w"));
  EXPECT_EQ(At("k", "w"), (Fields{.count = 0, .modified = true, .canonical = true, .day = kDay}));
  EXPECT_EQ(total(), 2);
  EXPECT_FALSE(dictionary_->Remove("k", "w"));
  EXPECT_FALSE(dictionary_->Remove("absent", "w"));
  EXPECT_FALSE(dictionary_->MarkAsUnmodifiedIfCount("k", "w", 1));
  // Once a removal is marked as unmodified its entry goes away: of the two entries only "j" is
  // left. The conditional call before it changed nothing, since the stored count is 0 and not 1.
  ASSERT_TRUE(dictionary_->MarkAsUnmodified("k", "w"));
  EXPECT_EQ(dictionary_->GetNumEntries(), 1u);

  // A counted entry keeps its day when it is marked.
  clock_.Set((kDay + 5) * kSecondsPerDay);
  // The mark is cleared only if the count is still the one given. Here 2 is stored and 3 is asked
  // for, so the entry stays modified.
  EXPECT_FALSE(dictionary_->MarkAsUnmodifiedIfCount("j", "w", 3));
  EXPECT_TRUE(At("j", "w").modified);
  ASSERT_TRUE(dictionary_->MarkAsUnmodifiedIfCount("j", "w", 2));
  EXPECT_EQ(At("j", "w"), (Fields{.count = 2, .canonical = true, .day = kDay}));
  EXPECT_TRUE(dictionary_->MarkAsUnmodified("j", "w"));
  EXPECT_FALSE(dictionary_->MarkAsUnmodified("absent", "w"));
  EXPECT_EQ(total(), 2);
}

TEST_P(UserDictionaryOperationsTest, CountsAboveTheLayoutsLimitKeepTheTotalTrue) {
  // The stored count is capped at 0x7ffffff, which is 27 bits. The total has to grow by the capped
  // count, or it would no longer match the sum of the entries.
  ASSERT_TRUE(Insert("k", 0x7fffffff, 0));
  EXPECT_EQ(At("k", "w").count, 0x7ffffffu);
  EXPECT_EQ(total(), 0x7ffffff);
  // The entry is already at the cap, so adding 5 changes neither count nor total. Had the total
  // taken the 5, it would be too high by 5 after the decrease below.
  ASSERT_TRUE(dictionary_->AddCount("k", "w", 5, true, false, 0));
  EXPECT_EQ(total(), 0x7ffffff);
  ASSERT_TRUE(dictionary_->DecreaseCount("k", "w", 7, false, 0));
  EXPECT_EQ(total(), 0x7ffffff - 7);
}

TEST_P(UserDictionaryOperationsTest, CompactionKeepsNinetyPercentOfTheMaximum) {
  struct Case {
    uint64_t max_entries;
    uint32_t left;
  };
  // Ten entries are below a maximum of 11, so nothing goes. A maximum of 10 is reached, which
  // leaves 9; for 1, nine tenths round down to 0.
  for (const Case& c : {Case{11, 10}, Case{10, 9}, Case{1, 0}, Case{0, 0}}) {
    ASSERT_TRUE(dictionary_->Clear());
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(Insert("k" + std::to_string(i), i + 1, 0));
    ASSERT_TRUE(dictionary_->Compact(c.max_entries));
    EXPECT_EQ(dictionary_->GetNumEntries(), c.left) << c.max_entries;
    int64_t sum = 0;
    // Summing the survivors shows that each dropped entry took its count out of the total. No
    // derived pairs are stored here, so a plain sum is right.
    for (const auto& [pair, fields] : ReadContents(*dictionary_)) sum += fields.count;
    EXPECT_EQ(total(), sum);
  }
}

TEST_P(UserDictionaryOperationsTest, CompactionDropsForgottenRemovalsThenOldThenWeakEntries) {
  // A removal that the application has seen and that was not yet deleted comes from a file.
  const uint16_t day = kDay;
  // The counts add up to 50 + 50 + 1 + 9 = 110, the total given with the file. Days and flags are
  // chosen so that each ranking rule decides at least one pair.
  const std::vector<RawEntry> raw = {
      {"old", "w", WordV21(50, true, true, false, 0), day},
      {"plain", "w", WordV21(50, true, false, false, 0), day + 1},
      {"canonical-small", "w", WordV21(1, false, true, false, 0), day + 1},
      {"canonical-big", "w", WordV21(9, false, true, false, 0), day + 1},
      {"removed", "w", WordV21(0, true, true, false, 0), day + 2},
      {"forgotten", "w", WordV21(0, false, true, false, 0), day + 3},
  };
  // Total 110.
  const std::string file = CurrentFile("\x08\x6e", InnerImage(GetParam(), raw));
  ASSERT_EQ(dictionary_->Load(ChunkOf(file)), file.size());
  ASSERT_EQ(total(), 110);

  // 6 pairs, maximum 4: the best 3 stay. The forgotten removal goes first, however recent; the
  // oldest goes, however counted; of one day the canonical keys stay before a larger count.
  ASSERT_TRUE(dictionary_->Compact(4));
  // The expected list is in key order, not in order of rank. The surviving counts are 9, 1 and 0,
  // hence the total of 10.
  std::vector<std::string> keys;
  for (const auto& [pair, fields] : ReadContents(*dictionary_)) keys.push_back(pair.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"canonical-big", "canonical-small", "removed"}));
  EXPECT_EQ(total(), 10);
}

TEST_P(UserDictionaryOperationsTest, ClearEmptiesInPlaceUnderTheIteratorsThatDecodersKeep) {
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(Insert("k" + std::to_string(i), i + 1, 0));
  // Decoders keep their iterators from one keystroke to the next, across the user's edits.
  DictionaryInterface::IteratorPtr kept =
      dictionary_->NewKeyIterator(DictionaryInterface::kPrefixMatch);
  ASSERT_NE(kept, nullptr);
  // Clear must not invalidate the iterator made above: it is used again below without being
  // created anew.
  ASSERT_TRUE(dictionary_->Clear());
  EXPECT_EQ(dictionary_->GetNumEntries(), 0u);
  EXPECT_EQ(total(), 0);
  EXPECT_TRUE(ReadContents(*dictionary_).empty());
  kept->Reset();
  // Either outcome is accepted on an empty dictionary: Extend may fail, or it may succeed with
  // nothing to stand on.
  EXPECT_FALSE(kept->Extend("k", 1) && !kept->Done());
  ASSERT_TRUE(Insert("k7", 2, 0));
  // The iterator starts over, so that the same "k" can be extended again and now reach the pair
  // inserted after the clearing.
  kept->Reset();
  ASSERT_TRUE(kept->Extend("k", 1));
  std::string key;
  ASSERT_FALSE(kept->Done());
  EXPECT_TRUE(kept->GetKey(&key));
  EXPECT_EQ(key, "k7");
}

// Every test above runs once for each class name in the list, so both classes have to behave
// alike.
INSTANTIATE_TEST_SUITE_P(BothClasses, UserDictionaryOperationsTest,
                         ::testing::ValuesIn(kUserDictionaryClasses));

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
