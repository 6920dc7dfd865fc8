/*
 * Drives a generation model through the fixture's real data and setting managers. Tests enrol
 * dictionaries and a member list, refresh the model, and then read members, entries, rates and
 * logged messages back through its public calls. Enrolling changes only what the managers hold, so
 * a test must refresh the model, or switch its user, before it can expect a new member list to
 * show. Entry ids tie the parts together: iterators hand them out, and the lookup calls must lead
 * each one back to the member it came from.
 */
#include "model/generation/generation_model.h"

#include <cstdint>
#include <string>
#include <vector>

#include "base/log_sink.h"
#include "dictionary/dictionary_interface.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "model/generation/contribution.h"
#include "tests/model/generation_test_support.h"

namespace i18n_input::engine::hmm {
namespace {

using ::testing::ElementsAre;
using testing::GenerationFixture;
using ::testing::HasSubstr;
using testing::kMain;
using testing::kPlain;
using testing::kSecondary;
using testing::kUser;
using testing::ValueWord;
using testing::WordEntry;

// Appends a new item on every call, even for an id already present, which is how the duplicate
// case below is produced. The returned message belongs to `setting` and must not outlive it.
proto::GenerationModelSetting::DictionarySetting* AddSetting(proto::GenerationModelSetting* setting,
                                                             const std::string& id) {
  auto* dictionary = setting->add_dictionary_setting();
  dictionary->set_data_id(id);
  return dictionary;
}

class GenerationModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keys are token ids as varints: 3, 300 and 5.
    fixture_.AddDictionary("main", {{"\x03", "cat", 10, ValueWord(5)},
                                    {std::string("\xac\x02\x05", 3), "dog", 20, ValueWord(6)}});
    // Shares its key and word with "main" but not its scores. Despite its id it is a static
    // dictionary, as is everything made with AddDictionary.
    fixture_.AddDictionary("user", {{"\x03", "cat", 30, ValueWord(7)}});
    fixture_.AddDictionary("other", {{"\x04", "cow", 1, ValueWord(1)}});
  }

  GenerationFixture fixture_;
};

// Enrolling the member list is not enough to load it. Until the first refresh the model must still
// give a usable iterator, one that finds nothing and is done, rather than a null pointer.
TEST_F(GenerationModelTest, IsEmptyUntilRefreshed) {
  fixture_.SetMembers({{kMain, "main"}});
  GenerationModel& model = fixture_.model();
  EXPECT_EQ(model.GetNumDictionaries(), 0u);
  auto iterator = model.NewTokenIterator(DictionaryInterface::kExactMatch);
  ASSERT_NE(iterator, nullptr);
  EXPECT_FALSE(iterator->Extend(GenerationModel::kAnyCategory, "\x03", 1));
  EXPECT_TRUE(iterator->Done());
  EXPECT_EQ(fixture_.Refreshed().GetNumDictionaries(), 1u);
}

// Four items with one unknown id leave three members. The positions close up over the gap, so
// "user", third in the setting, becomes member 1.
TEST_F(GenerationModelTest, MembersFollowTheSettingAndUnknownIdsAreSkipped) {
  fixture_.SetMembers({{kMain, "main"}, {kUser, "missing"}, {kUser, "user"}, {kMain, "main"}});
  // The capture has to exist before the refresh, since the messages it checks would be logged
  // while the members load.
  ScopedLogCapture log;
  GenerationModel& model = fixture_.Refreshed();
  ASSERT_EQ(model.GetNumDictionaries(), 3u);
  std::vector<std::string> ids;
  for (int32_t index = 0; index < 3; ++index) {
    // The name is written straight into the new vector element. The pointer is used before the
    // next emplace_back, so growth of the vector can't leave it dangling.
    ASSERT_TRUE(model.GetDictionaryDataId(index, &ids.emplace_back()));
  }
  EXPECT_THAT(ids, ElementsAre("main", "user", "main"));
  std::string id;
  // With three members the valid indexes are 0 to 2; -1 and 3 are the nearest values outside on
  // either side.
  EXPECT_FALSE(model.GetDictionaryDataId(-1, &id));
  EXPECT_FALSE(model.GetDictionaryDataId(3, &id));
  // A data id named twice is two members over one object; its index is the later one.
  EXPECT_EQ(model.GetDictionary(0), model.GetDictionary(2));
  EXPECT_EQ(model.GetDictionaryIndex("main"), 2u);
  EXPECT_EQ(model.GetDictionaryIndex("user"), 1u);
  EXPECT_EQ(model.GetDictionaryIndex("missing"), GenerationModel::kNoDictionaryIndex);
  EXPECT_EQ(model.GetKind(1), kUser);
  // The model logs nothing of its own about an id that the data manager can't supply.
  for (const std::string& line : log.messages())
    EXPECT_THAT(line, ::testing::Not(HasSubstr("missing")));
}

