// The behaviour that every read-only dictionary kind shares, run over each kind as the engine
// gets it: written to a file, enrolled and loaded by the data manager.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "base/log_sink.h"
#include "config/data_enrollment.h"
#include "data/data_manager.h"
#include "dictionary/dictionary_interface.h"
#include "proto/data.pb.h"
#include "tests/dictionary/dictionary_fixtures.h"
#include "tests/dictionary/single_trie_fixtures.h"
#include "tests/support/test_files.h"

namespace i18n_input::engine::hmm {
namespace {

using testing::EntryList;
using testing::Found;
using testing::TestEntry;
using ::testing::UnorderedElementsAreArray;

// Bit 47 marks the id of an entry, as key searches give it. Ids from value searches have it clear.
constexpr uint64_t kFlag = uint64_t{1} << 47;

// A kind pairs the type under which the data is enrolled with the function that makes its image.
// The whole suite runs once for each pair.
struct DictionaryKind {
  const char* name;
  DataType data_type;
  // The image of a dictionary of the entries.
  std::function<std::string(const std::vector<TestEntry>&)> make_image;
};

std::string StaticImage(const std::vector<TestEntry>& entries, bool compact) {
  EntryList list(entries);
  // The list stays in scope through the build, since the builder's entries refer to its strings. A
  // failed build gives an empty image, which SetUp rejects.
  auto dictionary = BuildWithRegisteredBuilder("StaticDictionary", testing::StaticOptions(compact),
                                               list.entries());
  return dictionary == nullptr ? "" : testing::SaveToString(*dictionary);
}

std::string SingleTrieImage(const std::vector<TestEntry>& entries) {
  return SingleTrieDictionaryImage(testing::SingleTrieEntries(entries), {});
}

std::string EncodedSingleTrieImage(const std::vector<TestEntry>& entries) {
  return EncodedSingleTrieDictionaryImage(testing::SingleTrieEntries(entries), {},
                                          testing::kDevanagari);
}

// "Static" and "StaticWithoutCategory" use the same image under two data types, while "Static" and
// "CompactedStatic" use two images under one data type.
const DictionaryKind kKinds[] = {
    {"Static", proto::DataInfo::STATIC_DICTIONARY,
     [](const auto& entries) { return StaticImage(entries, false); }},
    {"CompactedStatic", proto::DataInfo::STATIC_DICTIONARY,
     [](const auto& entries) { return StaticImage(entries, true); }},
    {"StaticWithoutCategory", proto::DataInfo::STATIC_DICTIONARY_WITHOUT_CATEGORY,
     [](const auto& entries) { return StaticImage(entries, false); }},
    {"SingleTrie", proto::DataInfo::SINGLE_TRIE_STATIC_DICTIONARY, &SingleTrieImage},
    {"EncodedSingleTrie", proto::DataInfo::ENCODED_SINGLE_TRIE_STATIC_DICTIONARY,
     &EncodedSingleTrieImage},
};

// Keys with several values, keys that are prefixes of others, values shared by keys, a key that
// is its own value, multi-byte text and payload bytes with the high bit set. The values stay
// within one block of characters, which every kind can store.
const std::vector<TestEntry>& Entries() {
  // There are 14 entries under 9 keys. "ka" has three values, "कि" belongs to both "ka" and "ki",
  // and "क" to both "ka" and "ni". A change here also changes the searches below that name keys of
  // their own.
  static const std::vector<TestEntry> entries = {
      {"ka", "क", 0x01},     {"ka", "का", 0x80},     {"ka", "कि", 0xff},   {"kan", "कन", 0x10},
      {"kana", "कना", 0x20}, {"kana", "काना", 0x21}, {"ki", "की", 0x30},   {"ki", "कि", 0x31},
      {"ko", "को", 0x40},    {"na", "na", 0x41},     {"naka", "नक", 0x50}, {"ni", "नि", 0x60},
      {"ni", "क", 0x61},     {"über", "ऊबर", 0x70},
  };
  return entries;
}

// The part of a result that the entry list can predict: ids and value data are left out. The
// payload is an int, so the -1 of a result without payload never equals a stored byte.
struct Entry {
  std::string key;
  std::string value;
  int payload;
  bool operator<(const Entry& other) const {
    return std::tie(key, value, payload) < std::tie(other.key, other.value, other.payload);
  }
  bool operator==(const Entry&) const = default;
};

// The expected result is filtered straight from the entry list, without any dictionary, so it
// cannot repeat a dictionary's mistake.
std::vector<Entry> Model(const std::function<bool(const TestEntry&)>& keep) {
  std::vector<Entry> model;
  for (const TestEntry& entry : Entries()) {
    if (keep(entry)) model.push_back({entry.key, entry.value, entry.payload});
  }
  return model;
}

std::vector<Entry> Plain(const std::vector<Found>& found) {
  std::vector<Entry> plain;
  for (const Found& one : found) plain.push_back({one.key, one.value, one.payload});
  return plain;
}

class DictionaryKindTest : public ::testing::TestWithParam<DictionaryKind> {
 protected:
  // A fatal failure here keeps the test body from running, so the tests may use the dictionary
  // without checking it again.
  void SetUp() override {
    image_ = GetParam().make_image(Entries());
    ASSERT_FALSE(image_.empty());
    dictionary_ = Enroll(kId, image_);
    ASSERT_NE(dictionary_.get(), nullptr);
  }

