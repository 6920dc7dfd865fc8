// The single-trie mutable dictionary on small hand-made contents: strings in both roles, entries
// with themselves, the list limit, refused edits, fingerprints, ids and the breadth-first
// iterator.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/log_sink.h"
#include "tests/user/single_trie_test_util.h"
#include "user/mutable_dictionary_format.h"
#include "user/single_trie_mutable_dictionary.h"

namespace i18n_input::engine::hmm {
namespace {

// Checks single rules of the dictionary on contents small enough to work out by hand. The fixture
// holds an empty dictionary with 2-byte payloads and value fingerprints; its tests edit it through
// one editor and read it back by walks, ids, `FindPayload` or the saved image. An id joins a node,
// a rank among the entries of that node in one role, and bit 47, set for the key side, so one node
// answers differently for its two roles. `TrieKeyCount` shows whether strings without entries have
// left the trie.
constexpr uint64_t kKeySide = uint64_t{1} << 47;

// Node 5 at rank 2 gives 5 + 2 * 2^32 = 8589934597. Bit 47 stays clear, which makes it a
// value-side id.
uint64_t ValueSideId(uint32_t node, uint32_t rank) { return node | (uint64_t{rank} << 32); }

// The number of strings in the dictionary's trie, read from its saved image.
uint64_t TrieKeyCount(const DictionaryInterface& dictionary) {
  const MemoryChunk image = ChunkOf(SaveToString(dictionary));
  uint64_t pos = 0;
  proto::MutableDictionaryMetaData metadata;
  // `pos` runs on from one read to the next, so the metadata has to be read before the trie.
  // Failure gives the largest number, which cannot be mistaken for one of the small counts
  // expected here.
  if (!mutable_dictionary::ReadMetadata(image, 3, &pos, &metadata)) return ~uint64_t{0};
  std::unique_ptr<TrieInterface> trie = mutable_dictionary::ReadTrie(image, &pos);
  return trie == nullptr ? ~uint64_t{0} : trie->GetNumKeys();
}

class SingleTrieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dictionary_ = NewEmptySingleTrie(MutableLayout{2, 0, false, true});
    ASSERT_TRUE(dictionary_->loaded());
    editor_ = dictionary_->NewEditor();
    ASSERT_NE(editor_, nullptr);
  }

  bool Insert(const std::string& key, const std::string& value, const std::string& payload) {
    const MemoryChunk chunk = ChunkOf(payload);
    return editor_->Insert(key, value, &chunk, nullptr);
  }

  // Count-style sum over the entries of a value, as the user dictionary reads value scores: the
  // payloads of ranks 0 to the value's entry count, by id.
  std::vector<std::string> PayloadsOfValue(uint64_t value_id) {
    std::vector<std::string> payloads;
    // The side of `value_id` decides what is counted, so it must be a value-side id. The cast
    // below keeps only the node, and each rank is then put on anew.
    const uint32_t count = dictionary_->GetValueEntryCount(value_id);
    for (uint32_t rank = 0; rank < count; ++rank) {
      MemoryChunk payload;
      EXPECT_TRUE(dictionary_->GetPayloadById(ValueSideId(static_cast<uint32_t>(value_id), rank),
                                              &payload));
      payloads.push_back(TextOf(payload));
    }
    return payloads;
  }

  std::unique_ptr<SingleTrieMutableDictionary> dictionary_;
  DictionaryInterface::EditorPtr editor_;
};

