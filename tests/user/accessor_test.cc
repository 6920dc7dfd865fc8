/*
 * Tests how MutableDictionaryAccessor stores words under typed and derived token keys, and how it
 * edits, exports, saves, compacts and replaces the dictionary behind it. Each test runs on a fresh
 * AccessorTest fixture, whose world_ owns the data and setting managers; Shared() gives accessors
 * on an enrolled dictionary, Private() accessors on one of their own. Results are compared as the
 * text lines of Exported, which show count, kind and flags, or of StoredPairs, which show raw key
 * bytes. Settings and token dictionaries are set before an accessor is made, or are followed by
 * RefreshData, so that it picks them up.
 */
#include "user/accessor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/callback.h"
#include "base/log_sink.h"
#include "storage/persister.h"
#include "tests/storage/image_test_util.h"
#include "tests/support/test_files.h"
#include "tests/user/accessor_test_util.h"
#include "tests/user/key_generator_fixtures.h"
#include "token/dictionary/token_dictionary.h"
#include "token/dictionary/token_dictionary_registration.h"
#include "tools/data/typed_item_writer.h"
#include "tools/token/korean_token_dictionary_writer.h"
#include "user/mutable_dictionary.h"

namespace i18n_input::engine::hmm::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

constexpr char kWords[] = "words";
const std::string kNiHao = std::string(kNiCharacter) + kHaoCharacter;

class AccessorTest : public ::testing::Test {
 protected:
  // Enrolled before the test body runs, so that Shared() with its default data id finds a
  // dictionary, still empty.
  AccessorTest() { world_.EnrollUserDictionary(kWords); }

  // Accessors with the same data id work on one dictionary. An id that is not enrolled still gives
  // an accessor, but one whose edits fail.
  std::unique_ptr<MutableDictionaryAccessor> Shared(const std::string& data_id = kWords) {
    return std::make_unique<MutableDictionaryAccessor>(SyllableWorld::kOwner, SyllableWorld::kUser,
                                                       data_id, &world_.data_manager,
                                                       &world_.setting_manager);
  }
  // Without a data id the accessor makes a dictionary of its own, of the class and token order
  // that the setting gives. An unregistered class leaves dictionary() null.
  std::unique_ptr<MutableDictionaryAccessor> Private() {
    return std::make_unique<MutableDictionaryAccessor>(
        SyllableWorld::kOwner, SyllableWorld::kUser, &world_.data_manager, &world_.setting_manager);
  }
  // With forward_token_order true, keys hold the last token first: ni hao is stored as 0402, and
  // as 0204 with false. With store_value_key a word is also stored under its own characters. An
  // accessor that already exists follows a change after RefreshData, but its private dictionary
  // keeps the key order it has.
  void SetAccessorSetting(bool forward_token_order, bool store_value_key,
                          const std::string& dictionary_class = "DoubleTrieUserDictionary") {
    proto::MutableDictionaryAccessorSetting setting;
    setting.set_forward_token_order(forward_token_order);
    setting.set_store_value_key(store_value_key);
    setting.set_dictionary_class(dictionary_class);
    world_.SetAccessorSetting(setting);
  }

  // Accessors are given pointers to its managers. As a fixture member it outlives the accessors
  // that test bodies hold in local variables.
  SyllableWorld world_;
};

TEST_F(AccessorTest, TypedWordsReachTheEnginesDictionary) {
  const auto accessor = Shared();
  const DataRef<DictionaryInterface> shared = world_.data_manager.GetDictionary(kWords);
  ASSERT_NE(accessor->dictionary(), nullptr);
  // Pointer equality shows that the accessor edits the enrolled dictionary itself and not a copy.
  EXPECT_EQ(accessor->dictionary(), shared.get());

  EXPECT_TRUE(accessor->InsertOrUpdate({"ni", "hao"}, kNiHao, 3, true));
  // One insert gives two entries: the typed key with the full count, and the derived key [li hao]
  // with count 1 and kind 2. Both take the modified flag.
  EXPECT_THAT(Exported(accessor.get()),
              UnorderedElementsAre("[ni hao] " + kNiHao + " count 3 kind 0 canonical modified",
                                   "[li hao] " + kNiHao + " count 1 kind 2 modified"));
  EXPECT_EQ(accessor->GetDictionarySize(), 2);
  // Derived keys are not counted.
  EXPECT_EQ(accessor->GetDictionaryCount(), 3);

  // A decoder reading the shared dictionary finds the word under the typed key, last token
  // first.
  const auto keys = shared->NewKeyIterator(DictionaryInterface::kExactMatch);
  // The key is built by hand in stored order, hao before ni, to check the layout without going
  // through the accessor's own key code.
  const std::string key = TokenKeyOf(kHao) + TokenKeyOf(kNi);
  ASSERT_TRUE(keys->Extend(key.data(), key.size()));
  std::string value;
  ASSERT_FALSE(keys->Done());
  EXPECT_TRUE(keys->GetValue(&value));
  EXPECT_EQ(value, kNiHao);
}

