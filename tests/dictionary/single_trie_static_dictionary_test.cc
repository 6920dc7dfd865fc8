/*
 * Checks the single-trie static dictionary from three sides: on an image of five strings assembled
 * section by section, on generated entries that the writer lays out in two ways and a model
 * predicts, and on dictionaries that hold nothing or only values. Both fixtures load their
 * dictionary in SetUp and keep the image beside it, so that tests can cut, alter or compare its
 * bytes. Several tests pass the ids that look-ups return back to the calls that take an id, which
 * ties the two ways of reading together.
 */
#include "dictionary/single_trie_static_dictionary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/log_sink.h"
#include "storage/memory_chunk.h"
#include "storage/persister.h"
#include "tests/dictionary/dictionary_fixtures.h"
#include "tests/dictionary/single_trie_fixtures.h"
#include "tools/dictionary/single_trie_dictionary_writer.h"
#include "tools/storage/bit_vector_writer.h"

namespace i18n_input::engine::hmm {
namespace {

using testing::BuildTrie;
using testing::ChunkOf;
using testing::Drain;
using ::testing::ElementsAre;
using testing::Found;
using ::testing::IsEmpty;
using testing::LookUp;
using testing::SaveToString;
using testing::U32;
using ::testing::UnorderedElementsAreArray;

// Marks an id as an entry id. An id without this bit names a string of the trie directly, which is
// the form the value iterators return.
constexpr uint64_t kFlag = uint64_t{1} << 47;
// The position of an identity entry. It is the largest number nine bits hold, so it stays apart
// from real positions, which end at 510 for a key with 511 values.
constexpr uint32_t kSelf = 511;
constexpr uint32_t kExact = DictionaryInterface::kExactMatch;
constexpr uint32_t kPrefix = DictionaryInterface::kPrefixMatch;

// The key's trie id fills bits 0 to 31 and the position among its values starts at bit 32: id 3 at
// position 1 gives 0x800100000003. A position of 32768 or more would run into the flag.
uint64_t EntryId(uint32_t key_id, uint32_t position) {
  // The position is widened before the shift, since shifting a 32-bit number by 32 is undefined.
  return key_id | kFlag | (uint64_t{position} << 32);
}

// Fills up with zero bytes to the next multiple of eight: 14 bytes become 16, while 16 stay 16 and
// an empty string stays empty.
std::string Padded(std::string bytes) {
  bytes.resize((bytes.size() + 7) / 8 * 8, '\0');
  return bytes;
}

// The size in front counts the bytes before padding. Two payload bytes therefore take 16 bytes of
// the image: the number 2 in eight bytes, then the two bytes and six zeros.
std::string Sized(const std::string& bytes) {
  const uint64_t size = bytes.size();
  return std::string(reinterpret_cast<const char*>(&size), sizeof(size)) + Padded(bytes);
}

// The image of a vector of one-bit elements, written out by hand.
std::string OneBitVector(const std::vector<bool>& bits) {
  // One word holds all elements, element 0 in the lowest bit, so there may be at most 32 of them.
  // {false, true, false, true} gives 10. Size, width and word make 12 bytes, padded to 16.
  uint32_t word = 0;
  for (size_t i = 0; i < bits.size(); ++i) word |= uint32_t{bits[i]} << i;
  return Padded(U32(static_cast<uint32_t>(bits.size())) + U32(1) + U32(word));
}

// Records exist for the set bits only, in id order, and the rank of an id, the number of set bits
// before it, is the index of its record. With bits 1 and 3 set and a width of 2, the record of id
// 3 starts at byte 2.
std::string BitmapIndexed(const std::vector<bool>& bitmap, const std::string& records,
                          uint32_t width) {
  return Sized(WriteBitVector(bitmap, kBitVectorRank, 32)) + Sized(records) + U32(width);
}

std::string StringOf(const TrieInterface& trie) {
  MemoryChunk image;
  MemoryChunkStoragePersister writer(&image);
  // EXPECT and not ASSERT, because the fatal form returns without a value and compiles only in
  // functions that return void.
  EXPECT_TRUE(trie.Save(&writer));
  return testing::StringOf(image);
}

// The key "a" with the values x and y, the key "b" that is its own value, and the key "z" whose
// range passes the two-entry table, laid out by hand from the format's drawing. The value x
// carries a data record; b, x and y carry fingerprints.
class HandWrittenImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<std::string> strings = {"a", "b", "x", "y", "z"};
    // A record holds the start in the table above a nine-bit count. Start 2 and count 1 give 1025,
    // a range that begins where the two-entry table ends, and this keeps x and y from being found
    // as keys. A record of 0 makes b an identity entry.
    const uint32_t hidden = 2 << 9 | 1;
    // The records stand in the order of the strings, not of the trie's ids. ids_ receives the id
    // of each string, which is why the bitmaps and the table below are filled through Id.
    auto trie =
        BuildTrie("MarisaTrie", strings,
                  {U32(0 << 9 | 2), U32(0), U32(hidden), U32(hidden), U32(1 << 9 | 5)}, &ids_);
    ASSERT_NE(trie, nullptr);
    std::vector<bool> values(5, false);
    std::vector<bool> with_data(5, false);
    for (const char* value : {"b", "x", "y"}) values[Id(value)] = true;
    with_data[Id("x")] = true;
    std::string fingerprints;
    // Fingerprints must be appended in ascending id, as the rank counts from id 0. The id goes
    // into the low byte, so a fingerprint reads back as 0x01a0 plus the id.
    for (uint32_t id = 0; id < 5; ++id) {
      if (values[id]) fingerprints += std::string{static_cast<char>(0xa0 + id), '\x01'};
    }
    // The order of the sections is part of the format: trie type, header, value ids, payloads,
    // trie, value bitmap, fingerprints, value data. The type name takes 4 + 10 bytes, padded to
    // 16, so the header begins at byte 16 with the entry count.
    image_ = Padded(U32(10) + "MarisaTrie") + Padded(U32(2) + U32(7) + std::string{1, 0, 0, 1, 1}) +
             Sized(U32(Id("x")) + U32(Id("y"))) + Sized("\x11\x22") + Padded(StringOf(*trie)) +
             Sized(OneBitVector(values)) + Sized(BitmapIndexed(values, fingerprints, 2)) +
             Sized(BitmapIndexed(with_data, "\x05\x06", 2));
    // Load returns the number of bytes it consumed, or 0 when it refuses, so equality also shows
    // that no byte is left over.
    ASSERT_EQ(dictionary_.Load(ChunkOf(image_)), image_.size());
  }