  DataRef<DictionaryInterface> Enroll(const std::string& id, const std::string& image) {
    const std::string path = dir_.File(id);
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the manager is told of it. The id is also the file name, so two images in one test
    // need two ids.
    std::ofstream(path, std::ios::binary) << image;
    manager_.AddData(id, DataEnrollment(GetParam().data_type, path));
    return manager_.GetDictionary(id);
  }

  const DictionaryInterface& dictionary() const { return *dictionary_; }

  static constexpr char kId[] = "words";
  engine::testing::ScopedTempDir dir_;
  DataManager manager_;
  std::string image_;
  // Members are destroyed from the last to the first: this reference goes before the manager it
  // came from, and the directory with the files goes last.
  DataRef<DictionaryInterface> dictionary_;
};

// The kind's name becomes part of the test name, so it may hold only characters that GoogleTest
// accepts there, with no spaces.
INSTANTIATE_TEST_SUITE_P(Kinds, DictionaryKindTest, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(DictionaryKindTest, ExactLookUpsGiveEveryEntryOfTheKey) {
  // The count is of entries, 14, and not of the 9 different keys.
  EXPECT_EQ(dictionary().GetNumEntries(), Entries().size());
  std::set<std::string> keys;
  for (const TestEntry& entry : Entries()) keys.insert(entry.key);
  for (const std::string& key : keys) {
    SCOPED_TRACE(key);
    EXPECT_THAT(Plain(testing::LookUp(dictionary(), DictionaryInterface::kExactMatch, key)),
                UnorderedElementsAreArray(Model([&](const auto& e) { return e.key == key; })));
  }
  // "k" and "üb" stop inside a key, "kanax" runs past the end of one and "z" starts none. An exact
  // search must find nothing for each.
  for (const char* absent : {"k", "kanax", "z", "üb"}) {
    EXPECT_TRUE(testing::LookUp(dictionary(), DictionaryInterface::kExactMatch, absent).empty());
  }
}

TEST_P(DictionaryKindTest, PrefixLookUpsGiveEveryKeyThatStartsWithTheText) {
  // Prefixes are matched by bytes: "\xc3" is the first half of "ü" and must still find "über". The
  // empty prefix gives all 14 entries, "ka" gives six and "x" none.
  for (const std::string prefix : {"", "k", "ka", "kana", "n", "\xc3", "x"}) {
    SCOPED_TRACE(prefix);
    EXPECT_THAT(
        Plain(testing::LookUp(dictionary(), DictionaryInterface::kPrefixMatch, prefix)),
        UnorderedElementsAreArray(Model([&](const auto& e) { return e.key.starts_with(prefix); })));
  }
}

TEST_P(DictionaryKindTest, IdsLeadBackToTheirEntries) {
  // The empty prefix visits every entry, so each id that a key search can give is tried.
  for (const Found& found : testing::LookUp(dictionary(), DictionaryInterface::kPrefixMatch, "")) {
    SCOPED_TRACE(found.key + " " + found.value);
    ASSERT_NE(found.id & kFlag, 0u);
    std::string key;
    std::string value;
    MemoryChunk payload;
    ASSERT_TRUE(dictionary().GetKeyById(found.id, &key));
    ASSERT_TRUE(dictionary().GetValueById(found.id, &value));
    ASSERT_TRUE(dictionary().GetPayloadById(found.id, &payload));
    EXPECT_EQ(key, found.key);
    EXPECT_EQ(value, found.value);
    EXPECT_EQ(static_cast<uint8_t>(payload.data()[0]), found.payload);
    // With the flag cleared the number no longer names an entry, so key and payload are refused.
    // The value is not asked for here, because ids without the flag are valid for values.
    EXPECT_FALSE(dictionary().GetKeyById(found.id & ~kFlag, &key));
    EXPECT_FALSE(dictionary().GetPayloadById(found.id & ~kFlag, &payload));
  }
  std::string text;
  // 0xfffffff lies far beyond the 14 entries. Such an id must be refused, with the flag or without
  // it.
  EXPECT_FALSE(dictionary().GetKeyById(kFlag | 0xfffffff, &text));
  EXPECT_FALSE(dictionary().GetValueById(kFlag | 0xfffffff, &text));
  EXPECT_FALSE(dictionary().GetValueById(0xfffffff, &text));
}

TEST_P(DictionaryKindTest, ValueLookUpsFindEveryValue) {
  for (const TestEntry& entry : Entries()) {
    SCOPED_TRACE(entry.value);
    auto iterator = dictionary().NewValueIterator(DictionaryInterface::kExactMatch);
    ASSERT_NE(iterator, nullptr);
    ASSERT_TRUE(iterator->Extend(entry.value.data(), entry.value.size()));
    ASSERT_FALSE(iterator->Done());
    std::string value;
    uint64_t id = 0;
    ASSERT_TRUE(iterator->GetValue(&value));
    ASSERT_TRUE(iterator->GetId(&id));
    EXPECT_EQ(value, entry.value);
    // A value search gives the id of a value, not of an entry, so the flag is clear; GetValueById
    // takes both forms.
    EXPECT_EQ(id & kFlag, 0u);
    std::string by_id;
    ASSERT_TRUE(dictionary().GetValueById(id, &by_id));
    EXPECT_EQ(by_id, entry.value);
  }
}

TEST_P(DictionaryKindTest, BreadthFirstAgreesWithDepthFirst) {
  // The word passes through keys of several shapes: "k" is no key, "ka" has three entries, "kan"
  // has one and "kana" two.
  testing::ExpectBreadthFirstFindsWhatDepthFirstFinds(dictionary(), "kana");
}

TEST_P(DictionaryKindTest, IsReadOnlyAndSavesTheImageItLoaded) {
  EXPECT_TRUE(dictionary().IsReadOnly());
  // The editor is asked for through the reference, because NewEditor is not const and dictionary()
  // gives a const object.
  EXPECT_EQ(dictionary_->NewEditor(), nullptr);
  EXPECT_EQ(dictionary().GetSerializedSize(), image_.size());
  EXPECT_EQ(testing::SaveToString(dictionary()), image_);
}

TEST_P(DictionaryKindTest, DamagedItemsDoNotLoad) {
  ScopedLogCapture log;
  // The cuts leave nothing, a few bytes, half the image and all but its last byte. Each has its
  // own id and so its own file, apart from the good one that SetUp enrolled.
  for (size_t length : {size_t{0}, size_t{7}, image_.size() / 2, image_.size() - 1}) {
    SCOPED_TRACE(length);
    const std::string id = "cut" + std::to_string(length);
    EXPECT_EQ(Enroll(id, image_.substr(0, length)).get(), nullptr);
  }
}

TEST_P(DictionaryKindTest, TheDataManagerSharesOneObject) {
  DataRef<DictionaryInterface> again = manager_.GetDictionary(kId);
  EXPECT_EQ(again.get(), dictionary_.get());
  // Removal marks the held reference as withdrawn but does not take the object away: it goes on
  // answering, and "ko" still has its one value.
  ASSERT_TRUE(manager_.RemoveData(kId));
  EXPECT_TRUE(dictionary_.withdrawn());
  EXPECT_EQ(testing::LookUp(dictionary(), DictionaryInterface::kExactMatch, "ko").size(), 1u);
}

TEST(StaticDictionaryDataTest, TheCategoryIsReportedForDataTypeOneOnly) {
  EntryList list({TestEntry{"a", "x"}});
  DictionaryBuilderInterface::Options options = testing::StaticOptions(false);
  // The category is written into the image, and both enrollments below use that same image, so the
  // data type alone makes the difference.
  options.token_category = 7;
  auto built = BuildWithRegisteredBuilder("StaticDictionary", options, list.entries());
  ASSERT_NE(built, nullptr);
  const std::string image = testing::SaveToString(*built);
  DataManager manager;
  manager.AddData("with",
                  DataEnrollment(proto::DataInfo::STATIC_DICTIONARY, testing::ChunkOf(image)));
  manager.AddData("without", DataEnrollment(proto::DataInfo::STATIC_DICTIONARY_WITHOUT_CATEGORY,
                                            testing::ChunkOf(image)));
  EXPECT_EQ(manager.GetTokenCategory("with"), 7);
  EXPECT_EQ(manager.GetTokenCategory("without"), DataManagerInterface::kNoTokenCategory);
  DataRef<DictionaryInterface> without = manager.GetDictionary("without");
  ASSERT_NE(without.get(), nullptr);
  // Only the manager's answer depends on the data type. The loaded dictionary still reports the 7
  // from its image.
  EXPECT_EQ(without->GetTokenCategory(), 7u);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
