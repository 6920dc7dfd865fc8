/*
 * Checks how a static dictionary loads, answers look-ups and id queries, and saves itself. Its
 * subjects come from three sources: an image laid out by hand, parts joined through FromParts, and
 * images saved by a built dictionary in both layouts. The first two pin down the format and the
 * range arithmetic, the last serves round trips, truncation and changed bytes. An entry id names a
 * key and a position; the key's range turns them into an entry number, and the entry tables give
 * the payload and the value id for it.
 */
#include "dictionary/static_dictionary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/log_sink.h"
#include "dictionary/static_dictionary_builder.h"
#include "storage/flat_vector.h"
#include "storage/mmap.h"
#include "storage/persister.h"
#include "tests/dictionary/dictionary_fixtures.h"

namespace i18n_input::engine::hmm {
namespace {

using testing::BuildTrie;
using testing::ChunkOf;
using testing::Drain;
using ::testing::ElementsAre;
using testing::EntryList;
using testing::Found;
using testing::LookUp;
using testing::SaveToString;
using testing::StaticOptions;
using testing::TestEntry;
using testing::U32;
using Range = StaticDictionary::Range;

constexpr uint64_t kFlag = uint64_t{1} << 47;

// The key id fills the low half and the position starts at bit 32. The position is widened first,
// because shifting a 32-bit number by 32 is undefined. Key 2 at position 1 gives 0x800100000002.
uint64_t EntryId(uint32_t key_id, uint32_t position) {
  return key_id | kFlag | (uint64_t{position} << 32);
}

std::string U16(uint16_t value) { return std::string(reinterpret_cast<const char*>(&value), 2); }
std::string U64(uint64_t value) { return std::string(reinterpret_cast<const char*>(&value), 8); }
// Rounds the length up to a multiple of 8 with zero bytes: 12 becomes 16, while 16 and 0 stay as
// they are.
std::string Padded(std::string bytes) {
  bytes.resize((bytes.size() + 7) / 8 * 8, '\0');
  return bytes;
}

std::string TrieImage(const TrieInterface& trie) {
  MemoryChunk image;
  MemoryChunkStoragePersister writer(&image);
  EXPECT_TRUE(trie.Save(&writer));
  return testing::StringOf(image);
}

// A compacted dictionary takes its node table in this form, where the basic layout has plain
// 32-bit numbers.
std::string FlatVectorImage(const std::vector<uint32_t>& values) {
  MemoryChunk image;
  MemoryChunkStoragePersister writer(&image);
  EXPECT_TRUE(FlatVector(values).Write(8, &writer));
  return testing::StringOf(image);
}

// The keys "a" (values y, x) and "b" (value z), laid out by hand from the format's drawing.
struct HandImage {
  std::string bytes;
  std::vector<uint32_t> key_ids;
  std::vector<uint32_t> value_ids;  // of x, y, z

