/*
 * Exercises both user dictionary classes as a decoder and the application see them: iterators and
 * scores, the property payload, and saving and loading. AddFixture stores counted, derived and
 * removed pairs, and the tests follow how each sort shows up: counted pairs make up the total that
 * scores are taken against, derived ones can have a score without adding to it, and removed ones
 * stay stored but are skipped by the scoring iterators. Expected scores are worked out by hand
 * from count and total.
 */
#include "user/user_dictionary.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <typeinfo>
#include <vector>

#include "base/log_sink.h"
#include "tests/user/user_dictionary_test_util.h"
#include "user/mutable_dictionary_format.h"

namespace i18n_input::engine::hmm::testing {
namespace {

// Hand-computed score indices: -ln(p) on the 20/255 scale, with p a power of two or 3/4 so that
// the fast logarithm is exact. ln 4 = 1.386 -> 17.7 levels, ln 4/3 -> 3.7.
constexpr uint8_t kQuarter = 18;
// Levels are rounded to the nearest whole number, so 17.7 gives 18 and 3.7 gives 4. The more
// probable entry has the lower index.
constexpr uint8_t kThreeQuarters = 4;

// The dictionary starts empty with token category 7, a value other than 0, so tests can tell
// whether the category survives clearing, saving and loading.
class UserDictionaryTest : public ::testing::TestWithParam<const char*> {
 protected:
  UserDictionaryTest() : dictionary_(NewEmptyUserDictionary(GetParam(), 7)) {}

  // ab/x 1, ab/y 3 (total 4); cd/x derived; ef/z removed.
  void AddFixture() {
    // The total of 4 is 1 + 3: the derived pair adds nothing, and removing ef/z takes its 2 out
    // again. A failing ASSERT here leaves only this helper, not the test that called it.
    ASSERT_TRUE(dictionary_->InsertOrUpdate("ab", "x", 1, true, true, false, 0));
    ASSERT_TRUE(dictionary_->InsertOrUpdate("ab", "y", 3, true, true, false, 0));
    ASSERT_TRUE(dictionary_->InsertOrUpdate("cd", "x", 1, true, false, false, 2));
    ASSERT_TRUE(dictionary_->InsertOrUpdate("ef", "z", 2, true, true, false, 0));
    ASSERT_TRUE(dictionary_->Remove("ef", "z"));
    ASSERT_EQ(dictionary_->GetTotalCount(), 4);
  }

  // What a depth-first iterator shows from `text` on: "key/value/payload bytes".
  static std::vector<std::string> Walk(DictionaryInterface::IteratorPtr it,
                                       const std::string& text) {
    std::vector<std::string> seen;
    // A null iterator and a text that cannot be reached both give an empty list, the same as a
    // walk without entries.
    if (it == nullptr || !it->Extend(text.data(), text.size())) return seen;
    for (; !it->Done(); it->Next()) {
      std::string key;
      std::string value;
      MemoryChunk payload;
      // EXPECT and not ASSERT, because a failing ASSERT returns without a value, which does not
      // compile in a function that returns one.
      EXPECT_TRUE(it->GetKey(&key));
      EXPECT_TRUE(it->GetValue(&value));
      EXPECT_TRUE(it->GetPayload(&payload));
      seen.push_back(key + "/" + value + "/" + ScoreText(payload));
    }
    return seen;
  }

  static std::string ScoreText(const MemoryChunk& payload) {
    std::string text;
    for (uint64_t i = 0; i < payload.size(); ++i) {
      // The cast keeps bytes from 128 up positive where char is signed. A one-byte payload gives
      // "18", a four-byte one "27,0,0,0".
      text += (i > 0 ? "," : "") + std::to_string(static_cast<uint8_t>(payload.data()[i]));
    }
    return text;
  }