  uint32_t Id(const std::string& string) const {
    // Must list the same strings in the same order as SetUp, since the position found here is the
    // index into ids_. Call Id only with one of these five.
    static const std::vector<std::string> kStrings = {"a", "b", "x", "y", "z"};
    return ids_[std::find(kStrings.begin(), kStrings.end(), string) - kStrings.begin()];
  }

  std::vector<uint32_t> ids_;
  std::string image_;
  SingleTrieStaticDictionary dictionary_;
};

TEST_F(HandWrittenImageTest, KeysGiveTheirEntriesAndIdentityEntriesThemselves) {
  EXPECT_EQ(dictionary_.GetNumEntries(), 2u);
  EXPECT_EQ(dictionary_.GetTokenCategory(), 7u);
  EXPECT_THAT(LookUp(dictionary_, kExact, "a"),
              ElementsAre(Found{"a", "x", 0x11, "\x05\x06", EntryId(Id("a"), 0)},
                          Found{"a", "y", 0x22, "", EntryId(Id("a"), 1)}));
  // An identity entry is one step, and reads the payload of the table's last entry.
  EXPECT_THAT(LookUp(dictionary_, kExact, "b"),
              ElementsAre(Found{"b", "b", 0x22, "", EntryId(Id("b"), kSelf)}));
  // The range of z passes the table; x and y are values only.
  for (const char* skipped : {"z", "x", "y"}) {
    EXPECT_THAT(LookUp(dictionary_, kExact, skipped), IsEmpty()) << skipped;
  }
  // Two entries of a and one of b. The identity entry is found although the header's count of 2
  // covers the table's rows only.
  EXPECT_EQ(LookUp(dictionary_, kPrefix, "").size(), 3u);
}