  // "a" gets first entry 0 and count 2, "b" first entry 2 and count 1. The tries choose their own
  // ids, so the tables below are written from value_ids and not from assumed numbers.
  explicit HandImage(bool fingerprints) {
    const auto keys =
        BuildTrie("MarisaTrie", {"a", "b"}, {U32(0 << 9 | 2), U32(2 << 9 | 1)}, &key_ids);
    const auto values = BuildTrie("MarisaTrie", {"x", "y", "z"}, {"", "", ""}, &value_ids);
    // In the header the length 10 stands before each trie kind; then come the entry count 3, the
    // token category 5 and five single bytes, the first of which tells whether a fingerprint table
    // ends the image. These 41 bytes are padded to 48, so that the next section starts on a
    // multiple of 8.
    bytes = Padded(U32(10) + "MarisaTrie" + U32(10) + "MarisaTrie" + U32(3) + U32(5) +
                   std::string{static_cast<char>(fingerprints), 0, 0, 1, 1});
    bytes += Padded(TrieImage(*keys));
    // The leading size, 12, counts the three 4-byte value ids without their padding. They stand in
    // entry order, y, x, z, and the payloads after them follow the same order.
    bytes += U64(12) + Padded(U32(value_ids[1]) + U32(value_ids[0]) + U32(value_ids[2]));
    bytes += Padded("\x07\x08\x09");
    bytes += Padded(TrieImage(*values));
    if (fingerprints) {
      // Ordered by value id, not by entry: two bytes at value id times 2. x gets 0x1100, y 0x1101
      // and z 0x1102.
      std::string table(6, '\0');
      for (int i = 0; i < 3; ++i) {
        const std::string fingerprint = U16(static_cast<uint16_t>(0x1100 + i));
        table.replace(value_ids[i] * 2, 2, fingerprint);
      }
      bytes += Padded(table);
    }
  }
};

TEST(StaticDictionaryTest, ReadsTheImageInPlaceAndSavesItUnchanged) {
  const HandImage image(true);
  StaticDictionary dictionary;
  const MemoryChunk chunk = ChunkOf(image.bytes);
  // Load returns the number of bytes it took, here the whole image; zero means it refused.
  ASSERT_EQ(dictionary.Load(chunk), image.bytes.size());
  EXPECT_EQ(dictionary.GetNumEntries(), 3u);
  EXPECT_EQ(dictionary.GetTokenCategory(), 5u);
  EXPECT_TRUE(dictionary.IsReadOnly());
  EXPECT_EQ(dictionary.GetSerializedSize(), image.bytes.size());
  EXPECT_EQ(SaveToString(dictionary), image.bytes);

  const uint32_t a = image.key_ids[0];
  const uint32_t b = image.key_ids[1];
  EXPECT_THAT(LookUp(dictionary, 0, "a"), ElementsAre(Found{"a", "y", 7, "", EntryId(a, 0)},
                                                      Found{"a", "x", 8, "", EntryId(a, 1)}));
  EXPECT_THAT(LookUp(dictionary, 0, "b"), ElementsAre(Found{"b", "z", 9, "", EntryId(b, 0)}));
  uint16_t fingerprint = 0;
  // Entry 1 of "a" has the value x, hence 0x1100. The same call also takes a bare value id, as the
  // query for z shows.
  ASSERT_TRUE(dictionary.GetFingerprintById(EntryId(a, 1), &fingerprint));
  EXPECT_EQ(fingerprint, 0x1100);
  ASSERT_TRUE(dictionary.GetFingerprintById(image.value_ids[2], &fingerprint));
  EXPECT_EQ(fingerprint, 0x1102);
}

// An entry id leads to a key, a value and a payload. A value id leads to its value but to no key
// or payload, since those belong to entries. The fingerprint query fails because this image has no
// such table.
TEST(StaticDictionaryTest, AnswersIdQueriesByTheKindOfId) {
  const HandImage image(false);
  StaticDictionary dictionary;
  ASSERT_NE(dictionary.Load(ChunkOf(image.bytes)), 0u);
  const uint64_t entry = EntryId(image.key_ids[0], 1);
  const uint64_t value = image.value_ids[0];
  std::string text;
  MemoryChunk payload;
  uint16_t fingerprint;

  EXPECT_TRUE(dictionary.GetKeyById(entry, &text));
  EXPECT_EQ(text, "a");
  EXPECT_FALSE(dictionary.GetKeyById(value, &text));
  EXPECT_TRUE(dictionary.GetValueById(value, &text));
  EXPECT_EQ(text, "x");
  EXPECT_TRUE(dictionary.GetValueById(entry, &text));
  EXPECT_EQ(text, "x");
  EXPECT_TRUE(dictionary.GetPayloadById(entry, &payload));
  EXPECT_EQ(testing::StringOf(payload), "\x08");
  // With a null output the call just tells whether the payload exists.
  EXPECT_TRUE(dictionary.GetPayloadById(entry, nullptr));
  EXPECT_FALSE(dictionary.GetPayloadById(value, &payload));
  EXPECT_FALSE(dictionary.GetFingerprintById(entry, &fingerprint));
  // Past the entry count, and keys that the key trie does not have.
  EXPECT_FALSE(dictionary.GetValueById(EntryId(image.key_ids[1], 1), &text));
  // "b" starts at entry 2, so its position 1 above would be entry 3 of three. Key 7 does not exist
  // among two keys.
  EXPECT_FALSE(dictionary.GetPayloadById(EntryId(7, 0), &payload));
  EXPECT_FALSE(dictionary.GetValueById(EntryId(7, 0), &text));
  EXPECT_EQ(dictionary.NewEditor(), nullptr);
}

// Equal value ids mean equal value strings, so an id that names no string of the value trie,
// which a damaged node table may hold, is no value id.
TEST(StaticDictionaryTest, ValueIdsNameOnlyStringsOfTheValueTrie) {
  HandImage image(false);
  // With the size in front, the pattern matches the table from its start. Eight bytes of size and
  // two 4-byte ids then come before the entry of "b". Three strings have the ids 0 to 2, so 3 is
  // the smallest id that names nothing.
  const std::string node_table =
      U64(12) + U32(image.value_ids[1]) + U32(image.value_ids[0]) + U32(image.value_ids[2]);
  const size_t at = image.bytes.find(node_table);
  ASSERT_NE(at, std::string::npos);
  // The entry of "b" names value 3 of three.
  image.bytes.replace(at + 8 + 2 * 4, 4, U32(3));
  StaticDictionary dictionary;
  // The image still loads, because the bad id comes to light when it is used: "a" goes on
  // answering while "b" fails.
  ASSERT_NE(dictionary.Load(ChunkOf(image.bytes)), 0u);

  uint32_t value_id = 0;
  ASSERT_TRUE(dictionary.GetValueIdById(EntryId(image.key_ids[0], 1), &value_id));
  EXPECT_EQ(value_id, image.value_ids[0]);
  ASSERT_TRUE(dictionary.GetValueIdById(image.value_ids[2], &value_id));
  EXPECT_EQ(value_id, image.value_ids[2]);
  std::string text;
  EXPECT_FALSE(dictionary.GetValueById(EntryId(image.key_ids[1], 0), &text));
  EXPECT_FALSE(dictionary.GetValueIdById(EntryId(image.key_ids[1], 0), &value_id));
  EXPECT_FALSE(dictionary.GetValueIdById(3, &value_id));
}

// Before a Load the counts are zero, the iterators null and the saved image empty, and id queries
// fail for entry ids and value ids alike.
TEST(StaticDictionaryTest, UnloadedAnswersNothing) {
  StaticDictionary dictionary;
  std::string text;
  MemoryChunk chunk;
  uint16_t fingerprint;
  EXPECT_TRUE(dictionary.IsReadOnly());
  EXPECT_EQ(dictionary.GetNumEntries(), 0u);
  EXPECT_EQ(dictionary.GetTokenCategory(), 0u);
  EXPECT_EQ(dictionary.GetSerializedSize(), 0u);
  EXPECT_EQ(SaveToString(dictionary), "");
  EXPECT_EQ(dictionary.NewKeyIterator(0), nullptr);
  EXPECT_EQ(dictionary.NewValueIterator(0), nullptr);
  EXPECT_EQ(dictionary.NewBFSKeyIterator({}), nullptr);
  EXPECT_EQ(dictionary.NewBFSValueIterator({}), nullptr);
  EXPECT_FALSE(dictionary.GetKeyById(kFlag, &text));
  EXPECT_FALSE(dictionary.GetValueById(0, &text));
  EXPECT_FALSE(dictionary.GetPayloadById(kFlag, &chunk));
  EXPECT_FALSE(dictionary.GetValueDataById(0, &chunk));
  EXPECT_FALSE(dictionary.GetFingerprintById(0, &fingerprint));
}

TEST(StaticDictionaryTest, RefusesUnknownMatchTypes) {
  const HandImage image(false);
  StaticDictionary dictionary;
  ASSERT_NE(dictionary.Load(ChunkOf(image.bytes)), 0u);
  // The order of the calls matters: the log must still be empty after the first three refusals,
  // since the breadth-first key iterator is the one that writes a message.
  ScopedLogCapture log;
  EXPECT_EQ(dictionary.NewKeyIterator(2), nullptr);
  EXPECT_EQ(dictionary.NewValueIterator(2), nullptr);
  EXPECT_EQ(dictionary.NewBFSValueIterator({0, 2}), nullptr);
  EXPECT_TRUE(log.messages().empty());
  EXPECT_EQ(dictionary.NewBFSKeyIterator({0, 2}), nullptr);
  EXPECT_THAT(log.messages(), ElementsAre("Unknown BFSIterator Type : 2"));
}

// A dictionary from parts made by hand: a key trie whose values are the given ranges, and
// `num_entries` entries whose values are "v0", "v1", ...
std::unique_ptr<StaticDictionary> FromRanges(const std::vector<std::string>& keys,
                                             const std::vector<Range>& ranges, uint32_t num_entries,
                                             std::vector<uint32_t>* key_ids) {
  // The count has the low nine bits, so it can be at most 511. {5, 3} packs to 5 * 512 + 3 = 2563.
  std::vector<std::string> packed;
  for (const Range& range : ranges) packed.push_back(U32(range.first << 9 | range.count));
  std::vector<std::string> values;
  for (uint32_t i = 0; i < num_entries; ++i) values.push_back("v" + std::to_string(i));
  std::vector<uint32_t> value_ids;
  StaticDictionary::Parts parts;
  parts.key_trie = BuildTrie("MarisaTrie", keys, packed, key_ids);
  parts.value_trie =
      BuildTrie("MarisaTrie", values, std::vector<std::string>(num_entries), &value_ids);
  std::string table;
  std::string payloads;
  // The value trie numbers its strings in its own order, so entry i stores the id reported for "v"
  // plus i. Its payload is i as well, which lets a test read the entry number off a result.
  for (uint32_t i = 0; i < num_entries; ++i) {
    table += U32(value_ids[i]);
    payloads.push_back(static_cast<char>(i));
  }
  parts.header.num_entries = num_entries;
  parts.node_table = ChunkOf(table);
  parts.payloads = ChunkOf(payloads);
  return StaticDictionary::FromParts(std::move(parts));
}

TEST(StaticDictionaryTest, BasicRangesComeFromTheKeyTrieValue) {
  std::vector<uint32_t> key_ids;
  // The range ends at 5 + 3 = 8, exactly the entry count, so it just fits. Position 1 is then
  // entry 6.
  auto dictionary = FromRanges({"k"}, {{5, 3}}, 8, &key_ids);
  ASSERT_NE(dictionary, nullptr);
  Range range;
  ASSERT_TRUE(dictionary->GetRange(key_ids[0], &range));
  EXPECT_EQ(range, (Range{5, 3}));
  std::string value;
  ASSERT_TRUE(dictionary->GetValueById(EntryId(key_ids[0], 1), &value));
  EXPECT_EQ(value, "v6");
  EXPECT_THAT(LookUp(*dictionary, 0, "k"),
              ElementsAre(Found{"k", "v5", 5, "", EntryId(key_ids[0], 0)},
                          Found{"k", "v6", 6, "", EntryId(key_ids[0], 1)},
                          Found{"k", "v7", 7, "", EntryId(key_ids[0], 2)}));
}

TEST(StaticDictionaryTest, CompactedRangesComeFromTheIndex) {
  // Four keys, of which only key 2 has more than one value (three).
  StaticDictionary::Parts parts;
  std::vector<uint32_t> key_ids;
  parts.key_trie = BuildTrie("MarisaTrie", {"k0", "k1", "k2", "k3"}, {"", "", "", ""}, &key_ids);
  parts.value_trie = BuildTrie("MarisaTrie", {"v"}, {""});
  parts.header.num_entries = 6;
  parts.header.compacted = 1;
  parts.node_table = ChunkOf(FlatVectorImage({0, 0, 0, 0, 0, 0}));
  // The length is spelled out because the first byte is zero and would otherwise end the string at
  // once.
  parts.payloads = ChunkOf(std::string("\0\1\2\3\4\5", 6));
  // One pair says that key 2 starts at entry 2; the closing pair holds the key count 4 and the
  // entry count 6. Keys 0 and 1 come earlier and have one entry each. Keys 2 and 3 share entries 2
  // to 5: key 3 takes a single one, entry 5, which leaves 2, 3 and 4 to key 2.
  parts.range_keys = FlatVector({2, 4});
  parts.range_starts = FlatVector({2, 6});
  auto dictionary = StaticDictionary::FromParts(std::move(parts));
  ASSERT_NE(dictionary, nullptr);
  const std::vector<Range> expected = {{0, 1}, {1, 1}, {2, 3}, {5, 1}};
  for (uint32_t key_id = 0; key_id < 4; ++key_id) {
    Range range;
    ASSERT_TRUE(dictionary->GetRange(key_id, &range));
    EXPECT_EQ(range, expected[key_id]) << key_id;
  }
  Range range;
  EXPECT_FALSE(dictionary->GetRange(4, &range));
  MemoryChunk payload;
  // Key 2 starts at entry 2, so position 2 is entry 4, whose payload is 4.
  ASSERT_TRUE(dictionary->GetPayloadById(EntryId(2, 2), &payload));
  EXPECT_EQ(payload.data()[0], 4);
}

TEST(StaticDictionaryTest, RefusesPartsWhoseTablesAreShort) {
  std::vector<uint32_t> key_ids;
  // Makes one change to parts that are otherwise complete and tells whether FromParts refuses
  // them.
  auto short_table = [&](void (*cut)(StaticDictionary::Parts*)) {
    StaticDictionary::Parts parts;
    parts.key_trie = BuildTrie("MarisaTrie", {"k"}, {U32(0 << 9 | 2)}, &key_ids);
    parts.value_trie = BuildTrie("MarisaTrie", {"v", "w"}, {"", ""});
    parts.header.num_entries = 2;
    parts.node_table = ChunkOf(U32(0) + U32(1));
    parts.payloads = ChunkOf("\1\2");
    cut(&parts);
    return StaticDictionary::FromParts(std::move(parts)) == nullptr;
  };
  // The unchanged parts must be accepted, or the refusals below would say nothing about the
  // changes.
  EXPECT_FALSE(short_table([](auto*) {}));
  EXPECT_TRUE(short_table([](auto* parts) { parts->node_table = ChunkOf(U32(0) + "\0\0\0"); }));
  EXPECT_TRUE(short_table([](auto* parts) { parts->payloads = ChunkOf("\1"); }));
  // Here and in the compacted case a header flag announces a table or an index that the parts do
  // not have.
  EXPECT_TRUE(short_table([](auto* parts) { parts->header.has_fingerprints = 1; }));
  EXPECT_TRUE(short_table([](auto* parts) { parts->value_trie.reset(); }));
  EXPECT_TRUE(short_table([](auto* parts) { parts->header.compacted = 1; }));
}

class StaticDictionaryImageTest : public ::testing::TestWithParam<bool> {
 protected:
  // The built dictionary's image, and what its look-ups give.
  void SetUp() override {
    // The entry with the empty key brings in the value "w" but no key, so a look-up over all keys
    // gives four results from five entries. "x" stands under two keys with the same data.
    EntryList list({{"ab", "x", 1, "dx"},
                    {"ab", "y", 2},
                    {"abc", "z", 3, "dz"},
                    {"b", "x", 4, "dx"},
                    {"", "w", 5}});
    auto built = StaticDictionaryBuilder().Build(StaticOptions(GetParam()), list.entries());
    ASSERT_NE(built, nullptr);
    image_ = SaveToString(*built);
    ASSERT_EQ(image_.size(), built->GetSerializedSize());
    expected_ = LookUp(*built, 1, "");
    ASSERT_EQ(expected_.size(), 4u);
  }