  std::unique_ptr<UserDictionary> dictionary_;
};

TEST_P(UserDictionaryTest, NewContentIsEmptyLoadedAndReadOnly) {
  EXPECT_TRUE(dictionary_->loaded());
  EXPECT_EQ(dictionary_->GetNumEntries(), 0u);
  EXPECT_EQ(dictionary_->GetTokenCategory(), 7u);
  EXPECT_EQ(dictionary_->GetTotalCount(), 0);
  // Read-only concerns the general dictionary interface, which offers no editor. Learning goes
  // through the class's own methods, such as InsertOrUpdate, which do write.
  EXPECT_TRUE(dictionary_->IsReadOnly());
  EXPECT_EQ(dictionary_->NewEditor(), nullptr);
  EXPECT_EQ(dictionary_->NewBFSValueIterator({0, 0}), nullptr);
  EXPECT_EQ(dictionary_->NewTraversableLexicon(), nullptr);
  EXPECT_STREQ(dictionary_->GetClassName(), GetParam());
  // The size announced beforehand must be the size really written, also for a dictionary without
  // entries.
  const std::string file = SaveToString(*dictionary_);
  EXPECT_EQ(file.size(), dictionary_->GetSerializedSize());
  EXPECT_EQ(file.substr(0, 16), FileHeader(3, 1));
}

TEST_P(UserDictionaryTest, UnloadedDictionaryAnswersNothing) {
  // Made by name only, without being initialized or loaded. Reads then give 0, null or false, and
  // changes are refused instead of creating content on the way.
  std::unique_ptr<UserDictionary> unloaded = NewUserDictionary(GetParam());
  MemoryChunk out;
  MemoryChunk sink;
  MemoryChunkStoragePersister writer(&sink);
  EXPECT_FALSE(unloaded->loaded());
  EXPECT_EQ(unloaded->GetSerializedSize(), 0u);
  EXPECT_FALSE(unloaded->Save(&writer));
  EXPECT_EQ(unloaded->GetNumEntries(), 0u);
  EXPECT_EQ(unloaded->NewKeyIterator(1), nullptr);
  EXPECT_EQ(unloaded->NewValueIterator(1), nullptr);
  EXPECT_EQ(unloaded->NewBFSKeyIterator({0, 0}), nullptr);
  EXPECT_EQ(unloaded->NewEntryIterator(), nullptr);
  EXPECT_EQ(unloaded->NewEntriesOfValueIterator(0), nullptr);
  EXPECT_FALSE(unloaded->GetPayloadById(1, &out));
  EXPECT_FALSE(unloaded->Clear());
  EXPECT_FALSE(unloaded->InsertOrUpdate("a", "b", 1, true, true, false, 0));
  EXPECT_FALSE(unloaded->AddCount("a", "b", 1, true, false, 0));
  EXPECT_FALSE(unloaded->Compact(0));
  // This setter has no result to check, so the test reads the time back: it is still 0, and the 5
  // was dropped.
  unloaded->SetLastSyncTime(5);
  EXPECT_EQ(unloaded->GetLastSyncTime(), 0);
}

TEST_P(UserDictionaryTest, KeyIteratorsScoreCountsAgainstTheTotalAndSkipRemovedPairs) {
  AddFixture();
  // cd/x is derived: it has count 1, which scores, but it adds nothing to the total.
  std::map<std::string, std::string> seen;
  for (const std::string& entry : Walk(dictionary_->NewKeyIterator(1), "")) {
    // The score is split off at the last slash, since key and value are joined by one too:
    // "ab/x/18" becomes "ab/x" with "18". The map makes the comparison independent of the order of
    // the walk.
    seen[entry.substr(0, entry.rfind('/'))] = entry.substr(entry.rfind('/') + 1);
  }
  EXPECT_EQ(seen, (std::map<std::string, std::string>{{"ab/x", std::to_string(kQuarter)},
                                                      {"ab/y", std::to_string(kThreeQuarters)},
                                                      {"cd/x", std::to_string(kQuarter)}}));
  EXPECT_TRUE(Walk(dictionary_->NewKeyIterator(0), "ef").empty());
  // The removed pair is still stored and walked by the entry iterator.
  EXPECT_EQ(dictionary_->GetNumEntries(), 4u);
  const Contents contents = ReadContents(*dictionary_);
  ASSERT_EQ(contents.count({"ef", "z"}), 1u);
  EXPECT_EQ(contents.at({"ef", "z"}).count, 0u);
  EXPECT_TRUE(contents.at({"ef", "z"}).modified);
}

TEST_P(UserDictionaryTest, ScoresByIdUseTheSmoothedTotal) {
  AddFixture();
  DictionaryInterface::IteratorPtr it = dictionary_->NewKeyIterator(0);
  ASSERT_TRUE(it->Extend("ab", 2));
  uint64_t id = 0;
  // The first entry under "ab" is ab/x, with 1 of 4. Its id is used on its own from here on,
  // without the iterator.
  ASSERT_TRUE(it->GetId(&id));
  MemoryChunk score;
  ASSERT_TRUE(dictionary_->GetPayloadById(id, &score));
  EXPECT_EQ(ScoreText(score), std::to_string(kQuarter));
  // With a smoothing of 4: 1 / 8 -> ln 8 = 2.079 -> 26.5 levels.
  dictionary_->SetSmoothing(4);
  // The id is the same as before. The score is worked out from the smoothing set at the time of
  // the call, so no new iterator or id is needed.
  ASSERT_TRUE(dictionary_->GetPayloadById(id, &score));
  EXPECT_EQ(ScoreText(score), "27");
  // A smoothing that cancels the total leaves nothing to score by.
  dictionary_->SetSmoothing(-4);
  EXPECT_FALSE(dictionary_->GetPayloadById(id, &score));
  dictionary_->SetSmoothing(0);
  // No score while the total is 0, nor for a count of 0.
  EXPECT_FALSE(dictionary_->GetEntryScore(0, &score));
  // Emptying both counted pairs brings the total to 0. Nothing can be scored after that, and the
  // walk under "ab" finds no entry to stand on.
  ASSERT_TRUE(dictionary_->DecreaseCount("ab", "x", 1, false, 0));
  ASSERT_TRUE(dictionary_->DecreaseCount("ab", "y", 3, false, 0));
  EXPECT_EQ(dictionary_->GetTotalCount(), 0);
  EXPECT_FALSE(dictionary_->GetEntryScore(1, &score));
  EXPECT_TRUE(Walk(dictionary_->NewKeyIterator(0), "ab").empty());
}

TEST_P(UserDictionaryTest, ValueIteratorStandsOnceOnEachCountedValueWithItsScoreAsValueData) {
  AddFixture();
  // This gives the value "y" a second key, so its score has to come from a sum over its entries: 3
  // + 4 = 7 of the new total 4 + 4 = 8.
  ASSERT_TRUE(dictionary_->InsertOrUpdate("gh", "y", 4, true, true, false, 0));  // total 8
  std::map<std::string, std::string> seen;
  DictionaryInterface::IteratorPtr it = dictionary_->NewValueIterator(1);
  ASSERT_TRUE(it->Extend("", 0));
  for (; !it->Done(); it->Next()) {
    std::string value;
    MemoryChunk payload;
    MemoryChunk value_data;
    ASSERT_TRUE(it->GetValue(&value));
    ASSERT_TRUE(it->GetPayload(&payload));
    ASSERT_TRUE(it->GetValueData(&value_data));
    // On a value iterator the payload and the value data are the same four bytes, with the score
    // in the first.
    EXPECT_EQ(TextOf(payload), TextOf(value_data));
    seen[value] = ScoreText(value_data);
  }
  // x: 1 of 8 (the derived cd/x left out) -> ln 8; y: 7 of 8 -> ln 8/7 = 0.134 -> 1.7 levels.
  // z holds only a removed pair.
  EXPECT_EQ(seen, (std::map<std::string, std::string>{{"x", "27,0,0,0"}, {"y", "2,0,0,0"}}));
}

TEST_P(UserDictionaryTest, ValueDataByIdSumsTheValuesEntriesUnlessOneIsDerived) {
  AddFixture();
  // Looks up the id of a value through a value iterator. A failed step is reported but does not
  // stop the test, and the id then stays 0.
  auto value_id = [&](const std::string& value) {
    DictionaryInterface::IteratorPtr it = dictionary_->NewValueIterator(0);
    uint64_t id = 0;
    EXPECT_TRUE(it->Extend(value.data(), value.size()));
    EXPECT_TRUE(it->GetId(&id));
    return id;
  };
  MemoryChunk data;
  ASSERT_TRUE(dictionary_->GetValueDataById(value_id("y"), &data));
  EXPECT_EQ(ScoreText(data), std::to_string(kThreeQuarters) + ",0,0,0");
  // The value "x" belongs to ab/x and to the derived cd/x, and a single derived entry is enough
  // for a refusal. The value iterator differs: it leaves the derived entry out and scores the
  // rest.
  EXPECT_FALSE(dictionary_->GetValueDataById(value_id("x"), &data));
  // With this flag the number stands for an id on the key side, so it is refused although the
  // value behind the rest of it has data.
  EXPECT_FALSE(
      dictionary_->GetValueDataById(value_id("y") | mutable_dictionary::kKeySideFlag, &data));
  // Kind 0 is stronger than the stored kind 2, so cd/x turns into a counted pair although its
  // count stays 1. The total rises from 4 to 5.
  ASSERT_TRUE(dictionary_->InsertOrUpdate("cd", "x", 1, true, true, false, 0));
  ASSERT_TRUE(dictionary_->GetValueDataById(value_id("x"), &data));
  // x now has 1 + 1 of 5 -> ln 2.5 = 0.916 -> 11.7 levels.
  EXPECT_EQ(ScoreText(data), "12,0,0,0");
}

TEST_P(UserDictionaryTest, EntriesOfValueWalkTheCountedKeysWithoutPayloads) {
  AddFixture();
  // The value "z" now has two keys, ef with a removed pair and gh with count 1. Only gh may show
  // up in the walk.
  ASSERT_TRUE(dictionary_->InsertOrUpdate("gh", "z", 1, true, true, false, 0));
  DictionaryInterface::IteratorPtr it = dictionary_->NewEntriesOfValueIterator(0);
  ASSERT_TRUE(it->Extend("z", 1));
  std::vector<std::string> keys;
  // Has to exist before the loop, because the message checked at the end is logged by the calls
  // inside it.
  ScopedLogCapture log;
  for (; !it->Done(); it->Next()) {
    std::string key;
    MemoryChunk chunk;
    ASSERT_TRUE(it->GetKey(&key));
    EXPECT_FALSE(it->GetPayload(&chunk));
    EXPECT_FALSE(it->GetValueData(&chunk));
    keys.push_back(key);
  }
  EXPECT_EQ(keys, std::vector<std::string>{"gh"});
  EXPECT_TRUE(log.Contains("Not implemented, should not be called."));
}

TEST_P(UserDictionaryTest, BreadthFirstKeyIteratorStandsOnCountedEntries) {
  AddFixture();
  DictionaryInterface::BFSIteratorPtr it =
      dictionary_->NewBFSKeyIterator({0, TrieInterface::kExactMatch});
  ASSERT_NE(it, nullptr);
  // Both texts are expanded from the root into the same level. "ef" holds only a removed pair, so
  // it must add nothing to what the level shows.
  for (const char* text : {"ab", "ef"}) {
    BFSExpandEdge edge;
    edge.target_level = 1;
    edge.text = TextSpan(text);
    edge.input_count = 1;
    edge.start_at_root = true;
    it->Expand(edge);
  }
  std::vector<std::string> seen;
  // Expanding only fills level 1; the iterator has to move there before its entries can be read.
  ASSERT_TRUE(it->MoveToLevel(1));
  for (; !it->Done(); it->Next()) {
    std::string key;
    std::string value;
    MemoryChunk payload;
    ASSERT_TRUE(it->GetKey(&key));
    ASSERT_TRUE(it->GetValue(&value));
    ASSERT_TRUE(it->GetPayload(&payload));
    seen.push_back(key + "/" + value + "/" + ScoreText(payload));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"ab/x/" + std::to_string(kQuarter),
                                            "ab/y/" + std::to_string(kThreeQuarters)}));
}