TEST_F(AccessorTest, CountsAreScaledByTheScoresOfTheirKeys) {
  const auto accessor = Shared();
  // Typed li for ni: the typed key [hao li] has score e^-1, so 10 becomes 3; the canonical
  // reading is derived and holds 1.
  EXPECT_TRUE(accessor->InsertOrUpdate({"li", "hao"}, kNiHao, 10, false));
  // 10 * e^-1 is about 3.68, and the fraction is dropped. Canonical marks the reading and not what
  // was typed, so here the flag sits on the derived entry.
  EXPECT_THAT(Exported(accessor.get()),
              UnorderedElementsAre("[li hao] " + kNiHao + " count 3 kind 0",
                                   "[ni hao] " + kNiHao + " count 1 kind 2 canonical"));
  // 2 times e^-1 is below 1, and is raised to 1.
  EXPECT_TRUE(accessor->AddCount({"li", "hao"}, kNiHao, 2));
  // The added 1 makes 3 + 1 = 4. AddCount marks the typed entry as modified and leaves the derived
  // one as it was.
  EXPECT_THAT(Exported(accessor.get()),
              UnorderedElementsAre("[li hao] " + kNiHao + " count 4 kind 0 modified",
                                   "[ni hao] " + kNiHao + " count 1 kind 2 canonical"));
  EXPECT_EQ(accessor->GetDictionaryCount(), 4);
  // A negative count is not raised to 1 on its way to the dictionary, which refuses it.
  EXPECT_FALSE(accessor->InsertOrUpdate({"ma"}, kMaCharacter, -1, false));
  // Still the two entries from before: the refused insert left neither a typed nor a derived key
  // for ma.
  EXPECT_EQ(accessor->GetDictionarySize(), 2);
}

TEST_F(AccessorTest, DecreasedWordsAreRememberedUntilMarkedUnmodified) {
  const auto accessor = Shared();
  // Adding 0 succeeds but creates no entry, while a negative amount is refused; lowering a count
  // is left to DecreaseCount.
  EXPECT_TRUE(accessor->AddCount({"ni", "hao"}, kNiHao, 0));
  EXPECT_EQ(accessor->GetDictionarySize(), 0);
  EXPECT_FALSE(accessor->AddCount({"ni", "hao"}, kNiHao, -1));

  EXPECT_TRUE(accessor->AddCount({"ni", "hao"}, kNiHao, 2));
  EXPECT_EQ(accessor->GetDictionaryCount(), 2);
  // Taking 5 from 2 stops at 0. The two entries stay in the dictionary with count 0, so that the
  // removal can still be exported as a modification.
  EXPECT_TRUE(accessor->DecreaseCount({"ni", "hao"}, kNiHao, 5));
  EXPECT_EQ(accessor->GetDictionaryCount(), 0);
  EXPECT_EQ(accessor->GetDictionarySize(), 2);
  // Modified and not derived: the removal of the typed key.
  constexpr int32_t kModifiedTypedKeys = 5;
  EXPECT_THAT(Exported(accessor.get(), kModifiedTypedKeys),
              ElementsAre("[ni hao] " + kNiHao + " count 0 kind 0 canonical modified"));

  EXPECT_FALSE(accessor->MarkAsUnmodified({"xyz"}, kNiHao));
  // The entry is unmarked only if its count is the one given. The stored count is 0, so 1 fails
  // and leaves the flag, and 0 clears it.
  EXPECT_FALSE(accessor->MarkAsUnmodifiedIfCount({"ni", "hao"}, kNiHao, 1));
  EXPECT_TRUE(accessor->MarkAsUnmodifiedIfCount({"ni", "hao"}, kNiHao, 0));
  EXPECT_THAT(Exported(accessor.get(), kModifiedTypedKeys), IsEmpty());
  // Once unmarked, the typed entry with count 0 is no longer exported at all. The derived entry
  // keeps its own flag and stays.
  EXPECT_THAT(Exported(accessor.get()),
              ElementsAre("[li hao] " + kNiHao + " count 0 kind 2 modified"));
}