TEST(SingleTrieUnloadedTest, AnswersNothing) {
  // The registry makes a dictionary without contents. Until a load succeeds, counts and sizes are
  // 0, lookups fail, and the calls that make iterators or editors return null.
  std::unique_ptr<DictionaryInterface> dictionary =
      DictionaryRegisterer::Create(SingleTrieMutableDictionary::kClassName);
  ASSERT_NE(dictionary, nullptr);
  auto* single = dynamic_cast<SingleTrieMutableDictionary*>(dictionary.get());
  ASSERT_NE(single, nullptr);
  EXPECT_FALSE(single->loaded());
  EXPECT_EQ(single->GetNumEntries(), 0u);
  EXPECT_EQ(single->GetValueEntryCount(kKeySide), 0u);
  EXPECT_EQ(single->GetPayloadSize(), 0u);
  EXPECT_EQ(single->GetTokenCategory(), 0u);
  EXPECT_EQ(single->GetSerializedSize(), 0u);
  const DictionaryVersion legacy{0, 2, 0};
  EXPECT_EQ(single->GetSizeByVersion(&legacy), 0u);
  EXPECT_TRUE(single->IsReadOnly());
  std::string text;
  MemoryChunk chunk;
  uint16_t fingerprint = 0;
  EXPECT_FALSE(single->GetKeyById(kKeySide, &text));
  EXPECT_FALSE(single->GetValueById(0, &text));
  EXPECT_FALSE(single->GetPayloadById(kKeySide, &chunk));
  EXPECT_FALSE(single->GetFingerprintById(0, &fingerprint));
  EXPECT_FALSE(single->FindPayload("a", "b", &chunk));
  EXPECT_EQ(single->NewKeyIterator(0), nullptr);
  EXPECT_EQ(single->NewValueIterator(1), nullptr);
  EXPECT_EQ(single->NewBFSKeyIterator({}), nullptr);
  EXPECT_EQ(single->NewEditor(), nullptr);
  MemoryChunk image;
  MemoryChunkStoragePersister writer(&image);
  EXPECT_FALSE(single->Save(&writer));
  EXPECT_EQ(single->Load(MemoryChunk()), 0u);
}

TEST_F(SingleTrieTest, StringInBothRolesShowsEachRoleApart) {
  // The node of "s" comes to take part in three entries, first as a key and then twice as a value.
  ASSERT_TRUE(Insert("s", "x", "k1"));
  ASSERT_TRUE(Insert("y", "s", "v1"));
  ASSERT_TRUE(Insert("z", "s", "v2"));
  EXPECT_EQ(dictionary_->GetNumEntries(), 3u);

  const std::vector<WalkedEntry> as_key = WalkKeys(*dictionary_, 0, "s");
  ASSERT_EQ(as_key.size(), 1u);
  EXPECT_EQ(as_key[0].value, "x");
  EXPECT_EQ(as_key[0].payload, "k1");
  // Index and count run within the role: index 0 of 1 here, though the node has three entries.
  EXPECT_EQ(as_key[0].index, 0u);
  EXPECT_EQ(as_key[0].count, 1u);
  EXPECT_EQ(dictionary_->GetValueEntryCount(as_key[0].id), 1u);

  const std::vector<WalkedEntry> as_value = WalkValues(*dictionary_, 0, "s");
  ASSERT_EQ(as_value.size(), 2u);
  EXPECT_EQ(as_value[0].key, "y");
  EXPECT_EQ(as_value[1].key, "z");
  EXPECT_EQ(as_value[1].index, 1u);
  EXPECT_EQ(as_value[1].count, 2u);
  // One node, two roles: the ids share the node and differ in the side bit and the rank.
  EXPECT_EQ(static_cast<uint32_t>(as_key[0].id), static_cast<uint32_t>(as_value[0].id));
  // The sum over the value's entries holds the entries of the value only, not the one in which
  // the string is the key.
  EXPECT_EQ(PayloadsOfValue(as_value[0].id), (std::vector<std::string>{"v1", "v2"}));
  std::string text;
  // From the value side, the key is the partner at that rank, here the second one, "z".
  ASSERT_TRUE(dictionary_->GetKeyById(as_value[1].id, &text));
  EXPECT_EQ(text, "z");
  // The strings are s, x, y and z: "s" is stored once for both roles.
  EXPECT_EQ(TrieKeyCount(*dictionary_), 4u);
}

