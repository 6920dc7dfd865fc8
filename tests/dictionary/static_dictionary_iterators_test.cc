/*
 * Builds a small dictionary from an entry list, in two layouts, and checks what its key, value and
 * breadth-first iterators give back. The tests extend an iterator with text, drain it into Found
 * records, and compare those with written-out lists or with a second iterator over the same data.
 * Ids tie the checks together: bit 47 marks an id that stands for an entry of a key, and an id
 * from a value iterator has it clear. The last test joins raw parts instead, to get a key range
 * that runs past the table.
 */
#include "dictionary/static_dictionary_iterators.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dictionary/static_dictionary_builder.h"
#include "tests/dictionary/dictionary_fixtures.h"

namespace i18n_input::engine::hmm {
namespace {

using testing::BuildTrie;
using testing::ChunkOf;
using testing::Drain;
using ::testing::ElementsAre;
using testing::EntryList;
using testing::Found;
using ::testing::IsEmpty;
using testing::StaticOptions;
using testing::U32;

// Set in ids from key iterators, clear in ids from value iterators. Shifted down by 32 it is
// 0x8000, which leaves the 15 bits below it for the entry's position within its key.
constexpr uint64_t kFlag = uint64_t{1} << 47;

std::vector<std::string> Values(const std::vector<Found>& found) {
  std::vector<std::string> values;
  for (const Found& one : found) values.push_back(one.key + ":" + one.value);
  return values;
}

// The bool goes to StaticOptions and picks the layout, so the same expectations must hold for
// both. A dictionary that fails to build ends the test in SetUp, before a test body can use the
// null pointer.
class StaticDictionaryIteratorTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    dictionary_ = StaticDictionaryBuilder().Build(StaticOptions(GetParam()), list_.entries());
    ASSERT_NE(dictionary_, nullptr);
  }

  // Key, value, payload and, where given, value data. "ab" and "b" share the value "3" and its
  // data, so six entries have five distinct values.
  EntryList list_{{{"a", "1", 1, "d1"},
                   {"ab", "2", 2},
                   {"ab", "3", 3, "d3"},
                   {"ab", "4", 4},
                   {"abc", "5", 5},
                   {"b", "3", 6, "d3"}}};
  std::unique_ptr<DictionaryInterface> dictionary_;
};