TEST_F(AccessorTest, RemovalsReachEveryKeyOfTheWord) {
  const auto accessor = Shared();
  ASSERT_TRUE(accessor->InsertOrUpdate({"ni", "hao"}, kNiHao, 3, false));
  // Removal by value needs no tokens and reaches the typed and the derived key. The word was
  // inserted unmodified, but both entries come out modified with count 0.
  EXPECT_TRUE(accessor->RemoveByValue(kNiHao));
  EXPECT_THAT(Exported(accessor.get()),
              UnorderedElementsAre("[ni hao] " + kNiHao + " count 0 kind 0 canonical modified",
                                   "[li hao] " + kNiHao + " count 0 kind 2 modified"));
  // Nothing counted is left to remove.
  EXPECT_FALSE(accessor->RemoveByValue(kNiHao));

  // Inserting again over the entries with count 0 brings the word back, so the second kind of
  // removal starts from a counted word.
  ASSERT_TRUE(accessor->InsertOrUpdate({"ni", "hao"}, kNiHao, 3, false));
  EXPECT_TRUE(accessor->RemoveByTokenAndValue({"ni", "hao"}, kNiHao));
  EXPECT_THAT(Exported(accessor.get()),
              UnorderedElementsAre("[ni hao] " + kNiHao + " count 0 kind 0 canonical modified",
                                   "[li hao] " + kNiHao + " count 0 kind 2 modified"));
  // A repeated removal reports false here too, because the word has no count left under its keys.
  EXPECT_FALSE(accessor->RemoveByTokenAndValue({"ni", "hao"}, kNiHao));
  EXPECT_EQ(accessor->GetDictionaryCount(), 0);
}

TEST_F(AccessorTest, WordsUnderTheirOwnCharacters) {
  const auto accessor = Shared();
  // Without the setting nothing is stored for a word without tokens.
  EXPECT_FALSE(accessor->InsertOrUpdate({}, {}, kNiHao, 3, true, true));
  EXPECT_EQ(accessor->GetDictionarySize(), 0);

  // Turns on store_value_key. The accessor already exists, so it needs the refresh before the same
  // insert can succeed.
  SetAccessorSetting(true, true);
  accessor->RefreshData();
  EXPECT_TRUE(accessor->InsertOrUpdate({}, {}, kNiHao, 3, true, true));
  EXPECT_THAT(Exported(accessor.get()), ElementsAre("[] " + kNiHao + " count 3 kind 0 modified"));
  // With tokens the word's own key is derived; the stronger entry stays as it is.
  EXPECT_TRUE(accessor->InsertOrUpdate({"ni", "hao"}, kNiHao, 5, true));
  EXPECT_THAT(Exported(accessor.get()),
              UnorderedElementsAre("[] " + kNiHao + " count 3 kind 0 modified",
                                   "[ni hao] " + kNiHao + " count 5 kind 0 canonical modified",
                                   "[li hao] " + kNiHao + " count 1 kind 2 modified"));
  // Empty tokens name the word's own key, so only that entry loses its flag; the two token keys
  // are still in the modified export.
  EXPECT_TRUE(accessor->MarkAsUnmodified({}, kNiHao));
  EXPECT_THAT(Exported(accessor.get(), MutableDictionaryAccessorInterface::kExportModifiedOnly),
              UnorderedElementsAre("[ni hao] " + kNiHao + " count 5 kind 0 canonical modified",
                                   "[li hao] " + kNiHao + " count 1 kind 2 modified"));

  // A word alone: the keys of its reverse conversion, and its own key, derived.
  EXPECT_FALSE(accessor->InsertOrUpdate(kHaoCharacter, -1, false));
  EXPECT_TRUE(accessor->InsertOrUpdate(kHaoCharacter, 2, false));
  EXPECT_THAT(
      Exported(accessor.get(), MutableDictionaryAccessorInterface::kExportCanonicalOnly),
      UnorderedElementsAre("[ni hao] " + kNiHao + " count 5 kind 0 canonical modified",
                           std::string("[hao] ") + kHaoCharacter + " count 2 kind 0 canonical"));
  // Three entries for the first word, and two for the second: [hao] and the key of its own
  // characters.
  EXPECT_EQ(accessor->GetDictionarySize(), 5);
}