TEST_F(HandWrittenImageTest, IdsLeadToEntriesAndValues) {
  std::string text;
  MemoryChunk chunk;
  uint16_t fingerprint = 0;
  ASSERT_TRUE(dictionary_.GetValueById(EntryId(Id("a"), 1), &text));
  EXPECT_EQ(text, "y");
  ASSERT_TRUE(dictionary_.GetValueById(EntryId(Id("b"), kSelf), &text));
  EXPECT_EQ(text, "b");
  ASSERT_TRUE(dictionary_.GetPayloadById(EntryId(Id("b"), kSelf), &chunk));
  EXPECT_EQ(testing::StringOf(chunk), "\x22");
  // x goes in as a bare value id, without the flag. y is a value as well, but its bit in the data
  // bitmap is clear, so its look-up fails and does not give an empty record.
  ASSERT_TRUE(dictionary_.GetValueDataById(Id("x"), &chunk));
  EXPECT_EQ(testing::StringOf(chunk), "\x05\x06");
  EXPECT_FALSE(dictionary_.GetValueDataById(Id("y"), &chunk));
  // The entry id leads through row 1 of the table to y, and the fingerprint is that of y; the key
  // a has none of its own.
  ASSERT_TRUE(dictionary_.GetFingerprintById(EntryId(Id("a"), 1), &fingerprint));
  EXPECT_EQ(fingerprint, 0x01a0 + Id("y"));
  // A value id names any trie string; entry operations refuse it.
  ASSERT_TRUE(dictionary_.GetValueById(Id("z"), &text));
  EXPECT_EQ(text, "z");
  EXPECT_FALSE(dictionary_.GetKeyById(Id("a"), &text));
  EXPECT_FALSE(dictionary_.GetPayloadById(Id("a"), &chunk));
  // This is flagged as an entry id, but its key id, 16777215, lies far beyond the five strings.
  EXPECT_FALSE(dictionary_.GetValueById(kFlag | 0xffffff, &text));
}

TEST_F(HandWrittenImageTest, AnOffsetPastTheTableIsRefusedWithItsLine) {
  ScopedLogCapture log;
  std::string text;
  MemoryChunk chunk;
  // The range of a starts at row 0, so offset 2 means row 2, the first one past the table. The
  // value and the payload look-up log the same form of line.
  EXPECT_FALSE(dictionary_.GetValueById(EntryId(Id("a"), 2), &text));
  EXPECT_FALSE(dictionary_.GetPayloadById(EntryId(Id("a"), 7), &chunk));
  EXPECT_THAT(log.messages(),
              ElementsAre("Invalid index for key-value table: start_index: 0\toffset: 2",
                          "Invalid index for key-value table: start_index: 0\toffset: 7"));
}

TEST_F(HandWrittenImageTest, ValueIteratorsStopOnValuesOnly) {
  auto values = dictionary_.NewValueIterator(kPrefix);
  ASSERT_NE(values, nullptr);
  ASSERT_TRUE(values->Extend("", 0));
  std::vector<std::string> found;
  // A value reached this way has no key or table row behind it: the payload is -1, the key empty
  // and the id a bare trie id. The strings a and z are in the trie too, but their value bits are
  // clear.
  for (const Found& one : Drain(values.get())) {
    found.push_back(one.value);
    EXPECT_EQ(one.payload, -1);
    EXPECT_EQ(one.key, "");
    EXPECT_EQ(one.id & kFlag, 0u);
  }
  EXPECT_THAT(found, ::testing::UnorderedElementsAre("b", "x", "y"));
}

TEST_F(HandWrittenImageTest, SavesTheImageItLoaded) {
  EXPECT_EQ(dictionary_.GetSerializedSize(), image_.size());
  EXPECT_EQ(SaveToString(dictionary_), image_);
}

TEST_F(HandWrittenImageTest, EveryCutImageIsRefusedAndTheLoadedOneKept) {
  ScopedLogCapture log;
  // The loop stops one byte short of the whole image, which would load. One dictionary takes all
  // the attempts, so a Load that replaced its parts before it noticed the cut would show in the
  // checks after the loop.
  for (size_t length = 0; length < image_.size(); ++length) {
    ASSERT_EQ(dictionary_.Load(ChunkOf(image_.substr(0, length))), 0u) << length;
  }
  EXPECT_EQ(LookUp(dictionary_, kExact, "a").size(), 2u);
  EXPECT_EQ(SaveToString(dictionary_), image_);
}

TEST_F(HandWrittenImageTest, TablesShorterThanTheEntryCountAreRefused) {
  ScopedLogCapture log;
  std::string more_entries = image_;
  // Byte 16 is the lowest byte of the entry count. The header now claims three entries while the
  // table still holds two value ids.
  more_entries[16] = 3;
  EXPECT_EQ(dictionary_.Load(ChunkOf(more_entries)), 0u);
  EXPECT_TRUE(log.Contains("Failed to load key-value node vector."));
  EXPECT_EQ(dictionary_.GetNumEntries(), 2u);
}