TEST_P(UserDictionaryTest, PropertyPayloadIsKeptOrReadAsZeros) {
  // The three bytes set the expected length: with no property stored, the chunk keeps its size and
  // is filled with zeros. A null chunk is accepted too.
  MemoryChunk out = ChunkOf("abc");
  ASSERT_TRUE(dictionary_->GetPropertyPayload(&out));
  EXPECT_EQ(TextOf(out), Zeros(3));
  EXPECT_TRUE(dictionary_->GetPropertyPayload(nullptr));
  dictionary_->SetPropertyPayload(ChunkOf("\x08\x01"));
  ASSERT_TRUE(dictionary_->GetPropertyPayload(&out));
  EXPECT_EQ(TextOf(out), "\x08\x01");
  // Clearing keeps the property and the category, and empties the counts.
  AddFixture();
  // Set to something other than 0, so that the 0 read after Clear proves a reset.
  dictionary_->SetLastSyncTime(99);
  ASSERT_TRUE(dictionary_->Clear());
  EXPECT_EQ(dictionary_->GetNumEntries(), 0u);
  EXPECT_EQ(dictionary_->GetTotalCount(), 0);
  EXPECT_EQ(dictionary_->GetLastSyncTime(), 0);
  EXPECT_EQ(dictionary_->GetTokenCategory(), 7u);
  ASSERT_TRUE(dictionary_->GetPropertyPayload(&out));
  EXPECT_EQ(TextOf(out), "\x08\x01");
}