  std::string image_;
  std::vector<Found> expected_;
};

INSTANTIATE_TEST_SUITE_P(Layouts, StaticDictionaryImageTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Compacted" : "Basic"; });

TEST_P(StaticDictionaryImageTest, LoadsWhatItSavedAndSavesItAgain) {
  StaticDictionary dictionary;
  ASSERT_EQ(dictionary.Load(ChunkOf(image_)), image_.size());
  EXPECT_EQ(LookUp(dictionary, 1, ""), expected_);
  EXPECT_EQ(dictionary.header().compacted, GetParam() ? 1 : 0);
  EXPECT_EQ(SaveToString(dictionary), image_);
}

TEST_P(StaticDictionaryImageTest, KeepsViewsOfTheMappedImage) {
  // Wraps the memory of image_, a fixture member that outlives the dictionary. If the value data
  // were copied, the pointer comparisons at the end would fail.
  auto mapping = std::make_unique<PointerWrapperMMap>(image_.data(), image_.size());
  StaticDictionary dictionary;
  ASSERT_EQ(dictionary.Load(MemoryChunk(std::move(mapping))), image_.size());
  auto iterator = dictionary.NewKeyIterator(DictionaryInterface::kExactMatch);
  ASSERT_TRUE(iterator->Extend("abc", 3));
  MemoryChunk data;
  ASSERT_TRUE(iterator->GetValueData(&data));
  EXPECT_EQ(testing::StringOf(data), "dz");
  EXPECT_GE(data.data(), image_.data());
  EXPECT_LT(data.data(), image_.data() + image_.size());
}

TEST_P(StaticDictionaryImageTest, ARefusedImageKeepsWhatWasLoaded) {
  StaticDictionary dictionary;
  ASSERT_NE(dictionary.Load(ChunkOf(image_)), 0u);
  // Tries each cut, from no bytes to one byte less than the whole. They all go to the dictionary
  // that is already loaded, because a refused Load must leave its tables as they were.
  for (size_t length = 0; length < image_.size(); ++length) {
    ASSERT_EQ(dictionary.Load(ChunkOf(image_.substr(0, length))), 0u) << length;
  }
  ScopedLogCapture log;
  std::string unknown_kind = image_;
  // Offset 4 lies just behind the length of the first trie kind. The new name has ten letters too,
  // so the sizes and offsets still fit and just the kind is unknown.
  unknown_kind.replace(4, 10, "MarisaTrix");
  EXPECT_EQ(dictionary.Load(ChunkOf(unknown_kind)), 0u);
  EXPECT_EQ(LookUp(dictionary, 1, ""), expected_);
  EXPECT_EQ(SaveToString(dictionary), image_);
}

// Whatever a damaged image holds, a dictionary that takes it answers within its tables.
TEST_P(StaticDictionaryImageTest, DamagedImagesAreReadSafely) {
  ScopedLogCapture log;
  int loaded = 0;
  // Each byte is changed in three ways: its lowest bit, its highest bit, then all bits. Load may
  // refuse or accept the result, and neither counts as a failure. The answers to the queries are
  // not compared either; the calls just have to complete.
  for (size_t at = 0; at < image_.size(); ++at) {
    for (const char flip : {'\x01', '\x80', '\xff'}) {
      std::string damaged = image_;
      damaged[at] = static_cast<char>(damaged[at] ^ flip);
      StaticDictionary dictionary;
      if (dictionary.Load(ChunkOf(damaged)) == 0) continue;
      ++loaded;
      for (const Found& found : LookUp(dictionary, 1, "")) {
        std::string text;
        MemoryChunk chunk;
        uint16_t fingerprint;
        dictionary.GetKeyById(found.id, &text);
        dictionary.GetValueById(found.id, &text);
        dictionary.GetPayloadById(found.id, &chunk);
        dictionary.GetValueDataById(found.id, &chunk);
        dictionary.GetFingerprintById(found.id, &fingerprint);
      }
      // These ids do not come from a look-up: key 0, key 3, key 0 at position 510, and value 3.
      // Position 510 is the last one that a nine-bit count, 511 at most, can reach.
      for (uint64_t id : {kFlag, kFlag | 3, kFlag | (uint64_t{510} << 32), uint64_t{3}}) {
        std::string text;
        MemoryChunk chunk;
        dictionary.GetValueById(id, &text);
        dictionary.GetPayloadById(id, &chunk);
      }
    }
  }
  // If no changed image loaded, the queries above would not have run at all.
  EXPECT_GT(loaded, 0);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