TEST_F(SingleTrieTest, EntryWithItselfIsListedOnceAndSeenFromBothSides) {
  ASSERT_TRUE(Insert("s", "s", "ss"));
  ASSERT_TRUE(Insert("s", "t", "st"));
  const std::vector<WalkedEntry> as_key = WalkKeys(*dictionary_, 0, "s");
  ASSERT_EQ(as_key.size(), 2u);
  EXPECT_EQ(as_key[0].value, "s");
  EXPECT_EQ(as_key[1].value, "t");
  const std::vector<WalkedEntry> as_value = WalkValues(*dictionary_, 0, "s");
  // Of the two entries in the list of "s", only (s, s) has it as the value.
  ASSERT_EQ(as_value.size(), 1u);
  EXPECT_EQ(as_value[0].key, "s");
  EXPECT_EQ(as_value[0].payload, "ss");
  // Inserting it again rewrites the payload only.
  ASSERT_TRUE(Insert("s", "s", "SS"));
  EXPECT_EQ(dictionary_->GetNumEntries(), 2u);
  MemoryChunk payload;
  ASSERT_TRUE(dictionary_->FindPayload("s", "s", &payload));
  EXPECT_EQ(TextOf(payload), "SS");

  // Removing (s, t) first leaves "s" only with the entry with itself, which must take the node
  // along when it goes, although it used the node in both roles.
  ASSERT_TRUE(editor_->RemoveValue("s", "t"));
  ASSERT_TRUE(editor_->RemoveValue("s", "s"));
  EXPECT_FALSE(editor_->RemoveValue("s", "s"));
  EXPECT_EQ(dictionary_->GetNumEntries(), 0u);
  EXPECT_EQ(TrieKeyCount(*dictionary_), 0u);
  EXPECT_TRUE(WalkKeys(*dictionary_, 1, "").empty());
}

TEST_F(SingleTrieTest, RemovalKeepsSharedNodesAndDropsUnusedOnes) {
  ASSERT_TRUE(Insert("k", "v", "a1"));
  ASSERT_TRUE(Insert("k", "w", "a2"));
  ASSERT_TRUE(Insert("v", "k", "a3"));
  ASSERT_TRUE(editor_->RemoveValue("k", "v"));
  // "k" and "v" still take part in other entries.
  EXPECT_EQ(TrieKeyCount(*dictionary_), 3u);
  const std::vector<WalkedEntry> of_k = WalkKeys(*dictionary_, 0, "k");
  ASSERT_EQ(of_k.size(), 1u);
  EXPECT_EQ(of_k[0].value, "w");
  // The entry moved up from index 1 when the one before it went.
  EXPECT_EQ(of_k[0].index, 0u);
  ASSERT_TRUE(editor_->RemoveValue("k", "w"));
  // Only "w" lost its last entry; "k" and "v" are still held by (v, k).
  EXPECT_EQ(TrieKeyCount(*dictionary_), 2u);
  ASSERT_TRUE(editor_->RemoveValue("v", "k"));
  EXPECT_EQ(TrieKeyCount(*dictionary_), 0u);
  EXPECT_EQ(dictionary_->GetNumEntries(), 0u);
  // A removed pair comes back under fresh nodes.
  ASSERT_TRUE(Insert("k", "v", "b1"));
  MemoryChunk payload;
  ASSERT_TRUE(dictionary_->FindPayload("k", "v", &payload));
  EXPECT_EQ(TextOf(payload), "b1");
}

TEST_F(SingleTrieTest, FullListRefusesNewEntriesInEitherRoleAndAddsNoString) {
  // "s" is the key of 300 entries and the value of 211: its list is full.
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(Insert("s", "v" + std::to_string(i), "pp")) << i;
  for (int i = 0; i < 211; ++i) ASSERT_TRUE(Insert("k" + std::to_string(i), "s", "pp")) << i;
  // At this point 1 + 300 + 211 = 512 strings, the number that must not change below.
  const uint64_t strings = TrieKeyCount(*dictionary_);
  // The two roles of "s" share one limit, so it can take neither another value, nor another key,
  // nor an entry with itself, although the list of the other string has room.
  EXPECT_FALSE(Insert("s", "fresh", "pp"));
  EXPECT_FALSE(Insert("fresh", "s", "pp"));
  EXPECT_FALSE(Insert("s", "s", "pp"));
  EXPECT_EQ(dictionary_->GetNumEntries(), 511u);
  // The refused edits must not leave "fresh" in the trie as a string without entries.
  EXPECT_EQ(TrieKeyCount(*dictionary_), strings);
  MemoryChunk payload;
  EXPECT_FALSE(dictionary_->FindPayload("s", "fresh", &payload));
  // Existing entries still take new payloads.
  EXPECT_TRUE(Insert("s", "v7", "qq"));
  ASSERT_TRUE(dictionary_->FindPayload("s", "v7", &payload));
  EXPECT_EQ(TextOf(payload), "qq");
  // The shared list splits by role as it was filled, into 211 and 300.
  EXPECT_EQ(WalkValues(*dictionary_, 0, "s").size(), 211u);
  EXPECT_EQ(WalkKeys(*dictionary_, 0, "s").size(), 300u);
}