TEST_P(UserDictionaryTest, SavedFileReadsBackTheSameAndSavesAgainByteForByte) {
  AddFixture();
  dictionary_->SetLastSyncTime(1234567);
  // The length is given explicitly because the second byte is zero. A string built from the bare
  // literal would end before it, and the test would not notice a property cut short there.
  dictionary_->SetPropertyPayload(ChunkOf(std::string("\x08\x00", 2)));
  const std::string file = SaveToString(*dictionary_);
  ASSERT_EQ(file.size(), dictionary_->GetSerializedSize());
  ASSERT_EQ(file.size() % 8, 0u);

  std::unique_ptr<UserDictionary> copy = NewUserDictionary(GetParam());
  ASSERT_EQ(copy->Load(ChunkOf(file)), file.size());
  // Compares all stored pairs, including the removed one, with their flags, days and kinds. The
  // total, sync time, category and property are not part of this and are checked one by one.
  EXPECT_EQ(ReadContents(*copy), ReadContents(*dictionary_));
  EXPECT_EQ(copy->GetTotalCount(), 4);
  EXPECT_EQ(copy->GetLastSyncTime(), 1234567);
  EXPECT_EQ(copy->GetTokenCategory(), 7u);
  MemoryChunk property;
  ASSERT_TRUE(copy->GetPropertyPayload(&property));
  EXPECT_EQ(TextOf(property), std::string("\x08\x00", 2));
  // Equal bytes mean that loading loses nothing that saving writes, and that saving the same
  // content twice gives the same file.
  EXPECT_EQ(SaveToString(*copy), file);
  // The copy learns on its own.
  ASSERT_TRUE(copy->AddCount("ab", "x", 2, true, false, 0));
  EXPECT_EQ(copy->GetTotalCount(), 6);
  EXPECT_EQ(dictionary_->GetTotalCount(), 4);
}

