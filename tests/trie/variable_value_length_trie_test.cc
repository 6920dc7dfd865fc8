/*
 * Tests a trie whose values are records of one fixed length, chosen when it is built. Keys live in
 * an inner double-array trie and the records in a separate store, and the saved image holds both
 * in that order. The tests build, save and reload such tries, edit them through an editor, and
 * compare a long random run of edits with a std::map. Key ids can change while other keys are
 * inserted, so code that keeps ids has to follow the reported moves.
 */
#include "trie/variable_value_length/variable_value_length_trie.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/callback.h"
#include "tests/trie/trie_test_helpers.h"
#include "trie/variable_value_length/variable_value_length_trie_builder.h"

namespace i18n_input::engine::hmm {
namespace {

using testing::ChunkOf;

// Six is not a multiple of 4 or 8, so a mix-up between records and whole words would show in the
// values.
constexpr int32_t kRecordSize = 6;

TrieBuilderInterface::Options UserOptions(int32_t record_size = kRecordSize) {
  TrieBuilderInterface::Options options;
  // The counter is an int because a uint8_t could not exceed 255 and the loop would not end. Byte
  // 0 is left out of the alphabet.
  for (int byte = 1; byte <= 255; ++byte) options.alphabet.push_back(static_cast<uint8_t>(byte));
  options.inner_type_name = "DATrie";
  options.value_size = record_size;
  return options;
}

std::unique_ptr<TrieInterface> Build(const std::vector<std::pair<std::string, std::string>>& items,
                                     int32_t record_size = kRecordSize,
                                     std::vector<uint32_t>* ids = nullptr) {
  std::vector<TrieBuilderInterface::Entry> entries;
  for (const auto& [key, value] : items) {
    TrieBuilderInterface::Entry entry;
    entry.key = TextSpan(key);
    entry.values.push_back(ChunkOf(value));
    entries.push_back(std::move(entry));
  }
  auto trie = VariableValueLengthTrieBuilder().Build(UserOptions(record_size), &entries);
  // Ids can be read only after Build, which writes them into the entries. They are returned in the
  // order of the items.
  if (ids != nullptr) {
    for (const auto& entry : entries) ids->push_back(entry.key_id);
  }
  return trie;
}

// Returns "-" when the key is missing or its value cannot be read; with six-byte records this
// cannot be mistaken for a value.
std::string ValueOf(const TrieInterface& trie, const std::string& key) {
  uint32_t id;
  MemoryChunk value;
  if (!trie.Lookup(key.data(), key.size(), &id) || !trie.GetValue(id, 0, &value)) return "-";
  return testing::BytesOf(value);
}

TEST(VariableValueLengthTrieTest, BuildsRecordsOfTheChosenLength) {
  std::vector<uint32_t> ids;
  auto trie = Build({{"ab", "abcdef"}, {"abc", "ghijkl"}, {"b", "mnopqr"}}, kRecordSize, &ids);
  ASSERT_NE(trie, nullptr);
  EXPECT_EQ(trie->GetTypeName(), "VariableValueLengthTrie");
  EXPECT_EQ(trie->GetNumKeys(), 3u);
  EXPECT_EQ(ValueOf(*trie, "abc"), "ghijkl");
  uint32_t id;
  ASSERT_TRUE(trie->Lookup("b", 1, &id));
  // The id reported by the builder must be the one that Lookup finds later.
  EXPECT_EQ(id, ids[2]);
  std::string key;
  ASSERT_TRUE(trie->GetKey(id, &key));
  EXPECT_EQ(key, "b");

  auto it = trie->NewIterator(TrieInterface::kPrefixMatch);
  // "ab" is itself a key and counts as a match of its own prefix, while "b" must stay out.
  ASSERT_TRUE(it->Extend("ab", 2));
  std::vector<std::string> seen;
  for (; !it->Done(); it->Next()) {
    MemoryChunk value;
    ASSERT_TRUE(it->GetValue(&value));
    it->GetKey(&key);
    seen.push_back(key + "=" + testing::BytesOf(value));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"ab=abcdef", "abc=ghijkl"}));

  // The image: the inner trie and then the store, each under its type name.
  const std::string bytes = testing::SavedBytes(*trie);
  EXPECT_EQ(bytes.size(), trie->GetSerializedSize());
  EXPECT_EQ(bytes.substr(0, 10), std::string("\x06\0\0\0DATrie", 10));
  VariableValueLengthTrie loaded;
  ASSERT_EQ(loaded.Load(ChunkOf(bytes)), bytes.size());
  EXPECT_EQ(ValueOf(loaded, "ab"), "abcdef");
  // 12 falls inside the padded 16-byte name field of the inner trie, and the last cut loses only
  // the final 8 bytes.
  for (uint64_t cut : {uint64_t{0}, uint64_t{12}, bytes.size() / 2, bytes.size() - 8}) {
    EXPECT_EQ(loaded.Load(ChunkOf(bytes.substr(0, cut))), 0u) << cut;
  }
  // The failed loads left the earlier content in place, so Load may replace its state only once
  // the whole image has been accepted.
  EXPECT_EQ(ValueOf(loaded, "b"), "mnopqr");