// "main" is placed second so that its entries carry a member index other than 0. A lookup that
// ignored the member part of an id would then go to "other" and fail here.
TEST_F(GenerationModelTest, LooksUpIdsInTheMemberThatOwnsThem) {
  fixture_.SetMembers({{kPlain, "other"}, {kMain, "main"}});
  GenerationModel& model = fixture_.Refreshed();
  auto iterator = model.NewTokenIterator(DictionaryInterface::kExactMatch);
  // Two varints in three bytes: 0xac 0x02 gives 44 + 2 * 128 = 300, and 0x05 gives 5.
  const std::string key("\xac\x02\x05", 3);
  ASSERT_TRUE(iterator->Extend(GenerationModel::kAnyCategory, key.data(), key.size()));
  EntryData entry;
  ASSERT_TRUE(iterator->GetCurrent(&entry));
  EXPECT_EQ(model.GetDictionaryIndexOfId(entry.id), 1);
  std::vector<uint32_t> tokens;
  ASSERT_TRUE(model.GetTokenIdsById(entry.id, &tokens));
  EXPECT_THAT(tokens, ElementsAre(300u, 5u));
  // The vector still holds the two tokens of the lookup above. GetTokens must replace them, since
  // appending would leave four and fail the check.
  ASSERT_TRUE(iterator->GetTokens(&tokens));
  EXPECT_THAT(tokens, ElementsAre(300u, 5u));
  std::string word;
  ASSERT_TRUE(model.GetValueById(entry.id, &word));
  EXPECT_EQ(word, "dog");
  // Members that store no fingerprint are bucketed by the same checksum as those that do.
  uint16_t fingerprint = 0;
  EXPECT_TRUE(model.GetFingerprintById(entry.id, &fingerprint));
  EXPECT_EQ(fingerprint, WordFingerprint("dog"));
  EXPECT_NE(WordFingerprint("dog"), WordFingerprint("cat"));

  // The member index is the low byte of an id: 0x1234 gives 0x34, or 52. The number comes back
  // even though the model has only two members, so a result here doesn't prove that the member
  // exists.
  EXPECT_EQ(model.GetDictionaryIndexOfId(0x1234), 0x34);
  // Member 2 does not exist; member 0 holds no such entry.
  const uint64_t inner = GenerationModel::InnerIdOf(entry.id);
  EXPECT_FALSE(model.GetTokenIdsById(GenerationModel::MakeId(inner, 2), &tokens));
  EXPECT_FALSE(model.GetValueById(GenerationModel::MakeId(inner, 2), &word));
  EXPECT_FALSE(model.GetFingerprintById(GenerationModel::MakeId(inner, 2), &fingerprint));
  // The member exists this time but the inner id does not, as "other" holds a single entry.
  EXPECT_FALSE(model.GetValueById(GenerationModel::MakeId(inner + 99, 0), &word));
}

// The model is first given good settings so that there is something to lose. After the failed
// parses the old member list must be gone, while the attribute read earlier stays.
TEST_F(GenerationModelTest, UnparsableSettingsAreLoggedAndLeaveNothing) {
  fixture_.SetMembers({{kMain, "main"}});
  proto::GenerationModelSetting setting;
  // A distinctive value, so that keeping it can be told apart from falling back to a default.
  setting.set_user_entry_attribute(42);
  fixture_.SetGenerationSetting(setting);
  GenerationModel& model = fixture_.Refreshed();
  ASSERT_EQ(model.GetNumDictionaries(), 1u);
  ASSERT_EQ(model.user_word_attribute(), 42u);

  // Started after the good refresh, so that the messages found can only come from the failing one.
  ScopedLogCapture log;
  fixture_.SetRawSetting(kDictionaryDataSettingType, "\xff\xff");
  fixture_.SetRawSetting(kGenerationModelSettingType, "\x0a\x05");
  model.RefreshData();
  EXPECT_EQ(model.GetNumDictionaries(), 0u);
  EXPECT_EQ(model.GetDictionaryIndex("main"), GenerationModel::kNoDictionaryIndex);
  // The user-word attribute keeps its value.
  EXPECT_EQ(model.user_word_attribute(), 42u);
  EXPECT_TRUE(log.Contains("Unable to parse dictionary setting string."));
  EXPECT_TRUE(log.Contains("Unable to parse generation model setting string."));
}