TEST_F(HandWrittenImageTest, BreadthFirstIteratorsTakeOnlyTheMatchKinds) {
  ScopedLogCapture log;
  EXPECT_EQ(dictionary_.NewBFSKeyIterator({0, 2}), nullptr);
  EXPECT_EQ(dictionary_.NewBFSValueIterator({0, 2}), nullptr);
  // Both calls above return null, but a single line is expected for the two.
  EXPECT_THAT(log.messages(), ElementsAre("Unknown BFSIterator Type : 2"));
  EXPECT_NE(dictionary_.NewBFSKeyIterator({0, kPrefix}), nullptr);
  EXPECT_NE(dictionary_.NewBFSValueIterator({0, kExact}), nullptr);
}

TEST(SingleTrieStaticDictionaryTest, ANewDictionaryAnswersNothing) {
  SingleTrieStaticDictionary dictionary;
  std::string text;
  MemoryChunk chunk;
  EXPECT_TRUE(dictionary.IsReadOnly());
  EXPECT_EQ(dictionary.GetNumEntries(), 0u);
  EXPECT_EQ(dictionary.GetSerializedSize(), 0u);
  EXPECT_EQ(SaveToString(dictionary), "");
  // Without an image the iterators are null, not empty, so callers have to check the pointer
  // before they extend one.
  EXPECT_EQ(dictionary.NewKeyIterator(kExact), nullptr);
  EXPECT_EQ(dictionary.NewValueIterator(kExact), nullptr);
  EXPECT_EQ(dictionary.NewBFSKeyIterator({0, kExact}), nullptr);
  EXPECT_EQ(dictionary.NewTraversableLexicon(), nullptr);
  EXPECT_FALSE(dictionary.GetValueById(0, &text));
  EXPECT_FALSE(dictionary.GetPayloadById(kFlag, &chunk));
}

// Keys of one to four letters with up to three values each, some of them their own only value,
// some values shared between keys and some values that are no key.
std::vector<SingleTrieEntry> ManyEntries() {
  // The C++ standard fixes the output of mt19937 for a seed, and the plain modulus avoids library
  // distributions, which may differ. The entries are thus the same in every run.
  std::mt19937 random(7);
  std::map<std::string, std::vector<std::string>> values;
  for (int i = 0; i < 400; ++i) {
    std::string key;
    for (int length = 1 + random() % 4; length > 0; --length) key += "abcd"[random() % 4];
    // A key drawn a second time is dropped; otherwise an identity key could gain another value and
    // stop being one.
    if (values.count(key) != 0) continue;
    if (random() % 5 == 0) {
      values[key] = {key};
      continue;
    }
    // These values start with w, a letter that no key contains, so none of them is a key. Two
    // draws can agree, which gives a key the same value twice.
    for (int n = 1 + random() % 3; n > 0; --n)
      values[key].push_back("w" + std::to_string(random() % 300));
  }
  std::vector<SingleTrieEntry> entries;
  for (const auto& [key, words] : values) {
    for (const std::string& word : words) {
      // The data depends on the value alone, so keys that share a value agree on its record.
      entries.push_back({key, word, static_cast<uint8_t>(random()), "d" + word});
    }
  }
  return entries;
}

struct Layout {
  const char* name;
  bool compacted;
};

class SingleTrieLayoutTest : public ::testing::TestWithParam<Layout> {
 protected:
  void SetUp() override {
    entries_ = ManyEntries();
    SingleTrieImageOptions options;
    options.compacted = GetParam().compacted;
    options.identity_entries = true;
    options.fingerprints = true;
    image_ = SingleTrieDictionaryImage(entries_, options);
    dictionary_ = testing::LoadDictionary<SingleTrieStaticDictionary>(image_);
    ASSERT_NE(dictionary_, nullptr);
    // Has to come after the load, because the model asks the loaded trie for the ids of the keys.
    ComputeModel();
  }

