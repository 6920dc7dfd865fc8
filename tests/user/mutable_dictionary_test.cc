/*
 * Checks single behaviours of the two-trie mutable dictionary on small, hand-made contents, where
 * the expected strings, positions and counts can be written out. The fixture starts with an empty
 * dictionary and one editor on it. Its tests write through that editor and read the same
 * dictionary back through iterators, entry ids or direct lookups, so an edit must be visible
 * without a save. An editor belongs to the dictionary that made it, so a test that replaces the
 * dictionary must also take a new editor. The last test needs no dictionary and checks the limits
 * of the packed list words.
 */
#include "user/mutable_dictionary.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/log_sink.h"
#include "tests/user/mutable_dictionary_test_util.h"

namespace i18n_input::engine::hmm {
namespace {

// Both fingerprints are on, so a key node has 4 + 2 = 6 bytes and a value node 4 + 2 + 4 = 10,
// with the value data included. The test that builds its sides by hand relies on these sizes.
const MutableLayout kLayout{6, 4, true, true, "VariableValueLengthTrie", 5};

// Gives exactly the 6 bytes of the layout for any non-negative index: 2 and 12 both become
// "pay2zz". Payloads therefore repeat every ten indexes.
std::string Payload(int i) { return std::string("pay") + static_cast<char>('0' + i % 10) + "zz"; }

class MutableDictionaryTest : public ::testing::Test {
 protected:
  MutableDictionaryTest() : dictionary_(NewEmptyMutableDictionary(kLayout)) {
    editor_ = dictionary_->NewEditor();
  }

  // Also writes value data, which all keys of the value share, so inserting another key with a
  // different index changes the data for the earlier keys as well. Returns the editor's answer, so
  // that tests can expect a refusal.
  bool Insert(const std::string& key, const std::string& value, int i = 0) {
    const MemoryChunk payload = ChunkOf(Payload(i));
    const MemoryChunk data = ChunkOf("dat" + std::to_string(i % 10));
    return editor_->Insert(key, value, &payload, &data);
  }

  // The strings and entry positions that an iterator walks, from the given text on.
  std::vector<std::string> Walk(DictionaryInterface::IteratorPtr it, const std::string& text) {
    std::vector<std::string> seen;
    // A text that cannot be reached and a node without entries both give an empty list; tests that
    // care about the difference call the iterator themselves.
    if (!it->Extend(text.data(), text.size())) return seen;
    for (; !it->Done(); it->Next()) {
      std::string key;
      std::string value;
      EXPECT_TRUE(it->GetKey(&key));
      EXPECT_TRUE(it->GetValue(&value));
      seen.push_back(key + "/" + value);
    }
    return seen;
  }

  // Reaches the entry by stepping through the list of exactly this key. The position must be below
  // the list's length, or there is no entry to take the id from.
  uint64_t KeyId(const std::string& key, uint32_t position) {
    DictionaryInterface::IteratorPtr it = dictionary_->NewKeyIterator(0);
    uint64_t id = 0;
    EXPECT_TRUE(it->Extend(key.data(), key.size()));
    for (uint32_t i = 0; i < position; ++i) it->Next();
    EXPECT_TRUE(it->GetId(&id));
    return id;
  }

