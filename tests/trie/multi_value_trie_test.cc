/*
 * Builds small tries whose keys carry lists of 4-byte values, then checks the result from two
 * sides: the raw bytes that Save writes, and the answers given after Load. A key with one value
 * keeps it directly in the inner trie, while a longer list goes to a shared table and the inner
 * trie holds a packed word with its start and length. The tests first fix that layout, then rely
 * on its offsets to cut or patch images and see what Load and the iterators do with them. Builders
 * write each key's id back into the entries, so the entries have to outlive the build.
 */
#include "trie/multi_value/multi_value_trie.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/log_sink.h"
#include "tests/trie/trie_test_helpers.h"
#include "trie/marisa/marisa_trie.h"
#include "trie/multi_value/multi_value_trie_builder.h"

namespace i18n_input::engine::hmm {
namespace {

using testing::ChunkOf;

// Copies through memcpy because the offset need not be aligned for a uint32_t. There is no bounds
// check, so the caller must know that four bytes exist at the offset.
uint32_t U32At(const std::string& bytes, uint64_t offset) {
  uint32_t value;
  std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}

// Keys "k0", "k1", ... with the given values each.
struct Entries {
  // All keys are in place before the first TextSpan is made, since a later push_back could
  // reallocate the vector and move the strings that the spans refer to.
  explicit Entries(std::vector<std::vector<uint32_t>> values) {
    for (size_t i = 0; i < values.size(); ++i) keys.push_back("k" + std::to_string(i));
    for (size_t i = 0; i < values.size(); ++i) {
      TrieBuilderInterface::Entry entry;
      entry.key = TextSpan(keys[i]);
      for (uint32_t v : values[i]) entry.values.push_back(testing::WordChunk(v));
      entries.push_back(std::move(entry));
    }
  }
  std::vector<std::string> keys;
  std::vector<TrieBuilderInterface::Entry> entries;
};

// Takes a pointer because Build fills in key_id on the entries, which tests read afterwards to ask
// for values without a Lookup.
std::unique_ptr<TrieInterface> Build(Entries* e, const std::string& inner = "MarisaTrie") {
  TrieBuilderInterface::Options options;
  options.inner_type_name = inner;
  return MultiValueTrieBuilder().Build(options, &e->entries);
}

TEST(MultiValueTrieTest, PacksRunsAsTheImageSays) {
  Entries e({{7}, {10, 11, 12}, {20, 21}});
  auto trie = Build(&e);
  ASSERT_NE(trie, nullptr);
  const std::string bytes = testing::SavedBytes(*trie);
  ASSERT_EQ(bytes.size(), trie->GetSerializedSize());
  // Only values that belong to runs are counted: 3 for k1 and 2 for k2. The lone 7 of k0 stays out
  // of the table.
  EXPECT_EQ(U32At(bytes, 0), 5u);  // T
  // 6 is one more than the 5 table values, and 4 on the next line is one more than the longest run
  // of 3.
  EXPECT_EQ(U32At(bytes, 4), 3u);  // P = Log2Ceiling(6)
  EXPECT_EQ(U32At(bytes, 8), 2u);  // C = Log2Ceiling(4)
  EXPECT_EQ(U32At(bytes, 12), 10u);
  EXPECT_EQ(bytes.substr(16, 10), "MarisaTrie");
  // The name starts at 16 and ends at 26, so six zero bytes bring the inner image to the 8-byte
  // boundary at 32.
  EXPECT_EQ(bytes.substr(26, 6), std::string(6, '\0'));
  // The inner trie holds the single value and the two packed runs.
  MarisaTrie inner;
  // Load is handed everything up to the end of the image and returns how much of it the inner trie
  // used, which is how the start of the table is found.
  const uint64_t inner_size = inner.Load(ChunkOf(bytes.substr(32)));
  ASSERT_GT(inner_size, 0u);
  // Bit 30 marks a run, the length sits above the 3 bits of P, and the start fills those low bits.
  // For k2 that is 2 << 3 | 3 = 19, so length 2 from table entry 3.
  const uint32_t expected[] = {7, 0x40000000u | (3 << 3) | 0, 0x40000000u | (2 << 3) | 3};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(inner.Lookup(e.keys[i].data(), 2, &e.entries[i].key_id));
    MemoryChunk value;
    ASSERT_TRUE(inner.GetValue(e.entries[i].key_id, 0, &value));
    EXPECT_EQ(testing::WordOf(value), expected[i]) << i;
  }
  // The table begins at the next multiple of 8 after the inner image. Its 5 words take 20 bytes
  // and are padded to 24.
  const uint64_t table = 32 + (inner_size + 7) / 8 * 8;
  ASSERT_EQ(bytes.size(), table + 24);
  const uint32_t values[] = {10, 11, 12, 20, 21};
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(U32At(bytes, table + 4 * i), values[i]);
}

TEST(MultiValueTrieTest, IteratesEveryValueOfEveryKey) {
  Entries e({{7}, {10, 11, 12}, {20, 21}});
  auto built = Build(&e);
  ASSERT_NE(built, nullptr);
  MultiValueTrie loaded;
  const std::string bytes = testing::SavedBytes(*built);
  ASSERT_EQ(loaded.Load(ChunkOf(bytes)), bytes.size());
  // The built trie and its reloaded copy must behave alike, so both go through the same checks.
  for (const TrieInterface* trie : {static_cast<const TrieInterface*>(built.get()),
                                    static_cast<const TrieInterface*>(&loaded)}) {
    auto it = trie->NewIterator(TrieInterface::kPrefixMatch);
    ASSERT_TRUE(it->Extend("k", 1));
    std::vector<std::string> seen;
    for (; !it->Done(); it->Next()) {
      std::string key;
      uint64_t index;
      uint32_t id;
      MemoryChunk value;
      ASSERT_TRUE(it->GetKey(&key));
      ASSERT_TRUE(it->GetValueIndex(&index));
      ASSERT_TRUE(it->GetId(&id));
      ASSERT_TRUE(it->GetValue(&value));
      MemoryChunk direct;
      // The id and index from the iterator must also work as arguments to GetValue, giving the
      // same word.
      ASSERT_TRUE(trie->GetValue(id, index, &direct));
      EXPECT_EQ(testing::WordOf(direct), testing::WordOf(value));
      seen.push_back(key + ":" + std::to_string(index) + "=" +
                     std::to_string(testing::WordOf(value)));
    }
    // The index restarts at 0 for each key, and the values of a key come out in the order they
    // were given.
    EXPECT_EQ(seen, (std::vector<std::string>{"k0:0=7", "k1:0=10", "k1:1=11", "k1:2=12", "k2:0=20",
                                              "k2:1=21"}));
    uint32_t id;
    ASSERT_TRUE(trie->Lookup("k0", 2, &id));
    MemoryChunk value;
    // A single value has no length to check against, so index 5 still returns 7. A run is bounded:
    // k2 has indexes 0 and 1, and index 2 is refused below.
    ASSERT_TRUE(trie->GetValue(id, 5, &value));
    EXPECT_EQ(testing::WordOf(value), 7u);
    ASSERT_TRUE(trie->Lookup("k2", 2, &id));
    EXPECT_FALSE(trie->GetValue(id, 2, &value));
    EXPECT_EQ(trie->GetNumKeys(), 3u);
    std::string key;
    ASSERT_TRUE(trie->GetKey(id, &key));
    EXPECT_EQ(key, "k2");
  }
  auto exact = loaded.NewIterator(TrieInterface::kExactMatch);
  ASSERT_TRUE(exact->Extend("k1", 2));
  int values = 0;
  for (; !exact->Done(); exact->Next()) ++values;
  EXPECT_EQ(values, 3);
  // Unsupported requests come back as null, so callers have to test the pointer before using it.
  EXPECT_EQ(loaded.NewIterator(TrieInterface::kWildcardSearch), nullptr);
  EXPECT_EQ(loaded.NewBFSIterator({}), nullptr);
  EXPECT_EQ(loaded.NewEditor(), nullptr);
}

TEST(MultiValueTrieTest, BuilderRefusesWhatItCannotStore) {
  ScopedLogCapture capture;
  // A single value with bit 30 would later read as a run.
  Entries runlike({{1}, {0x40000001u}});
  EXPECT_EQ(Build(&runlike), nullptr);
  EXPECT_TRUE(capture.Contains("A single value must be below 2^30: k1, 1073741825"));
  // Bit 31 alone does not mark a run, so this value is stored and comes back unchanged.
  Entries fine({{1}, {0x80000001u}});
  auto trie = Build(&fine);
  ASSERT_NE(trie, nullptr);
  MemoryChunk value;
  ASSERT_TRUE(trie->GetValue(fine.entries[1].key_id, 0, &value));
  EXPECT_EQ(testing::WordOf(value), 0x80000001u);

  Entries short_value(std::vector<std::vector<uint32_t>>{{1, 2}});
  // The bad value is the second one, which shows that the length check covers more than the first
  // value of a key.
  short_value.entries[0].values[1] = ChunkOf("ab");
  EXPECT_EQ(Build(&short_value), nullptr);
  EXPECT_TRUE(capture.Contains("Each value should hold 4 bytes: k0"));

  capture.Clear();
  // Start and length share the 30 bits below the run mark. By the sums used for the header, 65536
  // values need Log2Ceiling(65537) = 17 bits for each, and 34 do not fit.
  std::vector<uint32_t> many(1 << 16, 3);
  Entries wide(std::vector<std::vector<uint32_t>>{many});
  EXPECT_EQ(Build(&wide), nullptr);
  EXPECT_TRUE(capture.Contains("The default number of bits for pointer value is not enough."));

  capture.Clear();
  Entries plain(std::vector<std::vector<uint32_t>>{{1}});
  EXPECT_EQ(Build(&plain, "DartsCloneTrie"), nullptr);
  EXPECT_TRUE(capture.Contains("Invalid trie type name: DartsCloneTrie"));
  EXPECT_EQ(Build(&plain, "NoSuchTrie"), nullptr);
  EXPECT_TRUE(capture.Contains("Invalid trie type name: NoSuchTrie"));

  capture.Clear();
  Entries none(std::vector<std::vector<uint32_t>>{});
  EXPECT_EQ(Build(&none), nullptr);  // the compact kind builds no empty trie
  // The first message alone does not mean failure; the second one reports that the inner builder
  // returned nothing.
  EXPECT_EQ(capture.messages(), (std::vector<std::string>{"There is no entry to build the trie.",
                                                          "Failed to build the key trie."}));
}

TEST(MultiValueTrieTest, EmptyListGivesAnEmptyTrieOfAnEditableInnerKind) {
  ScopedLogCapture capture;
  Entries none(std::vector<std::vector<uint32_t>>{});
  auto trie = Build(&none, "DATrie");
  ASSERT_NE(trie, nullptr);
  EXPECT_EQ(capture.messages(), std::vector<std::string>{"There is no entry to build the trie."});
  EXPECT_EQ(trie->GetNumKeys(), 0u);
  const std::string bytes = testing::SavedBytes(*trie);
  // T, P and C are all zero, which makes 12 bytes, followed by the name length 6 and the name. The
  // explicit count of 10 is needed because the literal contains zero bytes.
  EXPECT_EQ(bytes.substr(0, 22), std::string(12, '\0') + std::string("\x06\0\0\0DATrie", 10));
  MultiValueTrie loaded;
  ASSERT_EQ(loaded.Load(ChunkOf(bytes)), bytes.size());
  EXPECT_EQ(loaded.GetNumKeys(), 0u);
  EXPECT_FALSE(loaded.Lookup("a", 1, nullptr));

  // Over the double-array kind too, each value of each key comes back.
  Entries some({{3, 4}, {5}});
  trie = Build(&some, "DATrie");
  ASSERT_NE(trie, nullptr);
  MemoryChunk value;
  ASSERT_TRUE(trie->GetValue(some.entries[0].key_id, 1, &value));
  EXPECT_EQ(testing::WordOf(value), 4u);
  ASSERT_TRUE(trie->GetValue(some.entries[1].key_id, 0, &value));
  EXPECT_EQ(testing::WordOf(value), 5u);
}

TEST(MultiValueTrieTest, LoadRefusesDamageAndSkipsRunsOutsideTheTable) {
  Entries e({{7}, {10, 11, 12}, {20, 21}});
  auto built = Build(&e);
  ASSERT_NE(built, nullptr);
  const std::string bytes = testing::SavedBytes(*built);
  MultiValueTrie trie;
  // The cuts fall at different depths: nothing at all, inside the numbers, inside the inner name
  // (16 to 26), inside the inner image (from 32), and exactly before the 24-byte table.
  for (uint64_t cut : {0, 8, 20, 40, static_cast<int>(bytes.size()) - 24}) {
    EXPECT_EQ(trie.Load(ChunkOf(bytes.substr(0, cut))), 0u) << cut;
  }
  std::string wide = bytes;
  // A start field of 31 bits cannot fit below the run mark at bit 30.
  const uint32_t bits = 31;
  std::memcpy(&wide[4], &bits, 4);
  EXPECT_EQ(trie.Load(ChunkOf(wide)), 0u);
  std::string unknown = bytes;
  unknown[16] = 'm';
  ScopedLogCapture capture;
  EXPECT_EQ(trie.Load(ChunkOf(unknown)), 0u);
  EXPECT_TRUE(capture.Contains("Invalid trie type name: marisaTrie"));
  EXPECT_EQ(trie.GetNumKeys(), 0u);

  // With a table of 3 values the run of k2 (entries 3 and 4) lies outside it.
  std::string shorter = bytes;
  // The packed words stay as they were, so k1 (entries 0 to 2) still fits in the table while k2
  // would end at 5.
  const uint32_t three = 3;
  std::memcpy(&shorter[0], &three, 4);
  ASSERT_GT(trie.Load(ChunkOf(shorter)), 0u);
  auto it = trie.NewIterator(TrieInterface::kPrefixMatch);
  ASSERT_TRUE(it->Extend("k", 1));
  int values = 0;
  for (; !it->Done(); it->Next()) {
    std::string key;
    it->GetKey(&key);
    EXPECT_NE(key, "k2");
    ++values;
  }
  // One value from k0 and three from k1.
  EXPECT_EQ(values, 4);
  uint32_t id;
  // The key itself lives in the inner trie and is still found; only its values are out of reach.
  ASSERT_TRUE(trie.Lookup("k2", 2, &id));
  EXPECT_FALSE(trie.GetValue(id, 0, nullptr));
}

// A wrapper inside a wrapper loads; a damaged image that nests them deeply is refused.
TEST(MultiValueTrieTest, NestingIsBounded) {
  Entries e({{7}, {10, 11}});
  auto built = Build(&e);
  ASSERT_NE(built, nullptr);
  std::string image = testing::SavedBytes(*built);
  // Puts a header with T, P and C at zero in front of an image. 16 bytes of header, 14 of name and
  // 2 of padding make 32, and with an empty table nothing has to follow the inner image.
  auto wrap = [](const std::string& inner) {
    std::string header(16, '\0');
    const uint32_t length = 14;
    std::memcpy(&header[12], &length, 4);
    return header + "MultiValueTrie" + std::string(2, '\0') + inner;
  };
  MultiValueTrie trie;
  const std::string once = wrap(image);
  ASSERT_EQ(trie.Load(ChunkOf(once)), once.size());
  uint32_t id;
  ASSERT_TRUE(trie.Lookup("k1", 2, &id));
  MemoryChunk value;
  ASSERT_TRUE(trie.GetValue(id, 0, &value));
  // The inner wrapper has already resolved the run to 10, which lacks the run mark, so the outer
  // one passes it on as a single value.
  EXPECT_EQ(testing::WordOf(value), 10u);
  std::string deep = image;
  // Each layer is well formed by itself, so the refusal comes from the depth. Without a bound, the
  // depth of nested loads would be set by the image.
  for (int i = 0; i < 100; ++i) deep = wrap(deep);
  EXPECT_EQ(trie.Load(ChunkOf(deep)), 0u);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