  // Five bytes do not match the record size of 6. On the next line the value is six bytes long,
  // but a negative record size is refused.
  EXPECT_EQ(Build({{"x", "12345"}}), nullptr);
  EXPECT_EQ(Build({{"x", "123456"}}, -1), nullptr);
  auto options = UserOptions();
  options.inner_type_name = "NoSuchTrie";
  std::vector<TrieBuilderInterface::Entry> none;
  EXPECT_EQ(VariableValueLengthTrieBuilder().Build(options, &none), nullptr);
  // Without a build or a load there is nothing to edit or to save.
  VariableValueLengthTrie empty;
  EXPECT_EQ(empty.NewEditor(), nullptr);
  EXPECT_EQ(empty.GetSerializedSize(), 0u);
}

TEST(VariableValueLengthTrieTest, EditorRewritesRecordsInPlaceAndAppendsNewOnes) {
  auto trie = Build({});
  ASSERT_NE(trie, nullptr);
  EXPECT_EQ(trie->GetNumKeys(), 0u);
  // The cast relies on the builder making this very class. The store is watched because its size
  // tells an overwritten record from an appended one.
  auto* store = static_cast<VariableValueLengthTrie*>(trie.get())->store();
  auto editor = trie->NewEditor();
  ASSERT_NE(editor, nullptr);
  uint32_t id;
  ASSERT_TRUE(editor->Insert("key", 3, ChunkOf("first!"), &id, nullptr));
  EXPECT_EQ(store->size(), 1u);
  ASSERT_TRUE(editor->Insert("key", 3, ChunkOf("second"), nullptr, nullptr));
  // The second insert found the key and wrote over its record, so the store did not grow.
  EXPECT_EQ(store->size(), 1u);
  EXPECT_EQ(ValueOf(*trie, "key"), "second");
  // Five and seven bytes are both refused, and the old record must survive the attempts.
  EXPECT_FALSE(editor->Insert("key", 3, ChunkOf("short"), nullptr, nullptr));
  EXPECT_FALSE(editor->Update("key", 3, ChunkOf("toolong")));
  EXPECT_EQ(ValueOf(*trie, "key"), "second");
  // The length is right here, so the refusal is due to the missing key: Update does not create
  // one.
  EXPECT_FALSE(editor->Update("other", 5, ChunkOf("second")));
  EXPECT_FALSE(editor->Insert("new", 3, ChunkOf("12345"), nullptr, nullptr));

  ASSERT_TRUE(editor->Remove("key", 3));
  EXPECT_EQ(ValueOf(*trie, "key"), "-");
  EXPECT_FALSE(editor->Remove("key", 3));
  ASSERT_TRUE(editor->Insert("key", 3, ChunkOf("third!"), &id, nullptr));
  // Removing the key did not give its record back for reuse, so the new insert appended a second
  // one. The count also shows that the refused inserts added nothing.
  EXPECT_EQ(store->size(), 2u);
  MemoryChunk value;
  ASSERT_TRUE(trie->GetValue(id, 0, &value));
  EXPECT_EQ(testing::BytesOf(value), "third!");

  // Saved and loaded again, it goes on taking edits.
  VariableValueLengthTrie loaded;
  const std::string bytes = testing::SavedBytes(*trie);
  ASSERT_EQ(loaded.Load(ChunkOf(bytes)), bytes.size());
  auto again = loaded.NewEditor();
  ASSERT_TRUE(again->Insert("more", 4, ChunkOf("fourth"), nullptr, nullptr));
  ASSERT_TRUE(again->Update("key", 3, ChunkOf("fifth!")));
  EXPECT_EQ(ValueOf(loaded, "more"), "fourth");
  EXPECT_EQ(ValueOf(loaded, "key"), "fifth!");
  // The loaded trie has its own records, so edits to it must not reach the trie it was saved from.
  EXPECT_EQ(ValueOf(*trie, "key"), "third!");
}

