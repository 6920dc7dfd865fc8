/*
 * Builds a trie image in memory from stored double-array units and checks that DartsCloneTrie
 * loads, searches, walks and saves it. Each test starts from a new Fixture whose image is loaded
 * before the lookups, and the perfect hash built alongside supplies the expected ids. The values
 * are positions in kKeys, so a lookup can be followed from key to id to value and back. Later
 * tests cut or corrupt the same bytes to exercise the loader and the walk on bad input.
 */
#include "trie/darts_clone/darts_clone_trie.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/log_sink.h"
#include "storage/persister.h"
#include "tests/support/test_files.h"
#include "tests/trie/trie_test_helpers.h"
#include "tools/storage/perfect_hash_writer.h"

namespace i18n_input::engine::hmm {
namespace {

using engine::testing::U64;
using testing::ChunkOf;

// The keys of the fixture's double array, written by the double-array library itself.
const std::vector<std::string> kKeys = {"a",    "ab", "abc",   "b",     "bcd", "hello",
                                        "help", "zh", "zhang", "zhong", "中",  "中文"};

// Appends NULs up to the next multiple of 8. The outer modulo keeps an aligned size unchanged: 13
// bytes gain 3, while 16 gain 0 instead of 8.
std::string Padded(std::string bytes) { return bytes.append((8 - bytes.size() % 8) % 8, '\0'); }

// The image: the fixture's units, a perfect hash of its keys, and as the value of each key its
// position in kKeys.
struct Fixture {
  // Checks here are EXPECT, because the fatal ASSERT macros return from the function and cannot be
  // used in a constructor.
  Fixture() {
    const std::string units =
        engine::testing::ReadFileBytes(engine::testing::TestFilePath("darts-clone-units.bin"));
    // The corruption test picks its offsets modulo 1024, so this size has to hold there too.
    EXPECT_EQ(units.size(), 1024u);
    EXPECT_TRUE(BuildPerfectHash(kKeys, 1, &hash));
    std::string values(kKeys.size() * 4, '\0');
    // Values are stored in hash order, not key order: key k goes to slot hash.indices[k], which is
    // the id that Lookup is expected to return.
    for (uint32_t k = 0; k < kKeys.size(); ++k) std::memcpy(&values[hash.indices[k] * 4], &k, 4);
    // Three 8-byte header words (key count, value size, units size) put the units at offset 24.
    // The hash follows with its own length word, and the values come last. Lengths are recorded
    // before padding. Tests below rely on these offsets, so a layout change must be carried into
    // them.
    image = U64(kKeys.size()) + U64(4) + U64(units.size()) + Padded(units) +
            U64(hash.image.size()) + Padded(hash.image) + Padded(values);
  }
  PerfectHashBuild hash;
  std::string image;
};

uint32_t ValueOf(const TrieInterface& trie, uint32_t id, uint64_t index = 0) {
  MemoryChunk value;
  EXPECT_TRUE(trie.GetValue(id, index, &value));
  EXPECT_EQ(value.size(), 4u);
  return testing::WordOf(value);
}

TEST(DartsCloneTrieTest, LooksUpTheKeysTheLibraryWrote) {
  Fixture f;
  DartsCloneTrie trie;
  ASSERT_EQ(trie.Load(ChunkOf(f.image)), f.image.size());
  EXPECT_EQ(trie.GetTypeName(), "DartsCloneTrie");
  EXPECT_EQ(trie.GetNumKeys(), kKeys.size());
  for (uint32_t k = 0; k < kKeys.size(); ++k) {
    uint32_t id;
    ASSERT_TRUE(trie.Lookup(kKeys[k].data(), kKeys[k].size(), &id)) << kKeys[k];
    EXPECT_EQ(id, f.hash.indices[k]);
    EXPECT_EQ(ValueOf(trie, id), k);
    // The value index makes no difference here: index 5 yields the same single value as index 0.
    EXPECT_EQ(ValueOf(trie, id, 5), k);
  }
  auto it = trie.NewIterator(TrieInterface::kExactMatch);
  // Prefixes only: no key, but the path goes on. No path at all: refused.
  for (const std::string prefix : {"bc", "hel", "zhan", "\xe4\xb8"}) {
    EXPECT_FALSE(trie.Lookup(prefix.data(), prefix.size(), nullptr)) << prefix;
    it->Reset();
    EXPECT_TRUE(it->Extend(prefix.data(), prefix.size())) << prefix;
    EXPECT_TRUE(it->Done());
  }
  // These leave the array in different ways: "abd" diverges after "ab", "文" occurs only as the
  // tail of a key, and "helpx" runs past a complete key.
  for (const std::string missing : {"abd", "文", "c", "helpx"}) {
    EXPECT_FALSE(trie.Lookup(missing.data(), missing.size(), nullptr)) << missing;
    it->Reset();
    EXPECT_FALSE(it->Extend(missing.data(), missing.size())) << missing;
  }
  // Ids run from 0 to 11, so 12 is the first one out of range.
  EXPECT_FALSE(trie.GetValue(static_cast<uint32_t>(kKeys.size()), 0, nullptr));
  // The explicit length 3 carries the embedded NUL into the check, where a C string would end
  // after "a".
  EXPECT_FALSE(trie.IsValidKey("a\0b", 3));
  EXPECT_TRUE(trie.IsValidKey("ab", 2));
  EXPECT_FALSE(trie.IsValidSearchKey("\0", 1));
  EXPECT_EQ(trie.NewIterator(TrieInterface::kPrefixMatch), nullptr);
  EXPECT_EQ(trie.NewEditor(), nullptr);
  TrieInterface::BFSIteratorOptions prefix;
  prefix.type = TrieInterface::kPrefixMatch;
  EXPECT_EQ(trie.NewBFSIterator(prefix), nullptr);
  ScopedLogCapture capture;
  EXPECT_FALSE(trie.GetKey(0, nullptr));
  EXPECT_EQ(capture.messages(), std::vector<std::string>{"GetKey is not supported."});
}

TEST(DartsCloneTrieTest, ExactIteratorExtendsPopsAndAsksIds) {
  Fixture f;
  DartsCloneTrie trie;
  ASSERT_GT(trie.Load(ChunkOf(f.image)), 0u);
  auto it = trie.NewIterator(TrieInterface::kExactMatch);
  // Nothing has been extended yet, so there is no step to undo.
  EXPECT_FALSE(it->Pop());
  ASSERT_TRUE(it->Extend("zh", 2));
  EXPECT_FALSE(it->Done());
  ASSERT_TRUE(it->Extend("an", 2));
  EXPECT_TRUE(it->Done());
  uint32_t id;
  EXPECT_FALSE(it->GetId(&id));
  ASSERT_TRUE(it->Extend("g", 1));
  ASSERT_TRUE(it->GetId(&id));
  // Position 8 in kKeys is "zhang".
  EXPECT_EQ(id, f.hash.indices[8]);
  MemoryChunk value;
  ASSERT_TRUE(it->GetValue(&value));
  std::string key;
  ASSERT_TRUE(it->GetKey(&key));
  EXPECT_EQ(key, "zhang");
  // Depth counts accepted Extend calls, not bytes: "zh", "an" and "g" make 3 although the key has
  // 5 bytes.
  EXPECT_EQ(it->GetDepth(), 3u);
  EXPECT_FALSE(it->Extend("x", 1));
  EXPECT_EQ(it->GetDepth(), 3u);
  ASSERT_TRUE(it->Pop());
  ASSERT_TRUE(it->Pop());
  // The two pops return to "zh", which is a key, yet the iterator reports Done: popping restores
  // the position for further extension but does not bring back the match.
  EXPECT_TRUE(it->Done());
  ASSERT_TRUE(it->Extend("ong", 3));
  ASSERT_TRUE(it->GetKey(&key));
  EXPECT_EQ(key, "zhong");
  EXPECT_FALSE(it->Done());
  it->Next();
  EXPECT_TRUE(it->Done());
  TrieInterface::IteratorOptions options;
  EXPECT_NE(trie.NewIteratorWithOptions(options), nullptr);
  options.type = TrieInterface::kPrefixMatch;
  EXPECT_EQ(trie.NewIteratorWithOptions(options), nullptr);
}

// Drains the iterator, leaving it Done. The position survives, so callers can still Pop or Extend
// afterwards.
std::vector<std::string> Matches(TrieInterface::Iterator* it) {
  std::vector<std::string> keys;
  for (; !it->Done(); it->Next()) {
    std::string key;
    it->GetKey(&key);
    keys.push_back(key);
  }
  return keys;
}

TEST(DartsCloneTrieTest, WildcardStandsForEachSubstitution) {
  Fixture f;
  DartsCloneTrie trie;
  ASSERT_GT(trie.Load(ChunkOf(f.image)), 0u);
  TrieInterface::IteratorOptions options;
  options.type = TrieInterface::kWildcardSearch;
  options.wildcard = "*";
  options.substitutions = {"ang", "ong"};
  auto it = trie.NewIteratorWithOptions(options);
  ASSERT_NE(it, nullptr);
  ASSERT_TRUE(it->Extend("zh", 2));
  ASSERT_TRUE(it->Extend("*", 1));
  uint32_t id;
  // With several matches pending, the iterator stands on the first one, here from "ang", the first
  // substitution.
  ASSERT_TRUE(it->GetId(&id));
  EXPECT_EQ(id, f.hash.indices[8]);
  EXPECT_EQ(ValueOf(trie, id), 8u);
  EXPECT_EQ(Matches(it.get()), (std::vector<std::string>{"zhang", "zhong"}));
  // No substitution goes on from there: refused, and the last extension stays.
  EXPECT_FALSE(it->Extend("*", 1));
  EXPECT_EQ(it->GetDepth(), 2u);
  ASSERT_TRUE(it->Pop());
  ASSERT_TRUE(it->Pop());

  options.substitutions = {"a", "b", "中"};
  it = trie.NewIteratorWithOptions(options);
  ASSERT_TRUE(it->Extend("*", 1));
  EXPECT_EQ(Matches(it.get()), (std::vector<std::string>{"a", "b", "中"}));
  ASSERT_TRUE(it->Pop());
  ASSERT_TRUE(it->Extend("*", 1));
  ASSERT_TRUE(it->Extend("cd", 2));
  EXPECT_EQ(Matches(it.get()), std::vector<std::string>{"bcd"});
  ASSERT_TRUE(it->Pop());
  // After the wildcard the live paths are "a", "b" and "中"; "b" keeps just "ab". Another wildcard
  // would need "aba", "abb" or "ab中", so it is refused, and "c" still extends "ab" to "abc".
  ASSERT_TRUE(it->Extend("b", 1));
  EXPECT_FALSE(it->Extend("*", 1));
  ASSERT_TRUE(it->Extend("c", 1));
  EXPECT_EQ(Matches(it.get()), std::vector<std::string>{"abc"});
  ASSERT_TRUE(it->Pop());
  ASSERT_TRUE(it->Pop());
  ASSERT_TRUE(it->Extend("文", 3));
  EXPECT_EQ(Matches(it.get()), std::vector<std::string>{"中文"});
  it->Reset();
  // From the root no key begins with "文"; it becomes reachable once the wildcard has supplied "中".
  EXPECT_FALSE(it->Extend("文", 3));
  ASSERT_TRUE(it->Extend("*", 1));
  ASSERT_TRUE(it->Extend("文", 3));
  EXPECT_EQ(Matches(it.get()), std::vector<std::string>{"中文"});
}

TEST(DartsCloneTrieTest, SavesWhatItLoadedAndRefusesCutImages) {
  Fixture f;
  DartsCloneTrie trie;
  ASSERT_EQ(trie.Load(ChunkOf(f.image)), f.image.size());
  EXPECT_EQ(trie.GetSerializedSize(), f.image.size());
  MemoryChunk saved;
  MemoryChunkStoragePersister writer(&saved);
  ASSERT_TRUE(trie.Save(&writer));
  writer.Close();
  EXPECT_EQ(std::string(saved.data(), saved.size()), f.image);
  EXPECT_FALSE(trie.Save(nullptr));

  // Every cut before the values fails; the trie keeps what it held.
  const uint64_t values_start = f.image.size() - 48;
  for (uint64_t cut = 0; cut < values_start; cut += 8) {
    EXPECT_EQ(trie.Load(ChunkOf(f.image.substr(0, cut))), 0u) << cut;
  }
  std::string huge_count = f.image;
  // This is 2^63 - 1. Multiplied by the 4-byte value size it wraps in 64 bits to 2^64 - 4, and
  // rounding that up to 8 wraps again to 0, so a size computed without an overflow check would
  // seem to fit.
  const uint64_t count = ~uint64_t{0} / 2;
  std::memcpy(huge_count.data(), &count, 8);
  EXPECT_EQ(trie.Load(ChunkOf(huge_count)), 0u);
  // Runs after all the failed loads on the same trie, which shows that the first image is still in
  // use.
  EXPECT_TRUE(trie.Lookup("zhong", 5, nullptr));

  DartsCloneTrie empty;
  EXPECT_EQ(empty.GetSerializedSize(), 0u);
  EXPECT_FALSE(empty.Lookup("a", 1, nullptr));
  EXPECT_EQ(empty.NewIterator(TrieInterface::kExactMatch), nullptr);
}

TEST(DartsCloneTrieTest, DamagedUnitsNeverLeaveTheArray) {
  Fixture f;
  // The fixed seed gives the same damage on every run, so a failing round can be reproduced.
  std::mt19937 random(17);
  // Skips the three header words. Damage stays within the 1024 unit bytes, which is why Load is
  // still expected to succeed below.
  const uint64_t units_start = 24;
  for (int round = 0; round < 200; ++round) {
    std::string bytes = f.image;
    for (int flips = 0; flips < 6; ++flips) {
      bytes[units_start + random() % 1024] = static_cast<char>(random());
    }
    // Its own buffer, so that a read past the units is caught.
    const std::vector<char> copy(bytes.begin(), bytes.end());
    MemoryChunk chunk = ChunkOf(std::string(copy.begin(), copy.end()));
    DartsCloneTrie trie;
    ASSERT_GT(trie.Load(chunk), 0u);
    TrieInterface::IteratorOptions options;
    options.type = TrieInterface::kWildcardSearch;
    options.wildcard = "*";
    options.substitutions = {"a", "h", "e", "l"};
    auto it = trie.NewIteratorWithOptions(options);
    for (const std::string& key : kKeys) {
      uint32_t id;
      if (trie.Lookup(key.data(), key.size(), &id)) {
        // Damaged units may yield a wrong id, so the test asks only for a bound of 24, twice the
        // key count.
        EXPECT_LT(id, 2 * kKeys.size());
      }
      // The result is ignored because damage may block the path. When accepted, the pattern grows
      // by one wildcard per key, so later rounds of this loop walk deeper.
      it->Extend("*", 1);
      Matches(it.get());
    }
  }
}

TEST(DartsCloneTrieTest, BreadthFirstFindsTheKeysOfEveryPath) {
  Fixture f;
  DartsCloneTrie trie;
  ASSERT_GT(trie.Load(ChunkOf(f.image)), 0u);
  auto bfs = trie.NewBFSIterator({});
  ASSERT_NE(bfs, nullptr);
  struct Edge {
    uint32_t from, to;
    const char* text;
  } edges[] = {{0, 1, "zh"}, {0, 1, "a"}, {1, 2, "a"},  {1, 2, "o"}, {1, 2, "b"},
               {2, 3, "ng"}, {2, 3, "c"}, {0, 2, "he"}, {2, 3, "lp"}};
  // Edges are fed so that a level is filled before edges leave it along the paths expected below:
  // "he" reaches level 2 before "lp" extends it to "help" at level 3.
  for (uint32_t i = 0; i < std::size(edges); ++i) {
    BFSExpandEdge edge;
    edge.source_level = edges[i].from;
    edge.target_level = edges[i].to;
    edge.text = TextSpan(edges[i].text);
    edge.edge_id = i;
    // Lets an edge also begin a new path at its source level, which is how "a" and "b" alone
    // appear at level 2 beside "ab".
    edge.start_at_root = true;
    bfs->Expand(edge);
  }
  // Indexed by level; slot 0 is a placeholder, since checking starts at level 1. Paths that are
  // mere prefixes, such as "zha" or "he", are not reported.
  const std::set<std::string> expected[] = {
      {}, {"a", "zh"}, {"ab", "a", "b"}, {"zhang", "zhong", "abc", "help"}};
  for (int32_t level = 1; level <= 3; ++level) {
    std::set<std::string> found;
    for (bool any = bfs->MoveToLevel(level); any && !bfs->Done(); bfs->Next()) {
      std::string key;
      uint32_t id;
      ASSERT_TRUE(bfs->GetKey(&key));
      ASSERT_TRUE(bfs->GetId(&id));
      EXPECT_TRUE(bfs->HasValue());
      uint32_t expected_id;
      ASSERT_TRUE(trie.Lookup(key.data(), key.size(), &expected_id));
      EXPECT_EQ(id, expected_id);
      MemoryChunk value;
      EXPECT_TRUE(bfs->GetValue(&value));
      found.insert(key);
    }
    // Compares sets, so order within a level is free and a key reported twice would not show.
    EXPECT_EQ(found, expected[level]) << level;
  }
}

}  // namespace
}  // namespace i18n_input::engine::hmm
