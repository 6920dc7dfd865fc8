/*
 * Checks a single-trie dictionary whose values are stored in a character encoding, while callers
 * give and receive plain text. Most tests share one loaded image of four entries and read it
 * through key searches, value searches, ids and saving. Load returns the size of the image it
 * took, or 0 when it refuses, and a refused load leaves the earlier content in use. The last test
 * enrolls images with the data manager to compare its answers with the dictionary's own.
 */
#include "dictionary/encoded_single_trie_static_dictionary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log_sink.h"
#include "config/data_enrollment.h"
#include "data/data_manager.h"
#include "proto/data.pb.h"
#include "tests/dictionary/dictionary_fixtures.h"
#include "tests/dictionary/single_trie_fixtures.h"
#include "tools/dictionary/single_trie_dictionary_writer.h"

namespace i18n_input::engine::hmm {
namespace {

using testing::ChunkOf;
using testing::Drain;
using ::testing::ElementsAre;
using testing::Found;
using testing::LookUp;
using testing::SaveToString;
using testing::U32;

constexpr uint32_t kExact = DictionaryInterface::kExactMatch;
constexpr uint32_t kPrefix = DictionaryInterface::kPrefixMatch;

const std::vector<SingleTrieEntry>& Entries() {
  // The number is the payload byte and the last string the value data. "kि" joins a Latin letter
  // to a Devanagari sign, so the encoding has to carry both in one value.
  static const std::vector<SingleTrieEntry> entries = {
      {"a", "अ", 1, "\x11"}, {"a", "आ", 2, ""}, {"ab", "अब", 3, ""}, {"ki", "kि", 4, ""}};
  return entries;
}

class EncodedSingleTrieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = EncodedSingleTrieDictionaryImage(Entries(), {}, testing::kDevanagari);
    // Load must account for the whole image, including the encoding stored at its end.
    ASSERT_EQ(dictionary_.Load(ChunkOf(image_)), image_.size());
  }

  std::string image_;
  EncodedSingleTrieStaticDictionary dictionary_;
};

TEST_F(EncodedSingleTrieTest, KeysArePlainAndValuesDecoded) {
  const std::vector<Found> found = LookUp(dictionary_, kPrefix, "");
  // The results are checked by position: the walk gives them in the order of the list above, with
  // both values of "a" first, so found[2] is "ab".
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0].key, "a");
  EXPECT_EQ(found[0].value, "अ");
  EXPECT_EQ(found[0].value_data, "\x11");
  EXPECT_EQ(found[1].value, "आ");
  EXPECT_EQ(found[3].key, "ki");
  EXPECT_EQ(found[3].value, "kि");
  std::string text;
  ASSERT_TRUE(dictionary_.GetValueById(found[2].id, &text));
  EXPECT_EQ(text, "अब");
  ASSERT_TRUE(dictionary_.GetKeyById(found[2].id, &text));
  EXPECT_EQ(text, "ab");
  MemoryChunk payload;
  ASSERT_TRUE(dictionary_.GetPayloadById(found[2].id, &payload));
  EXPECT_EQ(testing::StringOf(payload), "\x03");
}

TEST_F(EncodedSingleTrieTest, ValueSearchesTakePlainText) {
  auto values = dictionary_.NewValueIterator(kExact);
  ASSERT_NE(values, nullptr);
  // The search text may come in pieces. Each piece here is one whole character, three bytes in
  // UTF-8.
  ASSERT_TRUE(values->Extend("अ", 3));
  ASSERT_TRUE(values->Extend("ब", 3));
  EXPECT_THAT(Drain(values.get()), ElementsAre(::testing::Field(&Found::value, "अब")));
  // Bengali lies outside the block: nothing is searched.
  values->Reset();
  EXPECT_FALSE(values->Extend("ক", 3));
  // The refused text leaves the iterator at the root, with no part of the character taken.
  EXPECT_EQ(values->GetDepth(), 0u);

  auto bfs = dictionary_.NewBFSValueIterator({0, kExact});
  ASSERT_NE(bfs, nullptr);
  BFSExpandEdge edge;
  // The whole two-character value goes in as the text of a single edge, so it is found at level 1.
  edge.target_level = 1;
  edge.text = TextSpan("अब");
  edge.input_count = 1;
  edge.start_at_root = true;
  bfs->Expand(edge);
  edge.source_level = 1;
  edge.target_level = 2;
  // Text outside the block opens no level: level 2 cannot be entered, while level 1 keeps its
  // result.
  edge.text = TextSpan("ক");
  bfs->Expand(edge);
  ASSERT_TRUE(bfs->MoveToLevel(1));
  EXPECT_THAT(Drain(bfs.get()), ElementsAre(::testing::Field(&Found::value, "अब")));
  EXPECT_FALSE(bfs->MoveToLevel(2));
}