TEST_F(SingleTrieTest, RefusedEditsChangeNothing) {
  ASSERT_TRUE(Insert("k", "v", "pp"));
  ASSERT_TRUE(Insert("k2", "v2", "pp"));
  // Taken before the refused edits: equal bytes afterwards rule out a change in nodes, slots or
  // records that the entries would not show.
  const std::string image = SaveToString(*dictionary_);
  const MemoryChunk payload = ChunkOf("xx");
  const MemoryChunk long_payload = ChunkOf("xxx");
  const MemoryChunk data = ChunkOf("d");
  const MemoryChunk no_data;
  // This dictionary keeps no value data.
  EXPECT_FALSE(editor_->Insert("k", "w", &payload, &data));
  EXPECT_FALSE(editor_->Insert("k", "v", &long_payload, nullptr));
  EXPECT_FALSE(editor_->UpdatePayload("k", "v", &long_payload));
  // Refused even with empty data, unlike `Insert`, which takes empty data as none.
  EXPECT_FALSE(editor_->UpdateValueData("v", &no_data));
  // Both strings exist, but not as a pair.
  EXPECT_FALSE(editor_->Update("k", "v2", &payload, nullptr));
  EXPECT_FALSE(editor_->UpdatePayload("k2", "v", &payload));
  EXPECT_FALSE(editor_->RemoveValue("k", "v2"));
  EXPECT_FALSE(editor_->RemoveValue("k", "missing"));
  // The length of 2 keeps the trailing zero byte in the key; without it this would be the existing
  // pair (k, v) with a payload of the right size, and would succeed.
  EXPECT_FALSE(editor_->Insert(std::string("k\0", 2), "v", &payload, nullptr));
  EXPECT_EQ(SaveToString(*dictionary_), image);
  EXPECT_EQ(dictionary_->GetNumEntries(), 2u);

  // `Update` with value data is `UpdatePayload`; `Insert` without a payload stores zeros.
  EXPECT_TRUE(editor_->Update("k", "v", &payload, &data));
  EXPECT_TRUE(editor_->Insert("n", "v", nullptr, &no_data));
  MemoryChunk found;
  ASSERT_TRUE(dictionary_->FindPayload("k", "v", &found));
  EXPECT_EQ(TextOf(found), "xx");
  ASSERT_TRUE(dictionary_->FindPayload("n", "v", &found));
  EXPECT_EQ(TextOf(found), std::string(2, '\0'));
}

TEST_F(SingleTrieTest, NoValueData) {
  ASSERT_TRUE(Insert("k", "v", "pp"));
  DictionaryInterface::IteratorPtr it = dictionary_->NewValueIterator(0);
  ASSERT_TRUE(it->Extend("v", 1));
  ASSERT_FALSE(it->Done());
  MemoryChunk data = ChunkOf("old");
  // The iterator reports success and empties the chunk, while the lookup by id at the end reports
  // failure, so a caller has to handle two ways of having no data.
  EXPECT_TRUE(it->GetValueData(&data));
  EXPECT_EQ(data.size(), 0u);
  uint64_t id = 0;
  ASSERT_TRUE(it->GetId(&id));
  EXPECT_FALSE(dictionary_->GetValueDataById(id, &data));
}