TEST_P(UserDictionaryTest, LoadOrInitializeStartsEmptyWhereNothingLoads) {
  for (const std::string& bytes : {std::string(), std::string("not a dictionary file at all")}) {
    std::unique_ptr<UserDictionary> fresh = NewUserDictionary(GetParam());
    ScopedLogCapture log;
    // The result is not 0 even though nothing could be loaded: it is the size of the empty
    // dictionary's file, as the save below confirms.
    const uint64_t size = fresh->LoadOrInitialize(ChunkOf(bytes), 5);
    ASSERT_NE(size, 0u);
    EXPECT_EQ(size, SaveToString(*fresh).size());
    EXPECT_EQ(fresh->GetTokenCategory(), 5u);
    EXPECT_EQ(fresh->GetNumEntries(), 0u);
    // An empty item is refused without a word; a damaged one says why.
    EXPECT_EQ(log.messages().empty(), bytes.empty());
  }
}

TEST_P(UserDictionaryTest, RefusedFilesKeepTheContent) {
  AddFixture();
  const std::string file = SaveToString(*dictionary_);
  // Taken before any load, as the reference for each round. A refused load has to leave every pair
  // and the total exactly as they were.
  const Contents before = ReadContents(*dictionary_);
  std::unique_ptr<UserDictionary> empty = NewEmptyUserDictionary(GetParam());
  const std::string empty_file = SaveToString(*empty);
  ScopedLogCapture log;
  for (const std::string& bytes : {
           file.substr(0, 15),               // no whole header
           file.substr(0, file.size() - 1),  // the last padding cut
           file.substr(0, 24),               // no inner image
           FileHeader(3, 1) + U32(3) + "\xff\xff\xff\x00" + empty_file.substr(24),  // bad metadata
           empty_file + Zeros(8),  // ends later than the inner image: allowed
       }) {
    const uint64_t consumed = dictionary_->Load(ChunkOf(bytes));
    // Only the input with extra bytes at the end gets here. It replaces the content with an empty
    // dictionary, and the 8 extra bytes are not counted as consumed. The original file is then
    // loaded again, or the comparison below would fail.
    if (consumed != 0) {
      EXPECT_EQ(consumed, empty_file.size());
      EXPECT_EQ(dictionary_->GetNumEntries(), 0u);
      ASSERT_EQ(dictionary_->Load(ChunkOf(file)), file.size());
    }
    EXPECT_EQ(ReadContents(*dictionary_), before);
    EXPECT_EQ(dictionary_->GetTotalCount(), 4);
  }
  EXPECT_TRUE(log.Contains("Failed to read in the header."));
}