  // What the key iterators must give: every entry, except that a key whose one value is itself
  // is an identity entry with the table's last payload; in the compacted layout every string
  // that is only a value is an identity entry too.
  void ComputeModel() {
    // The pointers refer into entries_, which must not change while the model is computed.
    std::map<std::string, std::vector<const SingleTrieEntry*>> by_key;
    std::set<std::string> values;
    for (const SingleTrieEntry& entry : entries_) {
      by_key[entry.key].push_back(&entry);
      values.insert(entry.value);
    }
    // The table holds the keys in byte order, or in the compacted layout in trie id order.
    std::vector<std::pair<uint32_t, const std::vector<const SingleTrieEntry*>*>> table;
    for (const auto& [key, list] : by_key) {
      // Identity keys own no row in the table, so they must not supply its last payload.
      if (list.size() == 1 && list[0]->value == key) continue;
      uint32_t id = 0;
      ASSERT_TRUE(dictionary_->trie()->Lookup(key.data(), key.size(), &id));
      // In the basic layout each key sorts as 0, and the stable sort leaves the map's byte order
      // as it is. In the compacted layout keys with ids 7, 2 and 5 come out as 2, 5, 7.
      table.emplace_back(GetParam().compacted ? id : 0, &list);
    }
    std::stable_sort(table.begin(), table.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<uint8_t> table_payloads;
    for (const auto& [id, list] : table) {
      for (const SingleTrieEntry* entry : *list) table_payloads.push_back(entry->payload);
    }
    // Needs at least one row, which means at least one key with a value other than itself.
    const int last_payload = table_payloads.back();
    for (const auto& [key, list] : by_key) {
      const bool identity = list.size() == 1 && list[0]->value == key;
      for (const SingleTrieEntry* entry : list) {
        // An identity entry loses the payload it was given: no row stores it, so a reader gets the
        // payload of the last row.
        model_.push_back({key, entry->value, identity ? last_payload : entry->payload});
      }
    }
    if (GetParam().compacted) {
      for (const std::string& value : values) {
        if (by_key.count(value) == 0) model_.push_back({value, value, last_payload});
      }
    }
  }

  // A found entry without its id and data, which the model does not predict. As an int the payload
  // prints as a number in failure messages, where a uint8_t would print as a character.
  struct Plain {
    std::string key;
    std::string value;
    int payload;
    bool operator==(const Plain&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Plain& plain) {
      return out << "{" << plain.key << ", " << plain.value << ", " << plain.payload << "}";
    }
  };

  std::vector<Plain> ModelWithPrefix(const std::string& prefix) const {
    std::vector<Plain> out;
    for (const Plain& plain : model_) {
      if (plain.key.starts_with(prefix)) out.push_back(plain);
    }
    return out;
  }

  static std::vector<Plain> PlainOf(const std::vector<Found>& found) {
    std::vector<Plain> out;
    for (const Found& one : found) out.push_back({one.key, one.value, one.payload});
    return out;
  }

  std::vector<SingleTrieEntry> entries_;
  std::string image_;
  std::unique_ptr<SingleTrieStaticDictionary> dictionary_;
  std::vector<Plain> model_;
};

// The layout names become part of the test names, so they must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, SingleTrieLayoutTest,
                         ::testing::Values(Layout{"Basic", false}, Layout{"Compacted", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(SingleTrieLayoutTest, DepthFirstLookUpsMatchTheModel) {
  // No key starts with w1. The basic layout must find nothing under it, while the compacted one
  // finds those values that begin so, since they are identity entries there.
  for (const std::string prefix : {"", "a", "ab", "dcb", "w1", "abcd"}) {
    SCOPED_TRACE(prefix);
    EXPECT_THAT(PlainOf(LookUp(*dictionary_, kPrefix, prefix)),
                UnorderedElementsAreArray(ModelWithPrefix(prefix)));
  }
  // An exact look-up gives all entries of a key at once, so the expected list is collected from
  // the whole model; a key with three values is checked three times.
  for (const Plain& plain : model_) {
    std::vector<Plain> exact;
    for (const Plain& other : model_) {
      if (other.key == plain.key) exact.push_back(other);
    }
    ASSERT_THAT(PlainOf(LookUp(*dictionary_, kExact, plain.key)), UnorderedElementsAreArray(exact))
        << plain.key;
  }
}

TEST_P(SingleTrieLayoutTest, EveryFoundIdLeadsBack) {
  for (const Found& found : LookUp(*dictionary_, kPrefix, "")) {
    std::string key;
    std::string value;
    MemoryChunk payload;
    MemoryChunk data;
    ASSERT_TRUE(dictionary_->GetKeyById(found.id, &key));
    ASSERT_TRUE(dictionary_->GetValueById(found.id, &value));
    ASSERT_TRUE(dictionary_->GetPayloadById(found.id, &payload));
    EXPECT_EQ(key, found.key);
    EXPECT_EQ(value, found.value);
    EXPECT_EQ(static_cast<uint8_t>(payload.data()[0]), found.payload);
    ASSERT_TRUE(dictionary_->GetValueDataById(found.id, &data));
    // Records share one width, so a short one can be followed by filler. For the value w5 only the
    // first three bytes, dw5, are compared.
    EXPECT_EQ(testing::StringOf(data).substr(0, found.value.size() + 1), "d" + found.value);
    // A null output asks only whether there is a fingerprint.
    EXPECT_TRUE(dictionary_->GetFingerprintById(found.id, nullptr));
  }
}

TEST_P(SingleTrieLayoutTest, BreadthFirstAgreesWithDepthFirst) {
  testing::ExpectBreadthFirstFindsWhatDepthFirstFinds(*dictionary_, "abcd");
}

TEST_P(SingleTrieLayoutTest, SaveAndLoadGiveTheSameDictionary) {
  const std::string saved = SaveToString(*dictionary_);
  EXPECT_EQ(saved, image_);
  EXPECT_EQ(dictionary_->GetSerializedSize(), image_.size());
  auto again = testing::LoadDictionary<SingleTrieStaticDictionary>(saved);
  ASSERT_NE(again, nullptr);
  // Found also carries the id, so the reloaded dictionary must give the same ids in the same order
  // as well as the same texts.
  EXPECT_EQ(LookUp(*again, kPrefix, ""), LookUp(*dictionary_, kPrefix, ""));
}

// Damage anywhere loads or is refused, and what loads is walked without a stray read or an
// endless loop: the sanitizer builds and the step bound of the walks tell.
TEST_P(SingleTrieLayoutTest, DamagedImagesAreReadSafely) {
  ScopedLogCapture log;
  std::mt19937 random(11);
  for (int round = 0; round < 300; ++round) {
    std::string damaged = image_;
    for (int flips = 1 + random() % 4; flips > 0; --flips) {
      // Flips a single bit. Two flips in one round can hit the same bit and cancel out, so a round
      // may also run on the unchanged image.
      damaged[random() % damaged.size()] ^= static_cast<char>(1 << (random() % 8));
    }
    SingleTrieStaticDictionary dictionary;
    if (dictionary.Load(ChunkOf(damaged)) == 0) continue;
    const std::vector<Found> found = LookUp(dictionary, kPrefix, "");
    ASSERT_LT(found.size(), 100000u);
    auto values = dictionary.NewValueIterator(kPrefix);
    if (values != nullptr && values->Extend("", 0)) {
      ASSERT_LT(Drain(values.get()).size(), 100000u);
    }
    std::string text;
    MemoryChunk chunk;
    // The answers are ignored, since damage may change them; only the reads matter. Positions 0 to
    // 2 are those a generated key can have, and kSelf takes the path of identity entries.
    for (uint32_t id = 0; id < 600; ++id) {
      dictionary.GetValueById(id, &text);
      dictionary.GetValueDataById(id, &chunk);
      dictionary.GetFingerprintById(id, nullptr);
      dictionary.GetPayloadById(EntryId(id, id % 3), &chunk);
      dictionary.GetValueById(EntryId(id, kSelf), &text);
    }
  }
}

TEST(SingleTrieStaticDictionaryTest, AValueOnlyDictionaryHasNoKeys) {
  SingleTrieImageOptions options;
  options.value_only = true;
  auto dictionary = testing::LoadDictionary<SingleTrieStaticDictionary>(
      SingleTrieDictionaryImage({{"k", "v", 1, ""}, {"k", "w", 2, ""}}, options));
  ASSERT_NE(dictionary, nullptr);
  std::string text;
  EXPECT_EQ(dictionary->NewKeyIterator(kPrefix), nullptr);
  EXPECT_EQ(dictionary->NewBFSKeyIterator({0, kPrefix}), nullptr);
  EXPECT_FALSE(dictionary->GetKeyById(EntryId(0, 0), &text));
  // Even the value is refused through an entry id, as no keys are stored to resolve it; the bare
  // value ids found below do work.
  EXPECT_FALSE(dictionary->GetValueById(EntryId(0, 0), &text));
  auto values = dictionary->NewValueIterator(kPrefix);
  ASSERT_NE(values, nullptr);
  ASSERT_TRUE(values->Extend("", 0));
  std::vector<std::string> found;
  for (const Found& one : Drain(values.get())) {
    found.push_back(one.value);
    ASSERT_TRUE(dictionary->GetValueById(one.id, &text));
    EXPECT_EQ(text, one.value);
  }
  EXPECT_THAT(found, ElementsAre("v", "w"));
}

}  // namespace
}  // namespace i18n_input::engine::hmm