TEST(SingleTrieFingerprintTest, ValuesCarryTheFingerprintOfTheirString) {
  // Keys keep no fingerprint here, so "s" starts without one; it gets its own once it becomes a
  // value.
  auto dictionary = NewEmptySingleTrie(MutableLayout{0, 0, false, true});
  DictionaryInterface::EditorPtr editor = dictionary->NewEditor();
  ASSERT_TRUE(editor->Insert("s", "x", nullptr, nullptr));
  // Makes the key "s" a value as well; the node that already exists has to get its fingerprint
  // now.
  ASSERT_TRUE(editor->Insert("y", "s", nullptr, nullptr));
  for (const char* value : {"x", "s"}) {
    DictionaryInterface::IteratorPtr it = dictionary->NewValueIterator(0);
    ASSERT_TRUE(it->Extend(value, 1));
    ASSERT_FALSE(it->Done());
    uint16_t fingerprint = 0;
    ASSERT_TRUE(it->GetFingerprint(&fingerprint));
    EXPECT_EQ(fingerprint, Crc16(value)) << value;
    uint64_t id = 0;
    ASSERT_TRUE(it->GetId(&id));
    // Cleared so that the next check cannot pass on the result left by the iterator.
    fingerprint = 0;
    ASSERT_TRUE(dictionary->GetFingerprintById(id, &fingerprint));
    EXPECT_EQ(fingerprint, Crc16(value)) << value;
  }

  // Key fingerprints alone give no answer, neither by iterator nor by id, even though both start
  // from the key here.
  auto plain = NewEmptySingleTrie(MutableLayout{0, 0, true, false});
  editor = plain->NewEditor();
  ASSERT_TRUE(editor->Insert("s", "x", nullptr, nullptr));
  DictionaryInterface::IteratorPtr it = plain->NewKeyIterator(0);
  ASSERT_TRUE(it->Extend("s", 1));
  uint16_t fingerprint = 0;
  EXPECT_FALSE(it->GetFingerprint(&fingerprint));
  uint64_t id = 0;
  ASSERT_TRUE(it->GetId(&id));
  EXPECT_FALSE(plain->GetFingerprintById(id, &fingerprint));
}

TEST_F(SingleTrieTest, IdsPastTheRoleAnswerOnlyFromTheirOwnNode) {
  ASSERT_TRUE(Insert("k", "v", "pp"));
  const std::vector<WalkedEntry> entries = WalkKeys(*dictionary_, 0, "k");
  ASSERT_EQ(entries.size(), 1u);
  const uint32_t k = static_cast<uint32_t>(entries[0].id);
  // The key side of "k" at rank 1, one past its only entry at rank 0.
  const uint64_t past = kKeySide | k | (uint64_t{1} << 32);
  std::string text;
  MemoryChunk payload;
  // The string of the node itself needs no entry, so it is found even at this rank; the partner
  // and the payload depend on an entry and fail.
  ASSERT_TRUE(dictionary_->GetKeyById(past, &text));
  EXPECT_EQ(text, "k");
  EXPECT_FALSE(dictionary_->GetValueById(past, &text));
  EXPECT_FALSE(dictionary_->GetPayloadById(past, &payload));
  // "k" is the value of no entry: as a value id it resolves nothing but its own string.
  EXPECT_FALSE(dictionary_->GetKeyById(ValueSideId(k, 0), &text));
  ASSERT_TRUE(dictionary_->GetValueById(ValueSideId(k, 0), &text));
  EXPECT_EQ(text, "k");
  // The node has one entry, but not in this role, so the count is 0.
  EXPECT_EQ(dictionary_->GetValueEntryCount(ValueSideId(k, 0)), 0u);
  EXPECT_FALSE(dictionary_->GetPayloadById(ValueSideId(0xfffff, 0), &payload));
}

