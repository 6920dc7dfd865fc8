/*
 * Tests the marisa-backed trie through TrieInterface: it is built from entries, saved, loaded,
 * looked up and walked with exact, prefix and breadth-first iterators. Most tests give each key
 * its position in the key list as its value, so reading the right value through a key's id shows
 * that the values were put in the order of the ids. Entries only refer to the bytes of their keys,
 * so the key strings outlive the build. Several iterator tests work out the expected answers by
 * scanning the key list, so that they do not rest on the trie's own lookups.
 */
#include "trie/marisa/marisa_trie.h"

#include <gtest/gtest.h>
#include <marisa.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/log_sink.h"
#include "tests/trie/trie_test_helpers.h"
#include "trie/marisa/marisa_trie_builder.h"

namespace i18n_input::engine::hmm {
namespace {

using testing::ChunkOf;

// Entries of `keys`, each with a 4-byte value of its position; the key bytes live in `keys`.
std::vector<TrieBuilderInterface::Entry> EntriesOf(const std::vector<std::string>& keys,
                                                   std::vector<float> weights = {}) {
  std::vector<TrieBuilderInterface::Entry> entries;
  for (size_t i = 0; i < keys.size(); ++i) {
    TrieBuilderInterface::Entry entry;
    entry.key = TextSpan(keys[i]);
    entry.values.push_back(testing::WordChunk(static_cast<uint32_t>(i)));
    // Without weights all keys weigh the same. If weights are given, there must be one for each
    // key, since they are read by the key's position.
    entry.weight = weights.empty() ? 1.0f : weights[i];
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Builds with one value per key. The entries go to `out` only after the build, because that is
// when their key_id fields are filled in; their key spans still point into the caller's `keys`.
std::unique_ptr<TrieInterface> BuildTrie(const std::vector<std::string>& keys,
                                         uint32_t key_order = TrieBuilderInterface::kAlphabetOrder,
                                         std::vector<TrieBuilderInterface::Entry>* out = nullptr) {
  std::vector<TrieBuilderInterface::Entry> entries = EntriesOf(keys);
  TrieBuilderInterface::Options options;
  options.key_order = key_order;
  auto trie = MarisaTrieBuilder().Build(options, &entries);
  if (out != nullptr) *out = std::move(entries);
  return trie;
}

// Reads the value back as the number that EntriesOf stored, which is the position of the key in
// its list.
uint32_t ValueOf(const TrieInterface& trie, uint32_t id) {
  MemoryChunk value;
  EXPECT_TRUE(trie.GetValue(id, 0, &value));
  EXPECT_EQ(value.size(), 4u);
  return testing::WordOf(value);
}

// A value word is read in place with one load where a word's bytes follow the value, and byte
// by byte at the end of the values; both must give what the value chunk holds.
TEST(MarisaTrieTest, ValueWordsOfEveryValueSizeAgreeWithTheValues) {
  const std::vector<std::string> keys = {"a", "ab", "b", "bc", "c", "cd", "d"};
  // Sizes 1 to 9 cover values shorter than, as long as and longer than the 8 bytes of a word.
  for (uint32_t size = 1; size <= 9; ++size) {
    std::vector<TrieBuilderInterface::Entry> entries;
    for (size_t i = 0; i < keys.size(); ++i) {
      std::string bytes;
      // The bytes run from 0x81 up to 0xE9 for the last key at size 9. Having the top bit set,
      // they would show up wrongly if they were widened as signed chars, and neighbouring keys
      // differ, so a read from the wrong value shows too.
      for (uint32_t b = 0; b < size; ++b) bytes.push_back(static_cast<char>(0x81 + 16 * i + b));
      TrieBuilderInterface::Entry entry;
      entry.key = TextSpan(keys[i]);
      entry.values.push_back(ChunkOf(bytes));
      entries.push_back(std::move(entry));
    }
    auto trie = MarisaTrieBuilder().Build(TrieBuilderInterface::Options(), &entries);
    ASSERT_NE(trie, nullptr);
    for (uint32_t id = 0; id < keys.size(); ++id) {
      // The two start out different, so calls that returned true without writing a word would not
      // pass as equal.
      uint64_t in_place = 0, through_chunk = 1;
      ASSERT_TRUE(trie->GetValueWord(id, 0, &in_place));
      // The qualified name calls the interface's own version, which goes through the value chunk,
      // instead of the override that reads in place.
      ASSERT_TRUE(trie->TrieInterface::GetValueWord(id, 0, &through_chunk));
      EXPECT_EQ(in_place, through_chunk) << "size " << size << ", id " << id;
    }
  }
}

TEST(MarisaTrieTest, BuildsSavesAndLoadsWithValuesByKeyId) {
  // Includes a key with a zero byte inside and the empty key, both of which depend on lengths
  // being kept. "app" is also a prefix of "apple".
  const std::vector<std::string> keys = {"apple", "app", "banana", std::string("z\0z", 3), ""};
  std::vector<TrieBuilderInterface::Entry> entries;
  auto built = BuildTrie(keys, TrieBuilderInterface::kAlphabetOrder, &entries);
  ASSERT_NE(built, nullptr);
  const std::string bytes = testing::SavedBytes(*built);
  ASSERT_EQ(bytes.size(), built->GetSerializedSize());
  // The header: the trie image's size, then the value size.
  uint64_t image_size, value_size;
  std::memcpy(&image_size, bytes.data(), 8);
  std::memcpy(&value_size, bytes.data() + 8, 8);
  EXPECT_EQ(value_size, 4u);
  // The trie image starts right behind the 16 bytes of the header, with the marisa library's own
  // signature.
  EXPECT_EQ(std::string(bytes, 16, 16), std::string("We love Marisa.\0", 16));
  // The image is padded to a multiple of 8, and so are the values: 5 keys of 4 bytes make 20,
  // stored as 24.
  EXPECT_EQ(bytes.size(), 16 + (image_size + 7) / 8 * 8 + 24);

  MarisaTrie loaded;
  // Load returns the bytes it used, not the size of the chunk, so data that follows the trie is
  // left to the caller.
  ASSERT_EQ(loaded.Load(ChunkOf(bytes + "trailing")), bytes.size());
  EXPECT_EQ(loaded.GetTypeName(), "MarisaTrie");
  // The built trie and the loaded one must give the same answers, down to the ids that the build
  // wrote into the entries.
  for (TrieInterface* trie : {built.get(), static_cast<TrieInterface*>(&loaded)}) {
    ASSERT_EQ(trie->GetNumKeys(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
      uint32_t id;
      ASSERT_TRUE(trie->Lookup(keys[i].data(), keys[i].size(), &id)) << i;
      EXPECT_EQ(id, entries[i].key_id);
      EXPECT_EQ(ValueOf(*trie, id), i);
      // Read in place, and through the interface's chunk of the value.
      uint32_t in_place = ~0u, through_chunk = ~0u;
      EXPECT_TRUE(trie->GetValueU32(id, 0, &in_place));
      EXPECT_TRUE(trie->TrieInterface::GetValueU32(id, 0, &through_chunk));
      EXPECT_EQ(in_place, i);
      EXPECT_EQ(through_chunk, i);
      std::string key;
      EXPECT_TRUE(trie->GetKey(id, &key));
      EXPECT_EQ(key, keys[i]);
    }
    EXPECT_FALSE(trie->Lookup("ap", 2, nullptr));
    // Ids run from 0 to the number of keys less one, so this id is the first one refused. The null
    // outputs show that a caller may ask without wanting the result.
    EXPECT_FALSE(trie->GetKey(static_cast<uint32_t>(keys.size()), nullptr));
    EXPECT_FALSE(trie->GetValue(static_cast<uint32_t>(keys.size()), 0, nullptr));
    uint32_t none;
    EXPECT_FALSE(trie->GetValueU32(static_cast<uint32_t>(keys.size()), 0, &none));
    // An index other than 0 is accepted although each key has just one value.
    EXPECT_TRUE(trie->GetValue(0, 7, nullptr));
    EXPECT_EQ(trie->NewEditor(), nullptr);
    EXPECT_TRUE(trie->IsValidKey("a", 1));
    EXPECT_FALSE(trie->IsValidSearchKey("a", 1));
  }
}

TEST(MarisaTrieTest, LoadRefusesDamagedImagesAndKeepsItsContent) {
  auto built = BuildTrie({"one", "two", "three"});
  ASSERT_NE(built, nullptr);
  const std::string bytes = testing::SavedBytes(*built);
  MarisaTrie trie;
  ASSERT_EQ(trie.Load(ChunkOf(bytes)), bytes.size());
  std::string bigger = bytes;
  // The whole size as image size is too large by the 16 bytes of the header in front of it.
  const uint64_t huge = bytes.size();
  std::memcpy(bigger.data(), &huge, 8);
  uint64_t image_size;
  std::memcpy(&image_size, bytes.data(), 8);
  std::string other_size = bytes;
  // Eight bytes less still fits inside the chunk, so this one is refused only if the claimed size
  // is held against what the trie image really takes up.
  const uint64_t smaller = image_size - 8;
  std::memcpy(other_size.data(), &smaller, 8);
  // Cut inside the trie image, and inside the values.
  for (const std::string& bad :
       {bigger, other_size, bytes.substr(0, 16 + image_size - 1), bytes.substr(0, bytes.size() - 8),
        bytes.substr(0, 16), std::string()}) {
    // Each refused Load runs on the trie that was loaded above, so the lookups after the loop show
    // that a failure leaves the earlier content in place.
    EXPECT_EQ(trie.Load(ChunkOf(bad)), 0u);
  }
  EXPECT_TRUE(trie.Lookup("two", 3, nullptr));
  EXPECT_EQ(trie.GetNumKeys(), 3u);

  // A trie that was not loaded must answer each of these calls with 0, null or false.
  MarisaTrie empty;
  EXPECT_EQ(empty.GetSerializedSize(), 0u);
  EXPECT_EQ(empty.NewIterator(0), nullptr);
  EXPECT_FALSE(empty.Lookup("two", 3, nullptr));
  EXPECT_FALSE(empty.GetRootNode(nullptr));
}

TEST(MarisaTrieTest, ZeroSizedValuesStoreNoValues) {
  const std::vector<std::string> keys = {"x", "y"};
  std::vector<TrieBuilderInterface::Entry> entries(2);
  for (int i = 0; i < 2; ++i) {
    entries[i].key = TextSpan(keys[i]);
    // Adds one value of 0 bytes. The entry still has exactly one value, as the builder demands,
    // which is different from having none.
    entries[i].values.emplace_back();
  }
  auto trie = MarisaTrieBuilder().Build({}, &entries);
  ASSERT_NE(trie, nullptr);
  // Id 0 is a real key here; the call fails because there is no value to give.
  EXPECT_FALSE(trie->GetValue(0, 0, nullptr));
  const std::string bytes = testing::SavedBytes(*trie);
  uint64_t image_size;
  std::memcpy(&image_size, bytes.data(), 8);
  // The file ends with the padded trie image: no block of values follows the header and the image.
  EXPECT_EQ(bytes.size(), 16 + (image_size + 7) / 8 * 8);
  MarisaTrie loaded;
  EXPECT_EQ(loaded.Load(ChunkOf(bytes)), bytes.size());
  EXPECT_FALSE(loaded.GetValue(1, 0, nullptr));
  uint32_t none;
  EXPECT_FALSE(loaded.GetValueU32(1, 0, &none));
}

TEST(MarisaTrieTest, BuilderRefusesBadEntriesAndWarnsOfDuplicates) {
  ScopedLogCapture capture;
  TrieBuilderInterface::Options options;
  // A missing list and an empty one both give no trie, and neither logs a message.
  EXPECT_EQ(MarisaTrieBuilder().Build(options, nullptr), nullptr);
  std::vector<TrieBuilderInterface::Entry> none;
  EXPECT_EQ(MarisaTrieBuilder().Build(options, &none), nullptr);
  EXPECT_TRUE(capture.messages().empty());

  const std::vector<std::string> keys = {"a", "b"};
  auto entries = EntriesOf(keys);
  // Three entry lists, each breaking one rule: an entry without a value, an entry with two values,
  // and a value of 5 bytes next to one of 4. The log below must hold one message for each, in this
  // order.
  entries[1].values.clear();
  EXPECT_EQ(MarisaTrieBuilder().Build(options, &entries), nullptr);
  entries = EntriesOf(keys);
  entries[0].values.push_back(entries[0].values[0]);
  EXPECT_EQ(MarisaTrieBuilder().Build(options, &entries), nullptr);
  entries = EntriesOf(keys);
  entries[1].values[0] = ChunkOf("12345");
  EXPECT_EQ(MarisaTrieBuilder().Build(options, &entries), nullptr);
  EXPECT_EQ(capture.messages(), (std::vector<std::string>{"Each key should contains only 1 value.",
                                                          "Each key should contains only 1 value.",
                                                          "Length of each value should be same."}));
  EXPECT_EQ(entries[0].key_id, 0u);

  // Drops the three messages from above, so that the next comparison sees only the warning about
  // duplicates.
  capture.Clear();
  const std::vector<std::string> twice = {"same", "same"};
  entries = EntriesOf(twice);
  // Unlike the cases above, a repeated key does not stop the build; it is logged and a trie comes
  // back.
  auto trie = MarisaTrieBuilder().Build(options, &entries);
  ASSERT_NE(trie, nullptr);
  EXPECT_EQ(capture.messages(),
            (std::vector<std::string>{"The key set may contain duplicated entries: input 2 vs. "
                                      "output 1"}));
  EXPECT_EQ(trie->GetNumKeys(), 1u);
  EXPECT_EQ(entries[0].key_id, entries[1].key_id);
  // Both entries share one id, and so one value slot. The slot holds 1, the value of the second
  // entry, so the later duplicate wins.
  EXPECT_EQ(ValueOf(*trie, entries[0].key_id), 1u);
}

TEST(MarisaTrieTest, WeightOrderKeepsTheKeySet) {
  const std::vector<std::string> keys = {"ka", "kb", "kc", "kd", "ke"};
  std::vector<TrieBuilderInterface::Entry> by_label, by_weight = EntriesOf(keys, {1, 5, 2, 9, 3});
  auto label = BuildTrie(keys, TrieBuilderInterface::kAlphabetOrder, &by_label);
  TrieBuilderInterface::Options options;
  options.key_order = TrieBuilderInterface::kWeightOrder;
  auto weight = MarisaTrieBuilder().Build(options, &by_weight);
  ASSERT_NE(weight, nullptr);
  std::vector<std::string> label_order, weight_order;
  for (auto* trie : {label.get(), weight.get()}) {
    auto it = trie->NewIterator(TrieInterface::kPrefixMatch);
    ASSERT_TRUE(it->Extend("k", 1));
    // The same loop fills both lists; comparing the pointer picks the list that belongs to this
    // trie.
    auto& order = trie == label.get() ? label_order : weight_order;
    for (; !it->Done(); it->Next()) {
      std::string key;
      it->GetKey(&key);
      order.push_back(key);
    }
  }
  EXPECT_EQ(label_order, keys);
  // The weights are 1, 5, 2, 9 and 3 for "ka" to "ke", so the heaviest comes first: "kd" with 9,
  // then "kb" with 5, "ke" with 3, "kc" with 2 and "ka" with 1.
  EXPECT_EQ(weight_order, (std::vector<std::string>{"kd", "kb", "ke", "kc", "ka"}));
  // The order changes which id a key gets, so each value is looked up through the id that this
  // build wrote into the entry.
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(ValueOf(*weight, by_weight[i].key_id), i);
  }
}

TEST(MarisaTrieTest, ExactIteratorGoesOnFromTheLastExtension) {
  auto trie = BuildTrie({"ab", "abc"});
  ASSERT_NE(trie, nullptr);
  uint32_t ab;
  ASSERT_TRUE(trie->Lookup("ab", 2, &ab));
  auto it = trie->NewIterator(TrieInterface::kExactMatch);
  // Nothing has been extended yet, so there is no step to take back.
  EXPECT_FALSE(it->Pop());
  ASSERT_TRUE(it->Extend("a", 1));
  // "a" only starts keys. Extend succeeds, because going on is possible, but an exact iterator has
  // no key to show here.
  EXPECT_TRUE(it->Done());
  ASSERT_TRUE(it->Extend("b", 1));
  EXPECT_FALSE(it->Done());
  uint32_t id;
  ASSERT_TRUE(it->GetId(&id));
  EXPECT_EQ(id, ab);
  // No key starts with "abx". The refusal must not move the iterator, so the key, the depth and
  // the value read next are still those of "ab".
  EXPECT_FALSE(it->Extend("x", 1));
  std::string key;
  ASSERT_TRUE(it->GetKey(&key));
  EXPECT_EQ(key, "ab");
  EXPECT_EQ(it->GetDepth(), 2u);
  MemoryChunk value;
  ASSERT_TRUE(it->GetValue(&value));
  EXPECT_EQ(ValueOf(*trie, ab), 0u);
  ASSERT_TRUE(it->Extend("c", 1));
  EXPECT_FALSE(it->Done());
  // An exact iterator has at most one key at a place, so a single step finishes it.
  it->Next();
  EXPECT_TRUE(it->Done());
  ASSERT_TRUE(it->Pop());
  // The iterator is back at "ab", which is a key, but Pop does not offer that key a second time.
  EXPECT_TRUE(it->Done());
  it->Reset();
  EXPECT_EQ(it->GetDepth(), 0u);
  // Wildcard search is not offered by this trie: both factories return null, so callers have to
  // check the pointer.
  EXPECT_EQ(trie->NewIterator(TrieInterface::kWildcardSearch), nullptr);
  TrieInterface::BFSIteratorOptions options;
  options.type = TrieInterface::kWildcardSearch;
  EXPECT_EQ(trie->NewBFSIterator(options), nullptr);
}

// A lattice search extends one iterator by text after text, and often a text ends inside an
// edge label; each answer must be the key set's, and a refused text must leave the iterator as
// it was. One node has more children than a record keeps, and labels run past the bytes of a
// link that the agent keeps.
TEST(MarisaTrieTest, ExactExtensionsAndTheirNextBytesAgreeWithTheKeySet) {
  std::vector<std::string> keys = {"a",   "ab",  "abcdefghijklmnop", "abcdefghijklmnoq",
                                   "abd", "bcd", "bcdxyzxyzxyzxyz",  "ca"};
  // Gives the node behind "w" 26 children, one for each letter, each followed by a long run of
  // text that belongs to one key alone.
  for (char c = 'a'; c <= 'z'; ++c) keys.push_back(std::string("w") + c + "ordwordwordword");
  // Half of these children are entered by one byte, half by a link.
  for (char c = 'a'; c <= 'm'; ++c) keys.push_back(std::string("w") + c);
  const std::set<std::string> key_set(keys.begin(), keys.end());
  auto trie = BuildTrie(keys);
  ASSERT_NE(trie, nullptr);
  const std::vector<std::string> texts = {"a",  "b",  "c",  "d",  "o",   "w",    "x",    "z",  "bc",
                                          "cd", "de", "or", "rd", "xyz", "ordw", "mnop", "zor"};
  auto it = trie->NewIterator(TrieInterface::kExactMatch);
  std::string key;
  // The yardstick for the whole test: a scan over the key list that does not touch the trie.
  auto starts_some_key = [&](const std::string& text) {
    return std::any_of(key_set.begin(), key_set.end(),
                       [&](const std::string& k) { return k.starts_with(text); });
  };
  // The next bytes may only leave out bytes that no key goes on with.
  int told_next_bytes = 0;
  auto check_next_bytes = [&] {
    ByteSet bytes;
    // False means that the iterator cannot tell the next bytes here, which is allowed. Only sets
    // that were really given are counted and checked.
    if (!it->GetNextBytes(&bytes)) return;
    ++told_next_bytes;
    for (int byte = 0; byte < 256; ++byte) {
      // Checks one direction only. The set may contain a byte that leads nowhere, but a missing
      // byte would make a search skip keys that exist.
      if (!bytes.test(byte)) {
        ASSERT_FALSE(starts_some_key(key + static_cast<char>(byte))) << key << " + " << byte;
      }
    }
  };
  // Tries the texts depth first. `key` mirrors the text the iterator stands at, so it has to grow
  // with each Extend that is followed further and shrink again before the matching Pop.
  std::function<void(int)> walk = [&](int depth) {
    check_next_bytes();
    for (const std::string& text : texts) {
      const std::string longer = key + text;
      const bool some = starts_some_key(longer);
      ASSERT_EQ(it->Extend(text.data(), text.size()), some) << longer;
      if (!some) {
        // The depth counts successful Extend calls, not bytes, so after a refused text it must
        // still equal the depth of this walk.
        EXPECT_EQ(it->GetDepth(), static_cast<uint64_t>(depth)) << longer;
        continue;
      }
      EXPECT_EQ(it->Done(), key_set.count(longer) == 0) << longer;
      // Limits the walk to six extensions in a row, which is enough for "a", "b", "c", "d" and
      // further pieces to spell part of a long label.
      if (depth < 5) {
        key = longer;
        walk(depth + 1);
        key.resize(key.size() - text.size());
      }
      // Takes back exactly the one Extend made in this pass, however many bytes its text had.
      ASSERT_TRUE(it->Pop());
      // Back where it was, it tells the same.
      check_next_bytes();
    }
  };
  walk(0);
  // Keys that end at nodes of few and of many children, and inside labels, are all told.
  EXPECT_GT(told_next_bytes, 300);
}

TEST(MarisaTrieTest, PrefixIteratorYieldsTheKeysThatStartWithItsText) {
  auto trie = BuildTrie({"ab", "abc", "abd", "b"});
  ASSERT_NE(trie, nullptr);
  auto it = trie->NewIterator(TrieInterface::kPrefixMatch);
  // Before the first Extend a prefix iterator yields nothing, although each key starts with the
  // empty text.
  EXPECT_TRUE(it->Done());
  ASSERT_TRUE(it->Extend("a", 1));
  ASSERT_TRUE(it->Extend("b", 1));
  std::vector<std::string> found;
  for (; !it->Done(); it->Next()) {
    std::string key;
    it->GetKey(&key);
    found.push_back(key);
  }
  EXPECT_EQ(found, (std::vector<std::string>{"ab", "abc", "abd"}));
  // The iteration above has run to its end, and a refused text still leaves the two earlier
  // extensions in place.
  EXPECT_FALSE(it->Extend("x", 1));
  EXPECT_EQ(it->GetDepth(), 2u);
  ASSERT_TRUE(it->Pop());
  // Now the text is "a" again, which three keys start with, but Pop does not begin a new listing.
  EXPECT_TRUE(it->Done());
}

TEST(MarisaTrieTest, NodeWalks) {
  auto trie = BuildTrie({"a", "b", "c", "bcdxyz"});
  ASSERT_NE(trie, nullptr);
  uint32_t root;
  ASSERT_TRUE(trie->GetRootNode(&root));
  std::vector<std::string> labels;
  std::vector<uint32_t> children;
  ASSERT_TRUE(trie->GetChildNodes(root, &labels, &children));
  EXPECT_EQ(labels, (std::vector<std::string>{"a", "b", "c"}));
  // The outputs are replaced and not added to: afterwards `labels` holds the single label below
  // "b" and nothing of the root's three.
  ASSERT_TRUE(trie->GetChildNodes(children[1], &labels, &children));
  ASSERT_EQ(labels, (std::vector<std::string>{"cdxyz"}));
  const uint32_t leaf = children[0];
  std::string key;
  ASSERT_TRUE(trie->GetNodeKey(leaf, &key));
  EXPECT_EQ(key, "bcdxyz");
  ASSERT_TRUE(trie->GetNodeTailKey(leaf, &key));
  EXPECT_EQ(key, "cdxyz");
  uint32_t id, expected;
  ASSERT_TRUE(trie->GetNodeKeyId(leaf, &id));
  ASSERT_TRUE(trie->Lookup("bcdxyz", 6, &expected));
  EXPECT_EQ(id, expected);
  // The root stands for the empty text, which is not a key in this set, so it has no key id
  // although it is a valid node.
  EXPECT_FALSE(trie->GetNodeKeyId(root, &id));
  ASSERT_TRUE(trie->GetNodeKey(root, &key));
  EXPECT_EQ(key, "");
  // A node without children is reported as a failure, and the lists from the call before are
  // emptied, so no old children are left behind.
  EXPECT_FALSE(trie->GetChildNodes(leaf, &labels, &children));
  EXPECT_TRUE(labels.empty());
  EXPECT_TRUE(children.empty());
}

TEST(MarisaTrieTest, LoadedTrieWithoutKeysHasNoRoot) {
  const std::string bytes = testing::EmptyMarisaTrieBytes();
  MarisaTrie trie;
  ASSERT_EQ(trie.Load(ChunkOf(bytes)), bytes.size());
  EXPECT_EQ(trie.GetNumKeys(), 0u);
  EXPECT_FALSE(trie.GetRootNode(nullptr));
  EXPECT_FALSE(trie.Lookup("", 0, nullptr));
  // Once loaded, even a trie without keys hands out an iterator, unlike one that was not loaded at
  // all; it just cannot be extended.
  auto it = trie.NewIterator(TrieInterface::kPrefixMatch);
  EXPECT_FALSE(it->Extend("a", 1));
}

// Every path of a small lattice, its text checked against the key set by brute force.
TEST(MarisaTrieTest, BreadthFirstIterationAgreesWithBruteForce) {
  const std::vector<std::string> keys = {"a",       "ab",      "abc",      "abcdefgh", "b",
                                         "bcdefgh", "bcxyzzy", "cdefghij", "zz"};
  auto trie = BuildTrie(keys);
  ASSERT_NE(trie, nullptr);
  struct Edge {
    uint32_t from, to;
    std::string text;
  };
  // Paths split and meet again, and texts end in the middle of labels. For example "bcx" from
  // level 1 to 3 and "yzzy" from 3 to 4 spell the key "bcxyzzy".
  const std::vector<Edge> edges = {{0, 1, "a"},   {0, 1, "b"},    {1, 2, "b"},     {1, 2, "cd"},
                                   {2, 3, "c"},   {2, 3, "cde"},  {3, 4, "defgh"}, {3, 4, "d"},
                                   {1, 3, "bcx"}, {3, 4, "yzzy"}, {2, 4, "efgh"}};
  // The texts of the paths that end at each level, by start level.
  std::map<uint32_t, std::set<std::string>> paths;
  std::function<void(uint32_t, std::string)> walk = [&](uint32_t level, std::string text) {
    paths[level].insert(text);
    for (const Edge& e : edges) {
      if (e.from == level) walk(e.to, text + e.text);
    }
  };
  // Each level that an edge leaves can begin a path, not only level 0, because the edges below are
  // expanded with `start_at_root` set.
  for (uint32_t start = 0; start < 4; ++start) {
    for (const Edge& e : edges) {
      if (e.from == start) walk(e.to, e.text);
    }
  }
  for (uint32_t type : {TrieInterface::kExactMatch, TrieInterface::kPrefixMatch}) {
    TrieInterface::BFSIteratorOptions options;
    options.type = type;
    auto bfs = trie->NewBFSIterator(options);
    ASSERT_NE(bfs, nullptr);
    for (size_t i = 0; i < edges.size(); ++i) {
      BFSExpandEdge edge;
      edge.source_level = edges[i].from;
      edge.target_level = edges[i].to;
      edge.text = TextSpan(edges[i].text);
      edge.edge_id = static_cast<uint32_t>(i);
      edge.input_count = 1;
      edge.start_at_root = true;
      bfs->Expand(edge);
    }
    for (uint32_t level = 1; level <= 4; ++level) {
      std::multiset<std::string> expected, found;
      for (const std::string& text : paths[level]) {
        for (const std::string& key : keys) {
          const bool match =
              type == TrieInterface::kExactMatch ? key == text : key.starts_with(text);
          // For the text "ab" the exact search expects the key "ab" alone, while the prefix search
          // expects "ab", "abc" and "abcdefgh". The pair is joined into one string so that a key
          // found for the wrong text does not count.
          if (match) expected.insert(text + "|" + key);
        }
      }
      // A path text reached along several lattice paths is reported once per node; count the
      // distinct (path text, key) pairs.
      for (bool more = bfs->MoveToLevel(static_cast<int32_t>(level)); more && !bfs->Done();
           bfs->Next()) {
        std::string key;
        uint32_t id, node;
        ASSERT_TRUE(bfs->GetKey(&key));
        ASSERT_TRUE(bfs->GetId(&id));
        ASSERT_TRUE(bfs->GetCurrentNode(&node));
        std::string stored;
        ASSERT_TRUE(trie->GetKey(id, &stored));
        EXPECT_EQ(stored, key);
        EXPECT_EQ(ValueOf(*trie, id),
                  static_cast<uint32_t>(std::find(keys.begin(), keys.end(), key) - keys.begin()));
        // The path is listed from the current node back to its start, so the edges are read in
        // reverse to spell the text from left to right.
        std::vector<std::pair<uint32_t, uint32_t>> path;
        ASSERT_TRUE(bfs->GetEdgePath(node, &path));
        std::string text;
        for (auto it = path.rbegin(); it != path.rend(); ++it) text += edges[it->second].text;
        EXPECT_TRUE(key.starts_with(text)) << key << " " << text;
        // In a prefix search most keys go on beyond the path; HasValue tells apart the one that
        // ends exactly where the path does.
        EXPECT_EQ(bfs->HasValue(), key == text);
        found.insert(text + "|" + key);
      }
      // Turned into sets because the same pair may come up through several nodes; only which pairs
      // exist is compared, not how often.
      EXPECT_EQ(std::set<std::string>(found.begin(), found.end()),
                std::set<std::string>(expected.begin(), expected.end()))
          << "type " << type << ", level " << level;
    }
    // Takes back the levels beyond 2: level 3 has nothing left to visit, while level 1 still has
    // its nodes.
    bfs->Rollback(2);
    EXPECT_FALSE(bfs->MoveToLevel(3));
    EXPECT_TRUE(bfs->MoveToLevel(1));
  }
}

// A prefix node's keys are kept once a search from it ran to its end, and replayed at its next
// visits; a search cut short by a move is not kept.
TEST(MarisaTrieTest, RepeatedPrefixVisitsFindTheSameKeys) {
  // 417 keys in all: "a" itself, 208 that start with "a" and two letters, and 208 behind the label
  // "zqxw".
  std::vector<std::string> keys = {"a"};
  for (char x = 'a'; x <= 'h'; ++x) {
    for (char y = 'a'; y <= 'z'; ++y) {
      keys.push_back(std::string("a") + x + y);
      // Behind the shared label "zqxw": a path over "zq" stops inside it.
      keys.push_back(std::string("zqxw") + x + y);
    }
  }
  auto trie = BuildTrie(keys);
  ASSERT_NE(trie, nullptr);
  TrieInterface::BFSIteratorOptions options;
  options.type = TrieInterface::kPrefixMatch;
  auto bfs = trie->NewBFSIterator(options);
  ASSERT_NE(bfs, nullptr);
  // Two separate nodes at level 1. Together they cover the whole key set: 209 keys start with "a"
  // and 208 with "zq".
  const std::vector<std::string> texts = {"a", "zq"};
  for (uint32_t i = 0; i < texts.size(); ++i) {
    BFSExpandEdge edge;
    edge.source_level = 0;
    edge.target_level = 1;
    edge.text = TextSpan(texts[i]);
    edge.edge_id = i;
    edge.input_count = 1;
    edge.start_at_root = true;
    bfs->Expand(edge);
  }
  // Each visit's (key, id, whole key) in order; at most `limit` of them.
  auto visit = [&](size_t limit) {
    std::vector<std::string> found;
    for (bool more = bfs->MoveToLevel(1); more && !bfs->Done() && found.size() < limit;
         bfs->Next()) {
      std::string key;
      uint32_t id = 0;
      EXPECT_TRUE(bfs->GetKey(&key));
      EXPECT_TRUE(bfs->GetId(&id));
      std::string stored;
      EXPECT_TRUE(trie->GetKey(id, &stored));
      EXPECT_EQ(stored, key);
      // The mark records whether the key equals its path text, so a replay that returned the right
      // keys but lost this property would still be noticed.
      found.push_back(key + (bfs->HasValue() ? "=" : "+"));
    }
    return found;
  };
  // Stops after 10 of the 209 keys below "a", so the search from that node is broken off when the
  // next visit moves again.
  const std::vector<std::string> first = visit(10);
  // The limit is one more than the number of keys, so a key reported twice would make the list too
  // long instead of being cut away.
  const std::vector<std::string> all = visit(keys.size() + 1);
  ASSERT_EQ(all.size(), keys.size());
  // The broken-off visit must have left no partial list behind: the full visit starts with the
  // same ten keys and then goes on to the rest.
  EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 10), first);
  // "a" is the only key that equals a path text; the count after it shows that no other key
  // carries the mark.
  EXPECT_EQ(std::count(all.begin(), all.end(), "a="), 1);
  EXPECT_EQ(
      std::count_if(all.begin(), all.end(), [](const std::string& s) { return s.ends_with("="); }),
      1);
  // After one complete visit the next ones may be served from kept keys. Two of them are made, as
  // a replay must also leave the kept keys fit for another.
  EXPECT_EQ(visit(keys.size() + 1), all);
  EXPECT_EQ(visit(keys.size() + 1), all);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