// Members are "user" at 0, "main" at 1 and "other" at 2. Items are matched to them by data id, not
// by position, and one bad item must not stop those after it from being applied.
TEST_F(GenerationModelTest, DictionarySettingsNeedAnIdAndTheFirstOneApplies) {
  fixture_.SetMembers({{kUser, "user"}, {kMain, "main"}, {kUser, "other"}});
  proto::GenerationModelSetting setting;
  setting.add_dictionary_setting()->set_mixing_weight(0.5f);  // no data id
  AddSetting(&setting, "user")->set_mixing_weight(0.25f);
  // Ignored and logged, because the earlier item for "user" already set 0.25.
  AddSetting(&setting, "user")->set_mixing_weight(0.75f);
  AddSetting(&setting, "other");                            // no rate: the setting's default
  AddSetting(&setting, "main")->set_mixing_weight(0.125f);  // not a user dictionary
  fixture_.SetGenerationSetting(setting);
  ScopedLogCapture log;
  GenerationModel& model = fixture_.Refreshed();
  EXPECT_TRUE(log.Contains("Missing data id in dictionary setting."));
  EXPECT_TRUE(log.Contains("Duplicated dictionary setting for data id: user"));
  EXPECT_FLOAT_EQ(model.GetInterpolator(0).rate(), 0.25f);
  EXPECT_FLOAT_EQ(model.GetInterpolator(2).rate(), 0.0002f);
  EXPECT_FLOAT_EQ(model.GetInterpolator(1).rate(), WordScoreInterpolator::kDefaultRate);
  // Index -1 is a valid argument here and gives the interpolator that serves when no user
  // dictionary applies.
  EXPECT_FLOAT_EQ(model.GetInterpolator(-1).rate(), WordScoreInterpolator::kDefaultRate);
  // Addresses show what equal rates can't: listed user dictionaries have an interpolator each,
  // while "main" shares the one behind -1.
  EXPECT_NE(&model.GetInterpolator(0), &model.GetInterpolator(2));
  EXPECT_EQ(&model.GetInterpolator(1), &model.GetInterpolator(-1));
  ASSERT_NE(model.GetDictionarySetting(0), nullptr);
  EXPECT_EQ(model.GetDictionarySetting(0)->mixing_weight(), 0.25f);

  // A later setting without dictionary settings leaves the rates as they are.
  fixture_.SetGenerationSetting(proto::GenerationModelSetting());
  model.RefreshData();
  // The item itself is gone after the refresh although the rate taken from it is still in force,
  // so the two must not be assumed to agree.
  EXPECT_EQ(model.GetDictionarySetting(0), nullptr);
  EXPECT_FLOAT_EQ(model.GetInterpolator(0).rate(), 0.25f);
}

// Covers both ways a loaded member can go stale: its id is enrolled again with other content, or
// its data is removed.
TEST_F(GenerationModelTest, WithdrawnMembersAreFetchedAgain) {
  fixture_.SetMembers({{kMain, "main"}, {kMain, "other"}});
  GenerationModel& model = fixture_.Refreshed();
  fixture_.AddDictionary("main", {{"\x09", "new", 1, ValueWord(1)}});
  model.RefreshData();
  ASSERT_EQ(model.GetNumDictionaries(), 2u);
  std::string word;
  auto iterator = model.NewTokenIterator(DictionaryInterface::kExactMatch);
  // This key exists only in the second "main", so finding it proves that the refresh didn't keep
  // the first one.
  ASSERT_TRUE(iterator->Extend(GenerationModel::kAnyCategory, "\x09", 1));
  ASSERT_TRUE(iterator->GetWord(&word));
  EXPECT_EQ(word, "new");
  // Lets go of the iterator before the members it walks are changed again.
  iterator.reset();

  // The setting still lists "other"; only its data is gone, and that alone must drop the member.
  fixture_.data().RemoveData("other");
  model.RefreshData();
  ASSERT_EQ(model.GetNumDictionaries(), 1u);
  EXPECT_EQ(model.GetDictionaryIndex("other"), GenerationModel::kNoDictionaryIndex);
}