TEST_F(EncodedSingleTrieTest, SavesTheImageItLoaded) {
  EXPECT_EQ(dictionary_.GetSerializedSize(), image_.size());
  EXPECT_EQ(SaveToString(dictionary_), image_);
  EXPECT_EQ(dictionary_.GetNumEntries(), 4u);
  EXPECT_TRUE(dictionary_.IsReadOnly());
  EXPECT_EQ(dictionary_.NewEditor(), nullptr);
}

// The image ends with the encoding's name, "UnicodeBlockEncoding" in 24 bytes, and its 24-byte
// image.
TEST_F(EncodedSingleTrieTest, AnUnreadableEncodingNameIsRefused) {
  // The last 48 bytes are the name field and the encoding's image, 24 bytes each. Cutting them off
  // lets the test put another name between two intact parts.
  const std::string dictionary = image_.substr(0, image_.size() - 48);
  const std::string encoding = image_.substr(image_.size() - 24);
  const std::string long_name(129, 'E');
  ScopedLogCapture log;
  for (const std::string& name :
       {long_name, std::string("Unicode\x80lockEncoding"), std::string("NoSuchEncoding")}) {
    std::string field = U32(static_cast<uint32_t>(name.size())) + name;
    // The field is a four-byte length and the name, filled with zeros to a multiple of 8. The 129
    // letters take 133 bytes and grow to 136; "NoSuchEncoding" takes 18 and grows to 24. The
    // encoding's image thus stays aligned, and the name alone is at fault.
    field.resize((field.size() + 7) / 8 * 8, '\0');
    EncodedSingleTrieStaticDictionary other;
    EXPECT_EQ(other.Load(ChunkOf(dictionary + field + encoding)), 0u) << name;
    // The same image goes to a new dictionary and to the loaded one, since a refusal must hold in
    // both states.
    EXPECT_EQ(dictionary_.Load(ChunkOf(dictionary + field + encoding)), 0u) << name;
  }
  EXPECT_EQ(dictionary_.Load(ChunkOf(dictionary)), 0u);
  // After four refused loads the dictionary still answers from the image of SetUp, where "a" has
  // two values.
  EXPECT_EQ(LookUp(dictionary_, kExact, "a").size(), 2u);
}

TEST(EncodedSingleTrieStaticDictionaryTest, ANewDictionaryAnswersNothing) {
  EncodedSingleTrieStaticDictionary dictionary;
  std::string text;
  EXPECT_TRUE(dictionary.IsReadOnly());
  EXPECT_EQ(dictionary.GetSerializedSize(), 0u);
  // An empty string here means that nothing was saved, whether Save refused or wrote no bytes.
  EXPECT_EQ(SaveToString(dictionary), "");
  EXPECT_EQ(dictionary.NewKeyIterator(kExact), nullptr);
  EXPECT_EQ(dictionary.NewBFSValueIterator({0, kExact}), nullptr);
  EXPECT_FALSE(dictionary.GetValueById(0, &text));
}

// Data type 22 reports the token category that the image holds; 25 reports none, yet loads.
TEST(SingleTrieDataTest, OnlyThePlainKindReportsItsCategory) {
  SingleTrieImageOptions options;
  // Both images carry category 9, so a different answer can come only from the data type.
  options.token_category = 9;
  DataManager manager;
  manager.AddData("plain", DataEnrollment(proto::DataInfo::SINGLE_TRIE_STATIC_DICTIONARY,
                                          ChunkOf(SingleTrieDictionaryImage(Entries(), options))));
  manager.AddData("encoded", DataEnrollment(proto::DataInfo::ENCODED_SINGLE_TRIE_STATIC_DICTIONARY,
                                            ChunkOf(EncodedSingleTrieDictionaryImage(
                                                Entries(), options, testing::kDevanagari))));
  EXPECT_EQ(manager.GetTokenCategory("plain"), 9);
  EXPECT_EQ(manager.GetTokenCategory("encoded"), DataManagerInterface::kNoTokenCategory);
  DataRef<DictionaryInterface> encoded = manager.GetDictionary("encoded");
  ASSERT_NE(encoded.get(), nullptr);
  // The category is still in the loaded dictionary, though the manager reports none for this type.
  EXPECT_EQ(encoded->GetTokenCategory(), 9u);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