// The syllables without a token for the character x, so that a word holding it cannot be split.
class SyllablesWithoutX : public TokenDictionary {
 public:
  static constexpr char kTypeName[] = "SyllablesWithoutX";

  std::string GetTypeName() const override { return kTypeName; }
  TokenDictionaryIteratorPtr NewIterator() const override {
    // A null inner iterator is passed on as null, because the wrapper calls the inner one without
    // checking it.
    TokenDictionaryIteratorPtr inner = TokenDictionary::NewIterator();
    if (inner == nullptr) return nullptr;
    return TokenDictionaryIteratorPtr(new Iterator(std::move(inner)));
  }

 private:
  // Forwards to the inner iterator, except that a target token "x" is never pushed there. The
  // refusal is kept in refused_ so that the following calls act as if the push had found nothing.
  class Iterator : public TokenDictionaryIterator {
   public:
    explicit Iterator(TokenDictionaryIteratorPtr inner) : inner_(std::move(inner)) {}
    bool Push(int32_t category, int32_t language, TextSpan text) override {
      return inner_->Push(category, language, text);
    }
    bool PushTargetToken(int32_t category, int32_t language, TextSpan text) override {
      // Set anew by each call, so a refusal does not carry over to the next target token. For "x"
      // the && stops before the inner iterator is touched.
      refused_ = text == TextSpan("x");
      return !refused_ && inner_->PushTargetToken(category, language, text);
    }
    bool Flush() override { return inner_->Flush(); }
    // A refused push never reached the inner iterator, so popping it must only clear the flag;
    // popping the inner one would drop an earlier token. The exchange returns the old flag and
    // clears it in one step.
    bool Pop() override { return std::exchange(refused_, false) || inner_->Pop(); }
    int32_t GetDepth() override { return inner_->GetDepth(); }
    bool GetTokenValue(TokenValue* value) override {
      return !refused_ && inner_->GetTokenValue(value);
    }
    float GetScore() override { return inner_->GetScore(); }
    // After a refusal the inner iterator still stands at its earlier token. Reporting done, and no
    // token value, keeps that token from being read as a match for x.
    bool Done() override { return refused_ || inner_->Done(); }
    void Next() override { inner_->Next(); }
    void Reset() override {
      refused_ = false;
      inner_->Reset();
    }

   private:
    TokenDictionaryIteratorPtr inner_;
    bool refused_ = false;
  };
};

// A namespace-scope object, so the class is registered during static initialization, before a test
// has the data manager load an image of this type.
const TokenDictionaryClassRegistration<SyllablesWithoutX> kSyllablesWithoutX(
    SyllablesWithoutX::kTypeName, SyllablesWithoutX::kTypeName, __FILE__);

TEST_F(AccessorTest, AWordThatCannotBeSplitIsNotStoredUnderPartOfIt) {
  const std::unique_ptr<TokenDictionaryInterface> syllables = BuildSyllableDictionary();
  const std::string image = engine::testing::WrittenBy(
      [&](StoragePersisterInterface* writer) { return syllables->Save(writer); });
  // The bytes of the ordinary syllable dictionary are wrapped under the name of the registered
  // class, so the manager loads the same tokens as a SyllablesWithoutX.
  ASSERT_TRUE(world_.data_manager.AddData(
      "without_x", DataEnrollment(proto::DataInfo::TOKEN_DICTIONARY,
                                  engine::testing::ChunkOf(
                                      TypedItemBytes(SyllablesWithoutX::kTypeName, image)))));
  world_.SetTokenDictionaries({"without_x"});
  SetAccessorSetting(true, true);
  const auto accessor = Shared();

  // Every character but x has a token: without x the word would be stored under the rest.
  const std::string word = "x" + std::string(kNiCharacter);
  // x is the first character and ni has a token, so a split that skipped x would leave a usable
  // key. Insert, add and unmark must each refuse the whole word.
  EXPECT_FALSE(accessor->InsertOrUpdate({}, {}, word, 3, true, true));
  EXPECT_FALSE(accessor->AddCount({}, {}, word, 3, true));
  EXPECT_FALSE(accessor->MarkAsUnmodified({}, word));
  EXPECT_EQ(accessor->GetDictionarySize(), 0);
  // The control: the same call works for ni alone, so the refusals above are due to x and not to
  // the setting or the token dictionary.
  EXPECT_TRUE(accessor->InsertOrUpdate({}, {}, kNiCharacter, 3, true, true));
  EXPECT_EQ(accessor->GetDictionarySize(), 1);
}