// Settings are stored per user, so the second list is enrolled under "someone" and stays unseen
// until the model switches to that user.
TEST_F(GenerationModelTest, UserChangesReadTheOtherUsersSettings) {
  fixture_.SetMembers({{kMain, "main"}});
  GenerationModel& model = fixture_.Refreshed();
  ASSERT_EQ(model.GetNumDictionaries(), 1u);
  proto::DictionaryDataSetting other;
  auto* item = other.add_item();
  item->set_kind(proto::DictionaryDataSetting::Item::MAIN_DICTIONARY);
  item->set_data_id("other");
  auto* user = other.add_item();
  user->set_kind(proto::DictionaryDataSetting::Item::USER_DICTIONARY);
  user->set_data_id("user");
  fixture_.settings().EnrollSetting(GenerationFixture::kOwner, "someone",
                                    kDictionaryDataSettingType, other.SerializeAsString());
  // Reloads by itself, with no RefreshData call. The new list replaces the old one: "other" is
  // member 0, "user" is member 1 and "main" is gone.
  model.ResetUserId("someone");
  ASSERT_EQ(model.GetNumDictionaries(), 2u);
  EXPECT_EQ(model.GetDictionaryIndex("user"), 1u);
}

// One byte of an entry id holds the member index, which leaves room for indexes 0 to 255. The
// 257th member is the only "other", so its absence shows that the cut falls at the end of the
// list.
TEST_F(GenerationModelTest, AtMost256MembersAreKept) {
  std::vector<std::pair<uint32_t, std::string>> members(257, {kMain, "main"});
  members.back() = {kMain, "other"};
  fixture_.SetMembers(members);
  ScopedLogCapture log;
  GenerationModel& model = fixture_.Refreshed();
  EXPECT_EQ(model.GetNumDictionaries(), 256u);
  EXPECT_EQ(model.GetDictionaryIndex("main"), 255u);
  EXPECT_EQ(model.GetDictionaryIndex("other"), GenerationModel::kNoDictionaryIndex);
  EXPECT_TRUE(log.Contains("skipped: other"));
  // Every member's entries come out with ids that lead back to it.
  auto iterator = model.NewTokenIterator(DictionaryInterface::kExactMatch);
  ASSERT_TRUE(iterator->Extend(GenerationModel::kAnyCategory, "\x03", 1));
  EntryData entry;
  ASSERT_TRUE(iterator->GetCurrent(&entry));
  // All 256 members supply the same word under this key, so the merged record must not be marked
  // as having a single source.
  EXPECT_EQ(entry.single_source, 0);
  std::string word;
  ASSERT_TRUE(model.GetValueById(entry.id, &word));
  EXPECT_EQ(word, "cat");
}

// The listed kind alone doesn't make a user dictionary. Asking for smoothing on a static one must
// do no harm, and with no counts to add up the total stays at its floor of 1 with a log weight of
// 0.
TEST_F(GenerationModelTest, MembersThatAreNotUserDictionariesHaveNoCounts) {
  // "main" and "other" are static dictionaries listed as user dictionaries, with smoothing.
  fixture_.SetMembers({{kUser, "main"}, {kUser, "other"}});
  proto::GenerationModelSetting setting;
  AddSetting(&setting, "main")->set_smoothing(5);
  AddSetting(&setting, "other")->set_smoothing(5);
  fixture_.SetGenerationSetting(setting);
  GenerationModel& model = fixture_.Refreshed();
  for (int32_t index : {-1, 0, 1}) {
    EXPECT_EQ(model.GetInterpolator(index).count(), 1) << index;
    EXPECT_EQ(model.GetInterpolator(index).user_log_weight(), 0.0f) << index;
  }
}

}  // namespace
}  // namespace i18n_input::engine::hmm