INSTANTIATE_TEST_SUITE_P(BothClasses, UserDictionaryTest,
                         ::testing::ValuesIn(kUserDictionaryClasses));

TEST(UserDictionaryRegistryTest, BothClassesAreMadeByNameOverTheirInnerDictionaries) {
  for (const char* name : kUserDictionaryClasses) {
    std::unique_ptr<UserDictionary> dictionary = NewUserDictionary(name);
    ASSERT_NE(dictionary, nullptr) << name;
    EXPECT_STREQ(dictionary->GetClassName(), name);
    std::unique_ptr<MutableDictionaryInterface> inner = dictionary->NewInnerDictionary();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->GetNumEntries(), 0u);
    // The inner dictionary is made in two ways, directly and through the registry by its type
    // name. If the name and the factory method disagreed, the two objects would be of different
    // classes.
    std::unique_ptr<DictionaryInterface> same_kind =
        DictionaryRegisterer::Create(dictionary->GetInnerDictionaryTypeName());
    ASSERT_NE(same_kind, nullptr);
    // On a reference to a polymorphic base, typeid gives the class of the object itself and not
    // the declared type, so the comparison below tells the inner classes apart.
    const DictionaryInterface& registered = *same_kind;
    const DictionaryInterface& made = *inner;
    EXPECT_EQ(typeid(registered), typeid(made));
  }
}

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