TEST_F(AccessorTest, WithoutASettingOnlySharedAccessorsStripWords) {
  const std::string spaced = std::string(kNiCharacter) + " " + kHaoCharacter;
  // The space would need a reverse conversion of its own.
  EXPECT_TRUE(Shared()->InsertOrUpdate(spaced, 1, false));
  EXPECT_FALSE(Private()->InsertOrUpdate(spaced, 1, false));
  // A setting decides for both: here it keeps the characters stripped by default.
  SetAccessorSetting(true, false);
  EXPECT_TRUE(Private()->InsertOrUpdate(spaced, 1, false));
}

// Token bytes in these keys are 02 for ni, 04 for hao and 0e for li, as the two expected orders
// show.
TEST_F(AccessorTest, KeyOrderIsTheDictionarysOwn) {
  // New dictionaries take the order of the setting: here the word's first token first.
  SetAccessorSetting(false, false);
  const auto accessor = Private();
  ASSERT_TRUE(accessor->is_private());
  ASSERT_TRUE(accessor->InsertOrUpdate({"ni", "hao"}, kNiHao, 3, false));
  const std::string first_to_last = "0204: " + kNiHao;
  EXPECT_THAT(StoredPairs(*accessor->dictionary()),
              UnorderedElementsAre(first_to_last, "0e04: " + kNiHao));
  // The export turns stored keys back into word order, so the tokens read ni hao whichever way the
  // key is laid out.
  EXPECT_THAT(Exported(accessor.get(), MutableDictionaryAccessorInterface::kExportCanonicalOnly),
              ElementsAre("[ni hao] " + kNiHao + " count 3 kind 0 canonical"));

  // A dictionary keeps the order it was made with.
  SetAccessorSetting(true, false);
  accessor->RefreshData();
  // Had the refresh changed the order, this count would have gone under a new key 0402, and the
  // stored pairs would no longer be the same two.
  ASSERT_TRUE(accessor->AddCount({"ni", "hao"}, kNiHao, 1));
  EXPECT_THAT(StoredPairs(*accessor->dictionary()),
              UnorderedElementsAre(first_to_last, "0e04: " + kNiHao));
  // The shared dictionary stores no order: the setting's, last token first.
  const auto shared = Shared();
  ASSERT_TRUE(shared->InsertOrUpdate({"ni", "hao"}, kNiHao, 3, false));
  EXPECT_THAT(StoredPairs(*shared->dictionary()),
              UnorderedElementsAre("0402: " + kNiHao, "040e: " + kNiHao));
}

TEST_F(AccessorTest, PersistedFilesAreTheSameAndLoadAgain) {
  const auto accessor = Shared();
  ASSERT_TRUE(accessor->InsertOrUpdate({"ni", "hao"}, kNiHao, 3, true));
  accessor->SetLastSyncTime(1234);
  engine::testing::ScopedTempDir folder;
  // Saving twice with no edit in between must give identical bytes. Each file is closed before it
  // is read back, so that its contents are complete.
  for (const char* name : {"first", "second"}) {
    FileStoragePersister file;
    ASSERT_TRUE(file.Open(folder.File(name)));
    EXPECT_TRUE(accessor->Persist(&file));
    EXPECT_TRUE(file.Close());
  }
  const std::string saved = engine::testing::ReadFileBytes(folder.File("first"));
  EXPECT_FALSE(saved.empty());
  EXPECT_EQ(saved, engine::testing::ReadFileBytes(folder.File("second")));
  EXPECT_FALSE(accessor->Persist(nullptr));

  // The saved bytes are enrolled under a new id, so the second accessor reads the file and not the
  // dictionary in memory. Entries, flags and the sync time must all come back; the count is 3
  // again, as the derived entry is not counted.
  world_.EnrollUserDictionary("reloaded", proto::DataInfo::DOUBLE_TRIE_USER_DICTIONARY, saved);
  const auto reloaded = Shared("reloaded");
  EXPECT_THAT(Exported(reloaded.get()), UnorderedElementsAreArray(Exported(accessor.get())));
  EXPECT_EQ(reloaded->GetLastSyncTime(), 1234);
  EXPECT_EQ(reloaded->GetDictionaryCount(), 3);
}