// Random edits against a map, with the ids that moved keys report followed in a side table.
TEST(VariableValueLengthTrieTest, AgreesWithAMapUnderRandomEditsAndReloads) {
  std::unique_ptr<TrieInterface> trie = Build({});
  ASSERT_NE(trie, nullptr);
  std::map<std::string, std::string> model;
  // Holds the id under which each key should be found now; only new inserts, moves and removals
  // change it.
  std::map<uint32_t, std::string> key_of_id;
  struct Follower {
    std::map<uint32_t, std::string>* ids;
    int moves = 0;
    // Carries a key over to its new id. Adding to a std::map keeps other iterators valid, so the
    // old entry can still be erased through the iterator afterwards.
    void Moved(unsigned from, unsigned to) {
      ++moves;
      auto it = ids->find(from);
      ASSERT_NE(it, ids->end()) << from;
      (*ids)[to] = it->second;
      ids->erase(it);
    }
  } follower{&key_of_id};
  // The callback has to survive many calls, as one insert may report several moves and it is
  // shared by all rounds.
  auto moved = NewPermanentCallback(&follower, &Follower::Moved);
  // A fixed seed repeats the same edits on each run, so a failure can be reproduced.
  std::mt19937 random(99);
  std::unique_ptr<VariableValueLengthTrie> reloaded;
  for (int round = 0; round < 3000; ++round) {
    auto editor = trie->NewEditor();
    std::string key;
    // Keys have 1 to 6 letters out of five, so short ones repeat often and both overwrites and
    // successful removals occur.
    for (int n = 1 + static_cast<int>(random() % 6); n > 0; --n) {
      key.push_back(static_cast<char>('a' + random() % 5));
    }
    std::string value(kRecordSize, static_cast<char>('0' + random() % 10));
    if (random() % 4 == 0) {
      // The map decides what Remove must return: true just when the key was there to erase.
      const bool present = model.erase(key) == 1;
      EXPECT_EQ(editor->Remove(key.data(), key.size()), present);
      for (auto it = key_of_id.begin(); it != key_of_id.end(); ++it) {
        if (it->second == key) {
          key_of_id.erase(it);
          // The erased iterator must not be advanced, and a key has only one id, so the search
          // ends here.
          break;
        }
      }
    } else {
      uint32_t id = 0;
      // Must be read before the map is updated below, or each key would look old.
      const bool fresh = model.count(key) == 0;
      ASSERT_TRUE(editor->Insert(key.data(), key.size(), ChunkOf(value), &id, moved.get()));
      // Moves caused by this insert have already been applied, so the new id is added last. For a
      // key that existed, the id changes only through a reported move.
      if (fresh) key_of_id[id] = key;
      model[key] = value;
    }
    if (round % 1000 == 999) {
      // The editor works on the trie that is about to be replaced, so it is dropped first.
      editor.reset();
      reloaded = std::make_unique<VariableValueLengthTrie>();
      const std::string bytes = testing::SavedBytes(*trie);
      ASSERT_EQ(reloaded->Load(ChunkOf(bytes)), bytes.size());
      // The id table is carried over unchanged, so ids must survive saving and loading. The last
      // reload comes in round 2999, which puts the final checks on a freshly loaded trie.
      trie = std::move(reloaded);
    }
  }
  // Without a single move the id table would have proved nothing about following them.
  EXPECT_GT(follower.moves, 0);
  EXPECT_EQ(trie->GetNumKeys(), model.size());
  EXPECT_EQ(key_of_id.size(), model.size());
  for (const auto& [id, key] : key_of_id) {
    uint32_t found;
    ASSERT_TRUE(trie->Lookup(key.data(), key.size(), &found)) << key;
    EXPECT_EQ(found, id) << key;
    EXPECT_EQ(ValueOf(*trie, key), model[key]);
  }
}

TEST(VariableValueLengthTrieTest, BreadthFirstValuesAreRecords) {
  auto trie = Build({{"ab", "111111"}, {"abcd", "222222"}, {"b", "333333"}});
  ASSERT_NE(trie, nullptr);
  TrieInterface::BFSIteratorOptions options;
  options.type = TrieInterface::kPrefixMatch;
  auto bfs = trie->NewBFSIterator(options);
  ASSERT_NE(bfs, nullptr);
  // The edge leads from level 0 to level 1 and consumes "ab" from the root, so level 1 holds the
  // matches below that prefix.
  BFSExpandEdge edge;
  edge.source_level = 0;
  edge.target_level = 1;
  edge.text = TextSpan("ab");
  edge.start_at_root = true;
  bfs->Expand(edge);
  std::vector<std::string> seen;
  // The flag matters only before the first step: if the level cannot be entered, the loop body is
  // skipped.
  for (bool any = bfs->MoveToLevel(1); any && !bfs->Done(); bfs->Next()) {
    std::string key;
    MemoryChunk value;
    ASSERT_TRUE(bfs->GetKey(&key));
    ASSERT_TRUE(bfs->GetValue(&value));
    seen.push_back(key + "=" + testing::BytesOf(value));
  }
  // The values are whole six-byte records, and "b" is absent because it does not start with "ab".
  EXPECT_EQ(seen, (std::vector<std::string>{"ab=111111", "abcd=222222"}));
}

}  // namespace
}  // namespace i18n_input::engine::hmm