INSTANTIATE_TEST_SUITE_P(Layouts, StaticDictionaryIteratorTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Compacted" : "Basic"; });

TEST_P(StaticDictionaryIteratorTest, KeyIteratorsStepThroughEachKeysEntries) {
  auto exact = dictionary_->NewKeyIterator(DictionaryInterface::kExactMatch);
  ASSERT_TRUE(exact->Extend("ab", 2));
  // Depth counts Extend calls, not bytes: "ab" given in one call makes depth 1.
  EXPECT_EQ(exact->GetDepth(), 1u);
  const std::vector<Found> found = Drain(exact.get());
  ASSERT_EQ(found.size(), 3u);
  for (uint32_t position = 0; position < 3; ++position) {
    EXPECT_EQ(found[position].value, std::to_string(position + 2));
    EXPECT_EQ(found[position].payload, static_cast<int>(position + 2));
    // The upper half of an id holds the flag and the position: 0x8000, 0x8001 and 0x8002 for the
    // three values of "ab". The lower half names the key, so it stays the same.
    EXPECT_EQ(found[position].id >> 32, (kFlag >> 32) | position);
    EXPECT_EQ(found[position].id & 0xffffffff, found[0].id & 0xffffffff);
  }
  EXPECT_EQ(found[1].value_data, "d3");

  auto prefix = dictionary_->NewKeyIterator(DictionaryInterface::kPrefixMatch);
  ASSERT_TRUE(prefix->Extend("a", 1));
  EXPECT_THAT(Values(Drain(prefix.get())), ElementsAre("a:1", "ab:2", "ab:3", "ab:4", "abc:5"));
  EXPECT_FALSE(prefix->Extend("x", 1));
}

// The payload byte, the value word and the fields of a merge are read in place; they must be
// what the chunks and the getters give.
TEST_P(StaticDictionaryIteratorTest, ReadsEntryFieldsInPlace) {
  auto prefix = dictionary_->NewKeyIterator(DictionaryInterface::kPrefixMatch);
  ASSERT_TRUE(prefix->Extend("a", 1));
  MemoryChunk scratch;
  uint8_t byte = 0;
  uint64_t word = 0;
  ASSERT_TRUE(prefix->GetPayloadByte(&scratch, &byte));
  EXPECT_EQ(byte, 1);
  ASSERT_TRUE(prefix->GetValueWord(&scratch, &word));
  // The data fills the word from the low end: "d1" is 0x64, 0x31, which makes 0x3164.
  EXPECT_EQ(word, uint64_t{'d'} | uint64_t{'1'} << 8);
  for (int entries = 0; !prefix->Done(); prefix->Next(), ++entries) {
    ASSERT_LT(entries, 5);
    MemoryChunk payload, data;
    ASSERT_TRUE(prefix->GetPayload(&payload));
    ASSERT_TRUE(prefix->GetPayloadByte(&scratch, &byte));
    EXPECT_EQ(byte, static_cast<uint8_t>(payload.data()[0]));
    const bool has_data = prefix->GetValueData(&data);
    ASSERT_EQ(prefix->GetValueWord(&scratch, &word), has_data);
    if (has_data) {
      EXPECT_EQ(word, LoadLittleEndianWord(data.data(), data.size()));
    }
    DictionaryEntryFields fields;
    uint64_t id = 0;
    uint16_t fingerprint = 0;
    // One call gathers what the separate getters give, so the fields are compared with the
    // getters. A missing fingerprint shows in has_fingerprint, missing value data as a zero
    // value_word.
    ASSERT_TRUE(prefix->ReadEntry(&scratch, &fields));
    ASSERT_TRUE(prefix->GetId(&id));
    EXPECT_EQ(fields.id, id);
    EXPECT_EQ(fields.has_fingerprint, prefix->GetFingerprint(&fingerprint));
    if (fields.has_fingerprint) {
      EXPECT_EQ(fields.fingerprint, fingerprint);
    }
    EXPECT_TRUE(fields.has_payload_byte);
    EXPECT_EQ(fields.payload_byte, byte);
    EXPECT_EQ(fields.value_word, has_data ? word : 0);
  }
  // Undoing the Extend leaves no current entry, so the in-place reads must fail rather than return
  // bytes of an earlier one.
  ASSERT_TRUE(prefix->Pop());
  EXPECT_FALSE(prefix->GetPayloadByte(&scratch, &byte));
  EXPECT_FALSE(prefix->GetValueWord(&scratch, &word));
  DictionaryEntryFields fields;
  EXPECT_EQ(prefix->ReadEntry(&scratch, &fields), prefix->GetId(nullptr));
  EXPECT_FALSE(fields.has_payload_byte);
  EXPECT_EQ(fields.value_word, 0u);
}

TEST_P(StaticDictionaryIteratorTest, PopAndResetLeaveNoEntry) {
  auto iterator = dictionary_->NewKeyIterator(DictionaryInterface::kPrefixMatch);
  ASSERT_TRUE(iterator->Extend("a", 1));
  ASSERT_TRUE(iterator->Extend("b", 1));
  // Moves off the first entry, so that Pop is tried from the middle of the list of "ab".
  iterator->Next();
  EXPECT_TRUE(iterator->Pop());
  std::string value;
  MemoryChunk payload;
  EXPECT_FALSE(iterator->GetValue(&value));
  EXPECT_FALSE(iterator->GetPayload(&payload));
  // Depth 1 is the step "a", yet going back to it does not bring its entries back.
  EXPECT_EQ(iterator->GetDepth(), 1u);
  iterator->Reset();
  EXPECT_EQ(iterator->GetDepth(), 0u);
  EXPECT_FALSE(iterator->GetValue(&value));
  // After Reset the text starts over: this finds "b", not "ab".
  ASSERT_TRUE(iterator->Extend("b", 1));
  EXPECT_THAT(Values(Drain(iterator.get())), ElementsAre("b:3"));
}

// "3" comes up once although two keys have it, so the first Next ends the iteration. Keys and
// payloads belong to the entries of keys, so those getters refuse.
TEST_P(StaticDictionaryIteratorTest, ValueIteratorsKnowValuesOnly) {
  auto values = dictionary_->NewValueIterator(DictionaryInterface::kExactMatch);
  ASSERT_TRUE(values->Extend("3", 1));
  ASSERT_FALSE(values->Done());
  std::string text;
  MemoryChunk chunk;
  uint64_t id = 0;
  EXPECT_FALSE(values->GetKey(&text));
  EXPECT_FALSE(values->GetPayload(&chunk));
  ASSERT_TRUE(values->GetValue(&text));
  EXPECT_EQ(text, "3");
  ASSERT_TRUE(values->GetValueData(&chunk));
  EXPECT_EQ(testing::StringOf(chunk), "d3");
  ASSERT_TRUE(values->GetId(&id));
  EXPECT_EQ(id & kFlag, 0u);
  uint16_t fingerprint = 0;
  // Starts out different from the other output, so the comparison cannot pass if neither call
  // writes.
  uint16_t by_id = 1;
  ASSERT_TRUE(values->GetFingerprint(&fingerprint));
  ASSERT_TRUE(dictionary_->GetFingerprintById(id, &by_id));
  EXPECT_EQ(fingerprint, by_id);
  values->Next();
  EXPECT_TRUE(values->Done());

  auto all = dictionary_->NewValueIterator(DictionaryInterface::kPrefixMatch);
  ASSERT_TRUE(all->Extend("", 0));
  EXPECT_THAT(Values(Drain(all.get())), ElementsAre(":1", ":2", ":3", ":4", ":5"));
}

// The keys of a two-step lattice: "a" then "b" or "bc".
class Lattice {
 public:
  // The edge into level 1 goes in before the two that leave it. The third edge skips level 2 by
  // taking "bc" at once, so level 2 holds "ab" and level 3 holds "abc".
  static void Feed(DictionaryInterface::BFSIterator* iterator) {
    iterator->Expand(Edge(0, 1, "a", 0));
    iterator->Expand(Edge(1, 2, "b", 1));
    iterator->Expand(Edge(1, 3, "bc", 2));
  }

 private:
  static BFSExpandEdge Edge(uint32_t source, uint32_t target, const char* text, uint32_t id) {
    BFSExpandEdge edge;
    edge.source_level = source;
    edge.target_level = target;
    edge.text = text;
    edge.input_count = 1;
    edge.edge_id = id;
    edge.start_at_root = source == 0;
    return edge;
  }
};

std::vector<Found> AtLevel(DictionaryInterface::BFSIterator* iterator, int32_t level) {
  if (!iterator->MoveToLevel(level)) return {};
  return Drain(iterator);
}

TEST_P(StaticDictionaryIteratorTest, BreadthFirstAgreesWithDepthFirst) {
  for (uint32_t type : {DictionaryInterface::kExactMatch, DictionaryInterface::kPrefixMatch}) {
    SCOPED_TRACE(type);
    auto bfs = dictionary_->NewBFSKeyIterator({0, type});
    ASSERT_NE(bfs, nullptr);
    Lattice::Feed(bfs.get());
    for (const auto& [level, text] :
         std::vector<std::pair<int32_t, std::string>>{{1, "a"}, {2, "ab"}, {3, "abc"}}) {
      // A fresh depth-first iterator spells the level's text in one step; both must give the same
      // entries in the same order.
      auto dfs = dictionary_->NewKeyIterator(type);
      ASSERT_TRUE(dfs->Extend(text.data(), text.size()));
      EXPECT_EQ(AtLevel(bfs.get(), level), Drain(dfs.get())) << text;
    }
    EXPECT_FALSE(bfs->MoveToLevel(4));
    EXPECT_TRUE(bfs->Done());
  }
}

TEST_P(StaticDictionaryIteratorTest, BreadthFirstKeysCarryTheirLatticePath) {
  auto bfs = dictionary_->NewBFSKeyIterator({0, DictionaryInterface::kExactMatch});
  Lattice::Feed(bfs.get());
  ASSERT_TRUE(bfs->MoveToLevel(3));
  uint32_t node = 0;
  ASSERT_TRUE(bfs->GetCurrentNode(&node));
  std::vector<std::pair<uint32_t, uint32_t>> path;
  ASSERT_TRUE(bfs->GetEdgePath(node, &path));
  // The path runs backwards as pairs of target level and edge id: "bc" reaches level 3 by edge 2,
  // "a" reaches level 1 by edge 0.
  EXPECT_THAT(
      path, ElementsAre(std::pair<uint32_t, uint32_t>{3, 2}, std::pair<uint32_t, uint32_t>{1, 0}));
  std::pair<uint32_t, uint32_t> info;
  ASSERT_TRUE(bfs->GetNodeInfo(node, &info));
  EXPECT_EQ(info, (std::pair<uint32_t, uint32_t>{0, 3}));
  EXPECT_TRUE(bfs->HasValue());
  // Going back to level 2 drops level 3 and with it the entry the iterator stood on.
  bfs->Rollback(2);
  EXPECT_TRUE(bfs->Done());
  std::string value;
  EXPECT_FALSE(bfs->GetValue(&value));
  EXPECT_FALSE(bfs->MoveToLevel(3));
}

TEST_P(StaticDictionaryIteratorTest, BreadthFirstValuesWalkTheValueTrie) {
  auto bfs = dictionary_->NewBFSValueIterator({0, DictionaryInterface::kExactMatch});
  ASSERT_NE(bfs, nullptr);
  BFSExpandEdge edge;
  edge.source_level = 0;
  edge.target_level = 1;
  edge.text = "4";
  edge.start_at_root = true;
  bfs->Expand(edge);
  const std::vector<Found> found = AtLevel(bfs.get(), 1);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].key, "");
  EXPECT_EQ(found[0].value, "4");
  // A value has no payload of its own; Drain shows that as -1.
  EXPECT_EQ(found[0].payload, -1);
  EXPECT_EQ(found[0].id & kFlag, 0u);
}