TEST_F(AccessorTest, CopiesAndNewDictionariesArePrivate) {
  const auto accessor = Shared();
  ASSERT_TRUE(accessor->InsertOrUpdate({"ni", "hao"}, kNiHao, 3, true));
  // This reference is kept to look at the shared dictionary directly once the accessor has moved
  // away from it.
  const DataRef<DictionaryInterface> shared = world_.data_manager.GetDictionary(kWords);

  ASSERT_TRUE(accessor->DuplicateDictionary());
  EXPECT_TRUE(accessor->is_private());
  EXPECT_NE(accessor->dictionary(), shared.get());
  EXPECT_EQ(accessor->GetDictionarySize(), 2);
  ASSERT_TRUE(accessor->InsertOrUpdate({"ma"}, kMaCharacter, 1, true));
  // The copy starts with two entries and gains two for ma, its typed key and a derived one. The
  // shared dictionary still has its two.
  EXPECT_EQ(accessor->GetDictionarySize(), 4);
  EXPECT_EQ(shared->GetNumEntries(), 2u);
  // A refresh keeps the private copy.
  accessor->RefreshData();
  EXPECT_EQ(accessor->GetDictionarySize(), 4);

  // Replaces the private copy with an empty dictionary, again a private one, of the class named in
  // the setting or by default.
  ASSERT_TRUE(accessor->NewEmptyDictionary());
  EXPECT_EQ(accessor->GetDictionarySize(), 0);
  EXPECT_STREQ(accessor->dictionary()->GetClassName(), "DoubleTrieUserDictionary");
  // Switching back to a data id shares again.
  accessor->ResetUserId(SyllableWorld::kUser, kWords);
  EXPECT_FALSE(accessor->is_private());
  EXPECT_EQ(accessor->dictionary(), shared.get());
}

TEST_F(AccessorTest, PrivateDictionariesFollowTheSetting) {
  SetAccessorSetting(true, false, "SingleTrieUserDictionary");
  const auto accessor = Private();
  ASSERT_NE(accessor->dictionary(), nullptr);
  EXPECT_STREQ(accessor->dictionary()->GetClassName(), "SingleTrieUserDictionary");
  // A new dictionary takes the token dictionaries' category, known by then.
  EXPECT_EQ(accessor->dictionary()->GetTokenCategory(), static_cast<uint32_t>(kSyllableCategory));
  EXPECT_TRUE(accessor->InsertOrUpdate({"ni", "hao"}, kNiHao, 3, false));
  EXPECT_EQ(accessor->GetDictionaryCount(), 3);
  // Clear takes the entries out completely, unlike the removals, which leave entries with count 0
  // behind.
  EXPECT_TRUE(accessor->Clear());
  EXPECT_EQ(accessor->GetDictionarySize(), 0);

  SetAccessorSetting(true, false, "NoSuchDictionary");
  // The capture must begin before the accessor is made, since that is when the unknown class name
  // is logged.
  ScopedLogCapture log;
  const auto unknown_class = Private();
  EXPECT_EQ(unknown_class->dictionary(), nullptr);
  EXPECT_TRUE(log.Contains("NoSuchDictionary"));
  EXPECT_FALSE(unknown_class->InsertOrUpdate({"ni"}, kNiCharacter, 1, false));
}

// A user dictionary whose file cannot be written, so that no copy of it can be made.
class UnsavableUserDictionary final : public UserDictionary {
 public:
  static constexpr char kClassName[] = "UnsavableUserDictionary";

  // Copying needs a successful save, so returning false makes DuplicateDictionary fail. Edits do
  // not go through here and still work.
  bool Save(StoragePersisterInterface* /*writer*/) const override { return false; }
  // An ordinary MutableDictionary holds the entries, so apart from saving this class stores words
  // normally.
  std::unique_ptr<MutableDictionaryInterface> NewInnerDictionary() const override {
    return std::make_unique<MutableDictionary>();
  }
  const char* GetInnerDictionaryTypeName() const override { return MutableDictionary::kClassName; }
  const char* GetClassName() const override { return kClassName; }
};

UserDictionary* NewUnsavableUserDictionary() { return new UnsavableUserDictionary; }

// Registered under its class name during static initialization, so that a setting can name the
// class and a private accessor can create it.
const UserDictionaryRegisterer::Registration kUnsavable =
    UserDictionaryRegisterer::Register(UnsavableUserDictionary::kClassName, __FILE__,
                                       NewPermanentCallback(&NewUnsavableUserDictionary));