  std::unique_ptr<MutableDictionary> dictionary_;
  DictionaryInterface::EditorPtr editor_;
};

TEST_F(MutableDictionaryTest, UnloadedDictionaryRefusesEverything) {
  // Created by the registry but not loaded, so it has no content to answer from. The calls below
  // must return zero, false or null instead of reaching for it.
  std::unique_ptr<DictionaryInterface> empty =
      DictionaryRegisterer::Create(MutableDictionary::kClassName);
  ASSERT_NE(empty, nullptr);
  auto* dictionary = dynamic_cast<MutableDictionary*>(empty.get());
  ASSERT_NE(dictionary, nullptr);
  std::string text;
  MemoryChunk chunk;
  uint16_t fingerprint;
  MemoryChunk sink;
  MemoryChunkStoragePersister writer(&sink);
  EXPECT_EQ(dictionary->GetNumEntries(), 0u);
  EXPECT_EQ(dictionary->GetValueEntryCount(mutable_dictionary::kKeySideFlag), 0u);
  EXPECT_EQ(dictionary->GetPayloadSize(), 0u);
  EXPECT_EQ(dictionary->GetTokenCategory(), 0u);
  EXPECT_TRUE(dictionary->IsReadOnly());
  EXPECT_FALSE(dictionary->GetKeyById(mutable_dictionary::kKeySideFlag, &text));
  EXPECT_FALSE(dictionary->GetValueById(0, &text));
  EXPECT_FALSE(dictionary->GetPayloadById(0, &chunk));
  EXPECT_FALSE(dictionary->GetValueDataById(0, &chunk));
  EXPECT_FALSE(dictionary->GetFingerprintById(0, &fingerprint));
  EXPECT_FALSE(dictionary->FindPayload("a", "b", &chunk));
  EXPECT_EQ(dictionary->NewKeyIterator(0), nullptr);
  EXPECT_EQ(dictionary->NewValueIterator(1), nullptr);
  EXPECT_EQ(dictionary->NewBFSKeyIterator({0, 0}), nullptr);
  // In line with being read-only: without content there is nothing to edit.
  EXPECT_EQ(dictionary->NewEditor(), nullptr);
  EXPECT_FALSE(dictionary->Save(&writer));
  EXPECT_EQ(dictionary->GetSerializedSize(), 0u);
  const DictionaryVersion legacy{0, 2, 0};
  EXPECT_EQ(dictionary->GetSizeByVersion(&legacy), 0u);
}

TEST_F(MutableDictionaryTest, ListsKeepInsertionOrderOnBothSides) {
  // "w2" goes in before "w1", so a list sorted by string would fail the expectation below.
  ASSERT_TRUE(Insert("k", "w2", 1));
  ASSERT_TRUE(Insert("k", "w1", 2));
  ASSERT_TRUE(Insert("j", "w1", 3));
  ASSERT_TRUE(Insert("i", "w1", 4));
  EXPECT_EQ(Walk(dictionary_->NewKeyIterator(0), "k"), (std::vector<std::string>{"k/w2", "k/w1"}));
  // A failed extension leaves no entry to read.
  DictionaryInterface::IteratorPtr key_it = dictionary_->NewKeyIterator(1);
  ASSERT_TRUE(key_it->Extend("k", 1));
  std::string text;
  ASSERT_TRUE(key_it->GetValue(&text));
  // Extending continues from the text already matched, so this asks for "kq". The depth stays at
  // 1, but the entry that was readable before the call is gone.
  EXPECT_FALSE(key_it->Extend("q", 1));
  EXPECT_FALSE(key_it->GetValue(&text));
  EXPECT_EQ(key_it->GetDepth(), 1u);
  // A value with three keys: positions 0 to 2 of a list of 3, payloads read from the key side.
  DictionaryInterface::IteratorPtr it = dictionary_->NewValueIterator(0);
  ASSERT_TRUE(it->Extend("w1", 2));
  MutableDictionaryInterface::IteratorBase* base = AsMutableIterator(it.get());
  ASSERT_NE(base, nullptr);
  const std::vector<std::string> keys = {"k", "j", "i"};
  for (uint64_t i = 0; i < keys.size(); ++i, it->Next()) {
    ASSERT_FALSE(it->Done());
    std::string key;
    MemoryChunk payload;
    ASSERT_TRUE(it->GetKey(&key));
    ASSERT_TRUE(it->GetPayload(&payload));
    EXPECT_EQ(key, keys[i]);
    // The three keys of "w1" were inserted with indexes 2, 3 and 4, hence the offset. Reading the
    // right payload means following each value record back to the matching entry of its key.
    EXPECT_EQ(TextOf(payload), Payload(static_cast<int>(i) + 2));
    EXPECT_EQ(base->GetEntryIndex(), i);
    EXPECT_EQ(base->GetEntryCount(), 3u);
  }
  EXPECT_TRUE(it->Done());
  // Removing from the middle keeps the order of the rest.
  ASSERT_TRUE(editor_->RemoveValue("j", "w1"));
  EXPECT_EQ(Walk(dictionary_->NewValueIterator(0), "w1"),
            (std::vector<std::string>{"k/w1", "i/w1"}));
  EXPECT_EQ(dictionary_->GetNumEntries(), 3u);
}

TEST_F(MutableDictionaryTest, RefusedInsertionsLeaveNoEmptyNodes) {
  // One key with a full list, and one value with a full list.
  for (int i = 0; i < 511; ++i) {
    // Each turn adds one value to "full" and one key to "shared", so both lists reach the limit of
    // 511 together, with 2 * 511 = 1022 entries in all.
    ASSERT_TRUE(Insert("full", "v" + std::to_string(i), i));
    ASSERT_TRUE(Insert("k" + std::to_string(i), "shared", i));
  }
  // The key's list is full, but the value "fresh" would be new. The next line is the mirror case
  // with a new key, so each refusal could leave a node behind on the other side.
  EXPECT_FALSE(Insert("full", "fresh"));
  EXPECT_FALSE(Insert("fresh", "shared"));
  EXPECT_EQ(dictionary_->GetNumEntries(), 1022u);
  // Neither refusal left "fresh" behind: no walk meets it, and both lists still hold 511.
  for (bool keys : {true, false}) {
    DictionaryInterface::IteratorPtr exact =
        keys ? dictionary_->NewKeyIterator(0) : dictionary_->NewValueIterator(0);
    // Passes when the string is not found and also when it is found without entries; what it
    // excludes is an entry under "fresh".
    EXPECT_FALSE(exact->Extend("fresh", 5) && !exact->Done());
    std::vector<std::string> all =
        Walk(keys ? dictionary_->NewKeyIterator(1) : dictionary_->NewValueIterator(1), "");
    EXPECT_EQ(all.size(), 1022u);
    // A set of the same size shows that no pair was walked twice.
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size());
  }
  EXPECT_EQ(dictionary_->GetValueEntryCount(KeyId("full", 0)), 511u);
  // Room made on both sides lets the pairs in.
  ASSERT_TRUE(editor_->RemoveValue("full", "v7"));
  ASSERT_TRUE(editor_->RemoveValue("k7", "shared"));
  // Each removal frees one place in one of the full lists. Two pairs left and two come in, so the
  // count ends at 1022 again.
  EXPECT_TRUE(Insert("full", "fresh"));
  EXPECT_TRUE(Insert("fresh", "shared"));
  EXPECT_EQ(dictionary_->GetNumEntries(), 1022u);
}

TEST_F(MutableDictionaryTest, WalksPassOverNodesWithoutEntries) {
  // A key node with an empty list, as an older writer could leave behind after a failed edit.
  MutableDictionary::Side key_side = NewSide(kLayout.trie_type, 6, 10);
  // Six zero bytes form a key node of this layout whose list word has a count of zero.
  const MemoryChunk empty_node = ChunkOf(std::string(6, '\0'));
  uint32_t id = 0;
  ASSERT_TRUE(key_side.trie->NewEditor()->Insert("b", 1, empty_node, &id, nullptr));
  // Copied before the assignment below, which destroys the dictionary it comes from.
  proto::MutableDictionaryMetaData metadata = dictionary_->metadata();
  dictionary_ = std::make_unique<MutableDictionary>(metadata, std::move(key_side),
                                                    NewSide(kLayout.trie_type, 10, 4));
  // The fixture's editor was made for the dictionary that has just been replaced.
  editor_ = dictionary_->NewEditor();
  ASSERT_TRUE(Insert("a", "x", 1));
  ASSERT_TRUE(Insert("c", "y", 2));
  // The node "b" lies between the two others, so the walk has to step over it and not stop there.
  EXPECT_EQ(Walk(dictionary_->NewKeyIterator(1), ""), (std::vector<std::string>{"a/x", "c/y"}));
  DictionaryInterface::IteratorPtr exact = dictionary_->NewKeyIterator(0);
  // The string is in the trie, so the extension succeeds, but with an empty list the iterator is
  // finished at once.
  ASSERT_TRUE(exact->Extend("b", 1));
  EXPECT_TRUE(exact->Done());
  std::string value;
  EXPECT_FALSE(exact->GetValue(&value));
  // The node is reused by the next entry of its string.
  ASSERT_TRUE(Insert("b", "z", 3));
  EXPECT_EQ(Walk(dictionary_->NewKeyIterator(0), "b"), std::vector<std::string>{"b/z"});
}

TEST_F(MutableDictionaryTest, RemovingTheLastEntryRemovesBothStrings) {
  ASSERT_TRUE(Insert("key", "value", 1));
  ASSERT_TRUE(editor_->RemoveValue("key", "value"));
  // The second removal fails because the pair is gone, which also shows that the first one took
  // effect.
  EXPECT_FALSE(editor_->RemoveValue("key", "value"));
  EXPECT_EQ(dictionary_->GetNumEntries(), 0u);
  // Checks both sides, since the key and the value each lost their last entry.
  for (bool keys : {true, false}) {
    EXPECT_TRUE(
        Walk(keys ? dictionary_->NewKeyIterator(1) : dictionary_->NewValueIterator(1), "").empty());
  }
  // The value comes back with fresh value data when none is given.
  const MemoryChunk payload = ChunkOf(Payload(2));
  ASSERT_TRUE(editor_->Insert("key", "value", &payload, nullptr));
  MemoryChunk data;
  ASSERT_TRUE(dictionary_->GetValueDataById(KeyId("key", 0), &data));
  // Four zero bytes, not the earlier "dat1": the old value data must not survive the removal of
  // its value.
  EXPECT_EQ(TextOf(data), std::string(4, '\0'));
}

TEST_F(MutableDictionaryTest, EditsOfMissingOrUnpairedEntriesChangeNothing) {
  ASSERT_TRUE(Insert("a", "x", 1));
  ASSERT_TRUE(Insert("b", "y", 2));
  const MemoryChunk payload = ChunkOf(Payload(3));
  const MemoryChunk data = ChunkOf("new!");
  // "a" and "y" both exist but belong to different entries, so finding the two strings is not
  // enough; the pair itself has to be there.
  EXPECT_FALSE(editor_->Update("a", "y", &payload, &data));
  EXPECT_FALSE(editor_->UpdatePayload("a", "y", &payload));
  EXPECT_FALSE(editor_->RemoveValue("a", "y"));
  // Value data depends on the value alone, so this refusal needs a value that does not exist at
  // all.
  EXPECT_FALSE(editor_->UpdateValueData("z", &data));
  MemoryChunk found;
  EXPECT_FALSE(dictionary_->FindPayload("a", "y", &found));
  EXPECT_EQ(dictionary_->GetNumEntries(), 2u);
  EXPECT_EQ(Walk(dictionary_->NewKeyIterator(1), "").size(), 2u);
  // An insertion that only rewrites keeps the count.
  ASSERT_TRUE(editor_->Insert("a", "x", &payload, &data));
  // Inserting a pair that is already there rewrites its bytes and must not add to either list.
  EXPECT_EQ(dictionary_->GetNumEntries(), 2u);
  ASSERT_TRUE(dictionary_->FindPayload("a", "x", &found));
  EXPECT_EQ(TextOf(found), Payload(3));
}

TEST_F(MutableDictionaryTest, IdsPastTheListAnswerOnlyFromTheirOwnNode) {
  ASSERT_TRUE(Insert("key", "value", 1));
  const uint64_t key_id = KeyId("key", 0);
  DictionaryInterface::IteratorPtr it = dictionary_->NewValueIterator(0);
  ASSERT_TRUE(it->Extend("value", 5));
  uint64_t value_id = 0;
  ASSERT_TRUE(it->GetId(&value_id));
  // Adding this moves an id one place further in its list. The lists here have one entry, so
  // position 1 is just past the end while the node part stays valid.
  const uint64_t past = uint64_t{1} << mutable_dictionary::kPositionShift;
  std::string text;
  MemoryChunk chunk;
  uint16_t fingerprint = 0;
  // Key side: the key is the node's own string; everything else needs the record.
  EXPECT_TRUE(dictionary_->GetKeyById(key_id + past, &text));
  EXPECT_EQ(text, "key");
  // From a key node the value is reached only through the record at the given position, and there
  // is none at position 1.
  EXPECT_FALSE(dictionary_->GetValueById(key_id + past, &text));
  EXPECT_FALSE(dictionary_->GetPayloadById(key_id + past, &chunk));
  EXPECT_FALSE(dictionary_->GetValueDataById(key_id + past, &chunk));
  EXPECT_FALSE(dictionary_->GetFingerprintById(key_id + past, &fingerprint));
  // Value side: value, value data and fingerprint belong to the node.
  EXPECT_TRUE(dictionary_->GetValueById(value_id + past, &text));
  EXPECT_EQ(text, "value");
  EXPECT_TRUE(dictionary_->GetValueDataById(value_id + past, &chunk));
  // The "dat1" written with index 1 at the start; it is stored in the value node and needs no
  // record.
  EXPECT_EQ(TextOf(chunk), "dat1");
  EXPECT_TRUE(dictionary_->GetFingerprintById(value_id + past, &fingerprint));
  EXPECT_EQ(fingerprint, mutable_dictionary::Fingerprint("value"));
  // The reverse of the key side: the key comes from the record, and the payload is kept with the
  // key's entry, so neither can be answered.
  EXPECT_FALSE(dictionary_->GetKeyById(value_id + past, &text));
  EXPECT_FALSE(dictionary_->GetPayloadById(value_id + past, &chunk));
  // A node id that names nothing.
  EXPECT_FALSE(dictionary_->GetKeyById(mutable_dictionary::kKeySideFlag | 12345, &text));
  // Without the side flag the same node number is looked up among the values, where it is unknown
  // too.
  EXPECT_EQ(dictionary_->GetValueEntryCount(12345), 0u);
}

TEST_F(MutableDictionaryTest, BreadthFirstKeyIteratorYieldsTheEntriesOfEachKey) {
  ASSERT_TRUE(Insert("ab", "first", 1));
  ASSERT_TRUE(Insert("ab", "second", 2));
  ASSERT_TRUE(Insert("abc", "third", 3));
  DictionaryInterface::BFSIteratorPtr it =
      dictionary_->NewBFSKeyIterator({0, TrieInterface::kExactMatch});
  ASSERT_NE(it, nullptr);
  // Describes a step that reads `text` on the way from one level to another.
  auto edge = [](uint32_t from, uint32_t to, const char* text) {
    BFSExpandEdge e;
    e.source_level = from;
    e.target_level = to;
    e.text = TextSpan(text);
    e.input_count = 1;
    e.start_at_root = true;
    return e;
  };
  // The order matters: the second step starts from what the first one reached at level 1, so "ab"
  // followed by "c" arrives at "abc" on level 2.
  it->Expand(edge(0, 1, "ab"));
  it->Expand(edge(1, 2, "c"));
  auto entries_at = [&](int32_t level) {
    std::vector<std::string> seen;
    // A level that holds nothing counts as an empty list, which is what the check after the
    // rollback expects.
    if (!it->MoveToLevel(level)) return seen;
    for (; !it->Done(); it->Next()) {
      std::string key;
      std::string value;
      MemoryChunk payload;
      EXPECT_TRUE(it->GetKey(&key));
      EXPECT_TRUE(it->GetValue(&value));
      EXPECT_TRUE(it->GetPayload(&payload));
      seen.push_back(key + "/" + value + "/" + TextOf(payload));
    }
    return seen;
  };
  // One node with two values yields two entries at the same level, in insertion order.
  EXPECT_EQ(entries_at(1),
            (std::vector<std::string>{"ab/first/" + Payload(1), "ab/second/" + Payload(2)}));
  EXPECT_EQ(entries_at(2), (std::vector<std::string>{"abc/third/" + Payload(3)}));
  it->Rollback(2);
  // Rolling back to level 2 discards that level itself, so "abc" can no longer be read there.
  EXPECT_TRUE(entries_at(2).empty());

  ScopedLogCapture log;
  // The second number selects the kind of iterator. An unknown one gives null and a log message.
  EXPECT_EQ(dictionary_->NewBFSKeyIterator({0, 2}), nullptr);
  EXPECT_EQ(log.messages(), std::vector<std::string>{"Unknown BFSIterator Type : 2"});
}

TEST(MutableDictionaryFormatTest, RangeWordsNeverWrapALongTable) {
  using mutable_dictionary::EntryList;
  using mutable_dictionary::kAddressableSlots;
  uint32_t word = 0;
  // The highest start and the highest count together must survive packing and unpacking, so
  // neither field may spill into the other.
  ASSERT_TRUE(mutable_dictionary::PackEntryList({kAddressableSlots - 1, 511}, &word));
  EXPECT_EQ(mutable_dictionary::UnpackEntryList(word).start, kAddressableSlots - 1);
  EXPECT_EQ(mutable_dictionary::UnpackEntryList(word).count, 511u);
  // One past each limit. Packing has to refuse such a list, since a value cut down to fit would
  // point at other slots.
  EXPECT_FALSE(mutable_dictionary::PackEntryList({kAddressableSlots, 1}, &word));
  EXPECT_FALSE(mutable_dictionary::PackEntryList({0, 512}, &word));
  // A fresh table holds its two head slots; a list placed anywhere must still start in reach.
  PTable table;
  ASSERT_TRUE(table.Init());
  // Two head slots plus `kAddressableSlots - 2` more fill the reachable range exactly. One slot
  // more would allow an index of `kAddressableSlots`, which PackEntryList refuses as a start.
  EXPECT_TRUE(mutable_dictionary::CanPlaceList(table, kAddressableSlots - 2));
  EXPECT_FALSE(mutable_dictionary::CanPlaceList(table, kAddressableSlots - 1));
}

}  // namespace
}  // namespace i18n_input::engine::hmm