// Keys whose ranges pass the entry count are skipped; "b" lies beyond the two entries.
TEST(StaticDictionaryIteratorSkipTest, SkipsKeysOutsideTheTable) {
  // A packed range is first << 9 | count. "b" is 514, entries 1 and 2, but the table ends after
  // entry 1; the key is dropped whole, not cut down to entry 1. "c" is 512, with count 0, and
  // gives nothing either. "d" is 513, just entry 1.
  std::vector<uint32_t> key_ids;
  StaticDictionary::Parts parts;
  parts.key_trie =
      BuildTrie("MarisaTrie", {"a", "b", "c", "d"},
                {U32(0 << 9 | 1), U32(1 << 9 | 2), U32(1 << 9 | 0), U32(1 << 9 | 1)}, &key_ids);
  parts.value_trie = BuildTrie("MarisaTrie", {"x", "y"}, {"", ""});
  parts.header.num_entries = 2;
  parts.node_table = ChunkOf(U32(0) + U32(1));
  parts.payloads = ChunkOf("\1\2");
  auto dictionary = StaticDictionary::FromParts(std::move(parts));
  ASSERT_NE(dictionary, nullptr);

  auto prefix = dictionary->NewKeyIterator(DictionaryInterface::kPrefixMatch);
  ASSERT_TRUE(prefix->Extend("", 0));
  EXPECT_THAT(Values(Drain(prefix.get())), ElementsAre("a:x", "d:y"));
  auto exact = dictionary->NewKeyIterator(DictionaryInterface::kExactMatch);
  // The key is in the trie, so the step succeeds; its range is what leaves it without entries.
  ASSERT_TRUE(exact->Extend("b", 1));
  EXPECT_TRUE(exact->Done());
  EXPECT_THAT(Drain(exact.get()), IsEmpty());
}

}  // namespace
}  // namespace i18n_input::engine::hmm