TEST_F(AccessorTest, AFailedCopyStopsEditingUntilTheNextRefresh) {
  SetAccessorSetting(true, false, UnsavableUserDictionary::kClassName);
  const auto accessor = Private();
  ASSERT_TRUE(accessor->InsertOrUpdate({"ni"}, kNiCharacter, 1, false));
  EXPECT_FALSE(accessor->DuplicateDictionary());
  // After the failed copy the accessor has no dictionary to edit, so that changes meant for the
  // copy cannot land in the original. Edits fail and the count reads 0.
  EXPECT_FALSE(accessor->InsertOrUpdate({"ni"}, kNiCharacter, 2, false));
  EXPECT_FALSE(accessor->AddCount({"ni"}, kNiCharacter, 1));
  EXPECT_EQ(accessor->GetDictionaryCount(), 0);
  accessor->RefreshData();
  // The refresh brings back the original dictionary with its count of 1; the refused insert of 2
  // and the refused add left no trace.
  EXPECT_EQ(accessor->GetDictionaryCount(), 1);
  EXPECT_TRUE(accessor->AddCount({"ni"}, kNiCharacter, 1));
}

TEST_F(AccessorTest, WithoutADictionaryEverythingFailsQuietly) {
  const auto accessor = Shared("missing");
  // The capture starts after the accessor is made, so the check for silence covers the calls below
  // and not the construction.
  ScopedLogCapture log;
  std::vector<MutableDictionaryAccessorInterface::Entry> entries;
  MemoryChunk image;
  MemoryChunkStoragePersister persister(&image);
  EXPECT_FALSE(accessor->ExportEntries(0, &entries));
  EXPECT_FALSE(accessor->Persist(&persister));
  EXPECT_FALSE(accessor->Compact(10));
  EXPECT_EQ(accessor->GetDictionarySize(), 0);
  EXPECT_EQ(accessor->GetDictionaryCount(), 0);
  // Setting the time has no result to check; reading back 0 shows that the 5 was dropped.
  accessor->SetLastSyncTime(5);
  EXPECT_EQ(accessor->GetLastSyncTime(), 0);
  EXPECT_FALSE(accessor->InsertOrUpdate({"ni"}, kNiCharacter, 1, false));
  EXPECT_FALSE(accessor->InsertOrUpdate(kNiCharacter, 1, false));
  EXPECT_FALSE(accessor->AddCount({"ni"}, kNiCharacter, 1));
  EXPECT_FALSE(accessor->DecreaseCount({"ni"}, kNiCharacter, 1));
  EXPECT_FALSE(accessor->MarkAsUnmodified({"ni"}, kNiCharacter));
  EXPECT_FALSE(accessor->RemoveByTokenAndValue({"ni"}, kNiCharacter));
  EXPECT_FALSE(accessor->RemoveByValue(kNiCharacter));
  EXPECT_FALSE(accessor->Clear());
  EXPECT_FALSE(accessor->DuplicateDictionary());
  EXPECT_THAT(log.messages(), IsEmpty());

  // The data id of a dictionary makes it ready.
  accessor->ResetUserId(SyllableWorld::kUser, kWords);
  EXPECT_TRUE(accessor->InsertOrUpdate({"ni"}, kNiCharacter, 1, false));
}

TEST_F(AccessorTest, AWithdrawnDictionaryIsReplacedAtTheNextRefresh) {
  const auto accessor = Shared();
  ASSERT_TRUE(accessor->InsertOrUpdate({"ni", "hao"}, kNiHao, 3, true));
  // The accessor keeps its own hold on the dictionary, so withdrawing the data does not leave it
  // with a dangling pointer.
  ASSERT_TRUE(world_.data_manager.RemoveData(kWords));
  // The old dictionary stays usable until the refresh.
  EXPECT_EQ(accessor->GetDictionarySize(), 2);
  world_.EnrollUserDictionary(kWords);
  accessor->RefreshData();
  // The size of 0 shows that the accessor moved to the newly enrolled dictionary: the old one held
  // two entries.
  EXPECT_EQ(accessor->GetDictionarySize(), 0);
  EXPECT_EQ(accessor->dictionary(), world_.data_manager.GetDictionary(kWords).get());
}