TEST_F(SingleTrieTest, BreadthFirstIteratorStandsOnKeyEntriesOnly) {
  ASSERT_TRUE(Insert("ab", "x", "p1"));
  ASSERT_TRUE(Insert("ab", "y", "p2"));
  ASSERT_TRUE(Insert("q", "a", "p3"));  // "a" is a value only
  ASSERT_TRUE(Insert("abc", "z", "p4"));
  for (uint32_t type : {DictionaryInterface::kExactMatch, DictionaryInterface::kPrefixMatch}) {
    TrieInterface::BFSIteratorOptions options;
    options.type = type;
    DictionaryInterface::BFSIteratorPtr it = dictionary_->NewBFSKeyIterator(options);
    ASSERT_NE(it, nullptr);
    // One edge is reused. The first step goes from the root to level 1 on "a", the second from
    // level 1 to level 2 on "b", so `start_at_root` must be cleared in between.
    BFSExpandEdge edge;
    edge.target_level = 1;
    edge.text = TextSpan("a");
    edge.start_at_root = true;
    it->Expand(edge);
    edge.source_level = 1;
    edge.target_level = 2;
    edge.text = TextSpan("b");
    edge.start_at_root = false;
    it->Expand(edge);
    std::vector<std::string> level1;
    for (bool any = it->MoveToLevel(1); any && !it->Done(); it->Next()) {
      std::string value;
      ASSERT_TRUE(it->GetValue(&value));
      level1.push_back(value);
    }
    std::vector<std::string> level2;
    for (bool any = it->MoveToLevel(2); any && !it->Done(); it->Next()) {
      std::string key;
      std::string value;
      MemoryChunk payload;
      uint64_t id = 0;
      ASSERT_TRUE(it->GetKey(&key));
      ASSERT_TRUE(it->GetValue(&value));
      ASSERT_TRUE(it->GetPayload(&payload));
      ASSERT_TRUE(it->GetId(&id));
      EXPECT_NE(id & kKeySide, 0u);
      level2.push_back(key + "=" + value + ":" + TextOf(payload) + "#" +
                       std::to_string(AsMutableIterator(it.get())->GetEntryIndex()));
    }
    // An exact match at level 1 stands on "a", which is no key, so there is nothing. At level 2 it
    // stands on "ab" with its two values.
    if (type == DictionaryInterface::kExactMatch) {
      EXPECT_TRUE(level1.empty());
      EXPECT_EQ(level2, (std::vector<std::string>{"ab=x:p1#0", "ab=y:p2#1"}));
    } else {
      // A prefix match takes in all keys that start with the text: "ab" and then "abc" at both
      // levels. "q" does not start with "a", so its entry is left out. The index starts again at 0
      // for "abc".
      EXPECT_EQ(level1, (std::vector<std::string>{"x", "y", "z"}));
      EXPECT_EQ(level2, (std::vector<std::string>{"ab=x:p1#0", "ab=y:p2#1", "abc=z:p4#0"}));
    }
    // Rolling back the level leaves no current entry.
    ASSERT_TRUE(it->MoveToLevel(2));
    it->Rollback(2);
    EXPECT_TRUE(it->Done());
    MemoryChunk payload;
    EXPECT_FALSE(it->GetPayload(&payload));
  }
  ScopedLogCapture log;
  TrieInterface::BFSIteratorOptions wrong;
  // A type other than exact and prefix is answered with null and a log line, not with a default.
  wrong.type = 2;
  EXPECT_EQ(dictionary_->NewBFSKeyIterator(wrong), nullptr);
  EXPECT_TRUE(log.Contains("Unknown BFSIterator Type : 2"));
}

TEST_F(SingleTrieTest, IteratorsRestartAfterPopAndReset) {
  ASSERT_TRUE(Insert("ab", "x", "p1"));
  ASSERT_TRUE(Insert("abc", "y", "p2"));
  DictionaryInterface::IteratorPtr it = dictionary_->NewKeyIterator(1);
  ASSERT_TRUE(it->Extend("ab", 2));
  // Depth counts the `Extend` calls, not the bytes: two bytes in one call make depth 1.
  EXPECT_EQ(it->GetDepth(), 1u);
  ASSERT_TRUE(it->Pop());
  // After the pop there is no current entry, though keys exist below; reading a value then fails
  // and logs.
  EXPECT_TRUE(it->Done());
  std::string value;
  ScopedLogCapture log;
  EXPECT_FALSE(it->GetValue(&value));
  EXPECT_TRUE(log.Contains("Failed to get value node ID."));
  EXPECT_FALSE(it->Extend("z", 1));
  // Brings the iterator back to its start after the pop and the failed `Extend`, so the walk on
  // "a" finds both keys.
  it->Reset();
  std::vector<std::string> keys;
  for (const WalkedEntry& entry : Walk(it.get(), "a")) keys.push_back(entry.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"ab", "abc"}));
  EXPECT_EQ(dictionary_->NewKeyIterator(3), nullptr);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