TEST_F(AccessorTest, CompactionKeepsTheStrongestEntries) {
  const auto accessor = Shared();
  ASSERT_TRUE(accessor->InsertOrUpdate({"ni", "hao"}, kNiHao, 3, true));
  ASSERT_TRUE(accessor->InsertOrUpdate({"ma"}, kMaCharacter, 2, true));
  ASSERT_EQ(accessor->GetDictionarySize(), 4);
  // Four entries are within the limit of 5, so nothing is dropped.
  EXPECT_TRUE(accessor->Compact(5));
  EXPECT_EQ(accessor->GetDictionarySize(), 4);
  // Nine tenths of 3 keep two: the canonical ones.
  EXPECT_TRUE(accessor->Compact(3));
  EXPECT_THAT(Exported(accessor.get()),
              UnorderedElementsAre(
                  "[ni hao] " + kNiHao + " count 3 kind 0 canonical modified",
                  std::string("[ma] ") + kMaCharacter + " count 2 kind 0 canonical modified"));
}

// Keystrokes and syllables of a two-set Korean keyboard.
constexpr char kNieunA[] = "\xe3\x84\xb4\xe3\x85\x8f";   // ㄴㅏ
constexpr char kGiyeokA[] = "\xe3\x84\xb1\xe3\x85\x8f";  // ㄱㅏ
constexpr char kNaGa[] = "\xeb\x82\x98\xea\xb0\x80";     // 나가

TEST_F(AccessorTest, ExportedEntriesTypeTheirKeysAgain) {
  // A Korean token dictionary reads its keys in the order opposite to the one it keeps its token
  // strings in.
  const std::string korean = KoreanTokenDictionaryImage({{kNieunA, 1}, {kGiyeokA, 2}}, 0,
                                                        kKoreanLanguage, /*reversed=*/true);
  ASSERT_FALSE(korean.empty());
  ASSERT_TRUE(world_.data_manager.AddData(
      "korean",
      DataEnrollment(proto::DataInfo::TOKEN_DICTIONARY,
                     engine::testing::ChunkOf(TypedItemBytes("KoreanTokenDictionary", korean)))));
  // The second argument ties the Korean tokens to the user "korean", so the syllable case below
  // still runs with the default user's tokens.
  world_.SetTokenDictionaries({"korean"}, "korean");

  struct Case {
    const char* user;
    std::vector<std::string> tokens;
    int32_t language;
    std::string word;
  };
  const Case cases[] = {
      {SyllableWorld::kUser, {"ni", "hao"}, kSyllableLanguage, kNiHao},
      {"korean", {kNieunA, kGiyeokA}, kKoreanLanguage, kNaGa},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.user);
    const std::string data_id = std::string("words of ") + test.user;
    // Each case has a dictionary of its own, so the stored pairs of one cannot show up in the
    // other.
    world_.EnrollUserDictionary(data_id);
    MutableDictionaryAccessor accessor(SyllableWorld::kOwner, test.user, data_id,
                                       &world_.data_manager, &world_.setting_manager);
    // One language id for each token, in the same order.
    const std::vector<int32_t> languages(test.tokens.size(), test.language);
    ASSERT_TRUE(accessor.InsertOrUpdate(test.tokens, languages, test.word, 3, true, true));
    // Taken before the export and the clear, as the reference for the round trip.
    const std::vector<std::string> stored = StoredPairs(*accessor.dictionary());

    std::vector<MutableDictionaryAccessorInterface::Entry> entries;
    ASSERT_TRUE(
        accessor.ExportEntries(MutableDictionaryAccessorInterface::kExportCanonicalOnly, &entries));
    ASSERT_EQ(entries.size(), 1u);
    // Tokens must come back in word order as they were typed, although the two token dictionaries
    // differ in the order they read keys in.
    EXPECT_EQ(entries[0].tokens, test.tokens);
    EXPECT_EQ(entries[0].language_ids, languages);

    // Stored again from what was exported, every entry goes back under its own key.
    ASSERT_TRUE(accessor.ExportEntries(0, &entries));
    ASSERT_TRUE(accessor.Clear());
    for (const auto& entry : entries) {
      EXPECT_TRUE(accessor.InsertOrUpdate(entry.tokens, entry.language_ids, entry.value,
                                          entry.count, entry.modified, true));
    }
    // Storing a derived entry such as [li hao] as a typed one may change its count or kind, but
    // must not add a new key. StoredPairs therefore compares keys and values alone, in any order.
    EXPECT_THAT(StoredPairs(*accessor.dictionary()), UnorderedElementsAreArray(stored));
  }
}

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
