#include "trie/da/da_trie.h"

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/callback.h"
#include "base/crc.h"
#include "base/log_sink.h"
#include "gtest/gtest.h"
#include "storage/persister.h"
#include "tests/trie/trie_test_helpers.h"
#include "trie/da/da_trie_builder.h"
#include "trie/da/da_units.h"
#include "trie/trie_factory.h"

namespace i18n_input::engine::hmm {
namespace {

using testing::ChunkOf;
using testing::SavedBytes;
using testing::WordChunk;
using testing::WordOf;

constexpr uint64_t kFreshImageSize = 552 + 8 * 256;

std::unique_ptr<DATrie> NewTrie(const std::string& alphabet = "abcdefghijklmnopqrstuvwxyz",
                                uint8_t wildcard = '?') {
  auto trie = std::make_unique<DATrie>();
  EXPECT_TRUE(trie->Initialize(reinterpret_cast<const uint8_t*>(alphabet.data()), alphabet.size(),
                               wildcard));
  return trie;
}

// The keys in the order that a prefix iterator over `prefix` visits them.
std::vector<std::string> PrefixWalk(const TrieInterface& trie, const std::string& prefix) {
  std::vector<std::string> keys;
  auto it = trie.NewIterator(TrieInterface::kPrefixMatch);
  if (!it->Extend(prefix.data(), prefix.size())) return keys;
  for (; !it->Done(); it->Next()) {
    std::string key;
    EXPECT_TRUE(it->GetKey(&key));
    keys.push_back(key);
  }
  return keys;
}

// Image bytes: unit i's base and check, and the checksum made to agree again.
void SetUnit(std::string* image, uint32_t i, int32_t base, int32_t check) {
  std::memcpy(image->data() + da::kUnitsOffset + 8 * i, &base, 4);
  std::memcpy(image->data() + da::kUnitsOffset + 8 * i + 4, &check, 4);
}

void Reseal(std::string* image) {
  const CRC* crc = CRC::Default(64, 0);
  uint64_t lo = 0;
  uint64_t hi = 0;
  crc->Empty(&lo, &hi);
  crc->Extend(&lo, &hi, image->data() + da::kHeaderOffset, image->size() - da::kHeaderOffset);
  std::memcpy(image->data() + da::kMagicSize, &lo, 8);
}

// Follows moved key ends in a table of ids, as the owners of side tables do.
// The units of an image that are free.
uint32_t FreeUnits(const std::string& image) {
  uint32_t count = 0;
  for (uint64_t at = da::kUnitsOffset + 8 + 4; at < image.size(); at += 8) {
    count += LoadUnaligned<int32_t>(image.data() + at) <= 0;
  }
  return count;
}

class MoveRecorder {
 public:
  explicit MoveRecorder(std::map<uint32_t, std::string>* keys_by_id)
      : keys_by_id_(keys_by_id), callback_(NewPermanentCallback(this, &MoveRecorder::OnMoved)) {}

  Callback2<unsigned, unsigned>* callback() { return callback_.get(); }
  int moves() const { return moves_; }

 private:
  void OnMoved(unsigned old_id, unsigned new_id) {
    ++moves_;
    auto node = keys_by_id_->extract(old_id);
    ASSERT_FALSE(node.empty()) << "moved an id that no key holds: " << old_id;
    node.key() = new_id;
    ASSERT_TRUE(keys_by_id_->insert(std::move(node)).inserted) << "moved onto a held id";
  }

  std::map<uint32_t, std::string>* keys_by_id_;
  std::unique_ptr<Callback2<unsigned, unsigned>> callback_;
  int moves_ = 0;
};

TEST(DATrieTest, FreshTrieSavesAndLoadsEmpty) {
  auto trie = NewTrie();
  const std::string image = SavedBytes(*trie);
  ASSERT_EQ(image.size(), kFreshImageSize);
  EXPECT_EQ(image.substr(0, 8), std::string("DA-TRIE\0", 8));
  EXPECT_EQ(trie->GetSerializedSize(), kFreshImageSize);

  DATrie loaded;
  EXPECT_EQ(loaded.Load(ChunkOf(image)), kFreshImageSize);
  EXPECT_EQ(loaded.GetNumKeys(), 0u);
  EXPECT_TRUE(SavedBytes(loaded) == image);
}

TEST(DATrieTest, UnloadedTrieAnswersNothing) {
  DATrie trie;
  uint32_t id = 7;
  std::string key;
  EXPECT_FALSE(trie.Lookup("a", 1, &id));
  EXPECT_FALSE(trie.GetKey(2, &key));
  EXPECT_EQ(trie.GetSerializedSize(), 0u);
  EXPECT_EQ(trie.GetNumKeys(), 0u);
  EXPECT_EQ(trie.NewIterator(0), nullptr);
  EXPECT_EQ(trie.NewEditor(), nullptr);
  EXPECT_FALSE(trie.Insert("a", 1, 1, nullptr, nullptr));
  EXPECT_FALSE(trie.Save(nullptr));
}

TEST(DATrieTest, DamagedImagesAreRefusedAndKeepTheOldContent) {
  auto built = testing::BuildTrie("DATrie", {{"ab", 1}, {"abc", 2}, {"b", 3}});
  ASSERT_NE(built, nullptr);
  const std::string good = SavedBytes(*built);

  struct Case {
    const char* name;
    std::string image;
    const char* line;  // The one line expected, or null for a silent refusal.
  };
  std::vector<Case> cases;
  cases.push_back({"last byte missing", good.substr(0, good.size() - 1), nullptr});
  cases.push_back({"no header", good.substr(0, 551), nullptr});
  {
    std::string image = good;
    image[da::kHeaderOffset + 100] ^= 1;
    cases.push_back({"header byte changed", image, nullptr});
  }
  {
    std::string image = good;
    image[3] = 'x';
    Reseal(&image);
    cases.push_back({"magic", image, nullptr});
  }
  {
    std::string image = good;
    const uint32_t n = 255;
    std::memcpy(image.data() + da::kHeaderOffset + da::kNumUnitsField, &n, 4);
    Reseal(&image);
    cases.push_back({"too few units", image, nullptr});
  }
  {
    // A used unit whose check chain runs 66 steps: units 2 to 67 hang below each other.
    auto trie = NewTrie();
    std::string image = SavedBytes(*trie);
    for (uint32_t i = 2; i <= 68; ++i) SetUnit(&image, i, 1, static_cast<int32_t>(i - 1));
    Reseal(&image);
    cases.push_back({"long chain", image, "2 loop back failed."});
  }
  {
    auto trie = NewTrie();
    std::string image = SavedBytes(*trie);
    SetUnit(&image, 5, 3, -1);
    Reseal(&image);
    cases.push_back({"negative check", image, "cur -1 cross boundary."});
  }
  {
    // The root hangs below a unit of its own subtree: walks from it would never end.
    auto trie = NewTrie("ab");
    ASSERT_TRUE(trie->Insert("a", 1, 9, nullptr, nullptr));
    std::string image = SavedBytes(*trie);
    uint32_t a;
    ASSERT_TRUE(trie->Lookup("a", 1, &a));
    const uint32_t node_a =
        static_cast<uint32_t>(LoadUnaligned<int32_t>(image.data() + da::kUnitsOffset + 8 * a + 4));
    SetUnit(&image, 1, 1, static_cast<int32_t>(node_a));
    Reseal(&image);
    cases.push_back({"root check", image, nullptr});
  }
  {
    // Byte 'c' claims code 1, which the code table gives to 'a'.
    auto trie = NewTrie("ab");
    std::string image = SavedBytes(*trie);
    image[da::kHeaderOffset + da::kByteToCodeTable + 'c'] = 1;
    Reseal(&image);
    cases.push_back({"code tables disagree", image, nullptr});
  }
  {
    // Unit 3 drops out of the free list but stays free: later edits would use it twice.
    auto trie = NewTrie();
    std::string image = SavedBytes(*trie);
    SetUnit(&image, 2, 0, -4);
    SetUnit(&image, 4, -2, -5);
    Reseal(&image);
    cases.push_back({"free unit left out of the list", image, nullptr});
  }
  {
    // The list steps back from 5 to 3: out of order.
    auto trie = NewTrie();
    std::string image = SavedBytes(*trie);
    SetUnit(&image, 0, -3, -2);
    SetUnit(&image, 2, 0, -5);
    SetUnit(&image, 5, -2, -3);
    SetUnit(&image, 3, -5, 0);
    for (uint32_t i = 4; i < 256; ++i) {
      if (i != 5) SetUnit(&image, i, 1, 1);
    }
    Reseal(&image);
    cases.push_back({"free list out of order", image, nullptr});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DATrie trie;
    ASSERT_EQ(trie.Load(ChunkOf(good)), good.size());
    ScopedLogCapture log;
    EXPECT_EQ(trie.Load(ChunkOf(c.image)), 0u);
    if (c.line == nullptr) {
      EXPECT_TRUE(log.messages().empty());
    } else {
      EXPECT_EQ(log.messages(), std::vector<std::string>{c.line});
    }
    uint32_t id;
    EXPECT_TRUE(trie.Lookup("abc", 3, &id));
    EXPECT_TRUE(SavedBytes(trie) == good);
  }
}

TEST(DATrieTest, PrefixIteratorVisitsAKeyBeforeItsExtensions) {
  auto trie = testing::BuildTrie("DATrie", {{"k", 1}, {"kl", 2}, {"l", 3}});
  ASSERT_NE(trie, nullptr);

  auto prefix = trie->NewIterator(TrieInterface::kPrefixMatch);
  EXPECT_TRUE(prefix->Done());
  EXPECT_FALSE(prefix->Pop());
  ASSERT_TRUE(prefix->Extend("k", 1));
  std::string key;
  ASSERT_TRUE(prefix->GetKey(&key));
  EXPECT_EQ(key, "k");
  MemoryChunk value;
  ASSERT_TRUE(prefix->GetValue(&value));
  EXPECT_EQ(WordOf(value), 1u);
  prefix->Next();
  ASSERT_TRUE(prefix->GetKey(&key));
  EXPECT_EQ(key, "kl");
  prefix->Next();
  EXPECT_TRUE(prefix->Done());
  prefix->Reset();
  EXPECT_TRUE(prefix->Done());
  EXPECT_EQ(prefix->GetDepth(), 0u);

  auto exact = trie->NewIteratorWithOptions({TrieInterface::kExactMatch, "", {}});
  ASSERT_TRUE(exact->Extend("k", 1));
  ASSERT_TRUE(exact->GetKey(&key));
  EXPECT_EQ(key, "k");
  exact->Next();
  EXPECT_TRUE(exact->Done());
  // "kx" has no path: the iterator keeps its key and depth.
  EXPECT_FALSE(exact->Extend("x", 1));
  EXPECT_EQ(exact->GetDepth(), 1u);
  ASSERT_TRUE(exact->Pop());
  EXPECT_TRUE(exact->Done());

  EXPECT_EQ(trie->NewIteratorWithOptions({TrieInterface::kWildcardSearch, "*", {"a"}}), nullptr);
  EXPECT_EQ(trie->NewIterator(3), nullptr);
  uint32_t root;
  EXPECT_FALSE(trie->GetRootNode(&root));
}

TEST(DATrieTest, KeyAndSearchKeyValidity) {
  auto trie = NewTrie("ab", '?');
  EXPECT_TRUE(trie->IsValidKey(std::string(63, 'a').data(), 63));
  EXPECT_FALSE(trie->IsValidKey(std::string(64, 'a').data(), 64));
  EXPECT_FALSE(trie->IsValidKey("a?", 2));
  EXPECT_TRUE(trie->IsValidSearchKey("a?", 2));
  EXPECT_FALSE(trie->IsValidSearchKey("ac", 2));
  EXPECT_TRUE(trie->IsValidSearchKey(std::string(100, 'b').data(), 100));
  EXPECT_FALSE(trie->Insert("", 0, 1, nullptr, nullptr));
  EXPECT_FALSE(trie->Insert("c", 1, 1, nullptr, nullptr));

  // A wildcard byte given in the alphabet is dropped from it.
  auto with_wildcard = NewTrie("ab?", '?');
  EXPECT_FALSE(with_wildcard->IsValidKey("?", 1));
  EXPECT_TRUE(with_wildcard->IsValidSearchKey("?", 1));
}

TEST(DATrieTest, ValuesOnlyForKeyEnds) {
  auto trie = NewTrie();
  uint32_t id = 0;
  ASSERT_TRUE(trie->Insert("ab", 2, 0xdeadbeef, &id, nullptr));
  const uint32_t n = da::kMinUnits;
  MemoryChunk value;
  for (uint32_t bad : {0u, 1u, n}) EXPECT_FALSE(trie->GetValue(bad, 0, &value)) << bad;
  ASSERT_TRUE(trie->GetValue(id, 5, &value));
  EXPECT_EQ(value.size(), 4u);
  EXPECT_EQ(WordOf(value), 0xdeadbeefu);
  EXPECT_TRUE(trie->GetValue(id, 0, nullptr));

  auto editor = trie->NewEditor();
  EXPECT_TRUE(editor->Update("ab", 2, WordChunk(5)));
  EXPECT_FALSE(editor->Update("a", 1, WordChunk(5)));
  EXPECT_FALSE(editor->Update("ab", 2, ChunkOf("xy")));
  ASSERT_TRUE(trie->GetValue(id, 0, &value));
  EXPECT_EQ(WordOf(value), 5u);
}

TEST(DATrieTest, KeysWithZeroBytesAreNeverFound) {
  auto trie = NewTrie();
  ASSERT_TRUE(trie->Insert("a", 1, 1, nullptr, nullptr));
  auto editor = trie->NewEditor();
  // The root's label-0 position is the root itself: none of these may reach or free it.
  for (const std::string& key :
       {std::string("\0", 1), std::string("\0\0", 2), std::string("a\0", 2)}) {
    EXPECT_FALSE(editor->Remove(key.data(), key.size()));
    EXPECT_FALSE(trie->Lookup(key.data(), key.size(), nullptr));
  }
  EXPECT_TRUE(PrefixWalk(*trie, std::string("\0", 1)).empty());
  EXPECT_EQ(PrefixWalk(*trie, ""), std::vector<std::string>{"a"});
  EXPECT_TRUE(trie->Insert("b", 1, 2, nullptr, nullptr));
  EXPECT_EQ(trie->GetNumKeys(), 2u);
}

TEST(DATrieTest, RemovingFreesTheBranchUpToTheSharedNode) {
  auto trie = NewTrie();
  for (const char* key : {"ab", "ac"}) ASSERT_TRUE(trie->Insert(key, 2, 1, nullptr, nullptr));
  const std::string before = SavedBytes(*trie);
  // A branch of its own, then gone again: every unit it took is back in the free list.
  ASSERT_TRUE(trie->Insert("xyz", 3, 2, nullptr, nullptr));
  ASSERT_TRUE(trie->Remove("xyz", 3));
  EXPECT_TRUE(SavedBytes(*trie) == before);
  EXPECT_FALSE(trie->Remove("xyz", 3));

  // A key that is a prefix of others loses only its key end.
  ASSERT_TRUE(trie->Insert("a", 1, 3, nullptr, nullptr));
  const uint32_t free_before = FreeUnits(SavedBytes(*trie));
  ASSERT_TRUE(trie->Remove("a", 1));
  EXPECT_EQ(FreeUnits(SavedBytes(*trie)), free_before + 1);
  EXPECT_EQ(trie->GetNumKeys(), 2u);
  EXPECT_EQ(PrefixWalk(*trie, "a"), (std::vector<std::string>{"ab", "ac"}));
}

TEST(DATrieTest, ArrayGrowsPast256Units) {
  auto trie = NewTrie();
  std::map<std::string, uint32_t> keys;
  for (char a = 'a'; a <= 'z'; ++a) {
    for (char b = 'a'; b <= 'j'; ++b) keys[std::string{a, b}] = static_cast<uint32_t>(keys.size());
  }
  for (const auto& [key, value] : keys) {
    ASSERT_TRUE(trie->Insert(key.data(), key.size(), value, nullptr, nullptr)) << key;
  }
  const std::string image = SavedBytes(*trie);
  const uint32_t n = LoadUnaligned<uint32_t>(image.data() + da::kHeaderOffset + da::kNumUnitsField);
  EXPECT_GE(n, 512u);
  EXPECT_EQ(image.size(), 552 + 8 * uint64_t{n});
  EXPECT_EQ(trie->GetNumKeys(), keys.size());
}

// The last free unit has check 0, and a base search never gives it to a label, wherever it lies.
// In this image the last free unit is inside the array and it and the unit before are the only
// free neighbours, so a node whose child needs them moves past the end instead.
TEST(DATrieTest, BaseSearchNeverGivesTheLastFreeUnitToALabel) {
  std::string every_byte;
  for (int byte = 1; byte < 256; ++byte) every_byte.push_back(static_cast<char>(byte));
  std::string image = SavedBytes(*NewTrie(every_byte, 0));
  constexpr uint32_t kUnits = 512;
  image.resize(da::kUnitsOffset + 8 * kUnits);
  std::memcpy(image.data() + da::kHeaderOffset + da::kNumUnitsField, &kUnits, 4);
  // Node 2 (the root's label 1, base 150) has one child, 152; the root's label 150 takes 151.
  // Node 4 (the root's label 3, base 4) and its child 100 (base 259) hold leaves on every even
  // unit up to 96, on 97 and on every unit from 101 on. Free: the odd units to 95, 98 and 99.
  std::vector<uint32_t> free_units;
  for (uint32_t u = 3; u <= 95; u += 2) free_units.push_back(u);
  free_units.push_back(98);
  free_units.push_back(99);
  SetUnit(&image, da::kRoot, 1, 1);
  SetUnit(&image, 2, 150, 1);
  SetUnit(&image, 151, 1, 1);
  SetUnit(&image, 152, 1, 2);
  SetUnit(&image, 4, 4, 1);
  for (uint32_t u = 6; u <= 96; u += 2) SetUnit(&image, u, 1, 4);
  SetUnit(&image, 97, 1, 4);
  SetUnit(&image, 100, 259, 4);
  for (uint32_t u = 101; u < 260; ++u) {
    if (u != 151 && u != 152) SetUnit(&image, u, 1, 4);
  }
  for (uint32_t u = 260; u < kUnits; ++u) SetUnit(&image, u, 1, 100);
  for (size_t i = 0; i < free_units.size(); ++i) {
    const int32_t previous = i == 0 ? 0 : static_cast<int32_t>(free_units[i - 1]);
    const int32_t next = i + 1 == free_units.size() ? 0 : static_cast<int32_t>(free_units[i + 1]);
    SetUnit(&image, free_units[i], -previous, -next);
  }
  SetUnit(&image, da::kFreeListHead, -99, -3);
  Reseal(&image);
  DATrie trie;
  ASSERT_EQ(trie.Load(ChunkOf(image)), image.size());

  // Label 1 of node 2 lands on the root's child, so node 2's child (label 2) moves with it: to
  // the first base b at which b + 1 is free and b + 2 has a negative check. Not 97, where
  // b + 2 is the last free unit, but 511, past the end, after the array has grown twice.
  uint32_t id = 0;
  ASSERT_TRUE(trie.Insert("\x01\x01", 2, 7, &id, nullptr));
  const std::string saved = SavedBytes(trie);
  ASSERT_EQ(saved.size(), da::kUnitsOffset + 8 * 1024);
  auto base = [&saved](uint32_t u) {
    return LoadUnaligned<int32_t>(saved.data() + da::kUnitsOffset + 8 * u);
  };
  auto check = [&saved](uint32_t u) {
    return LoadUnaligned<int32_t>(saved.data() + da::kUnitsOffset + 8 * u + 4);
  };
  EXPECT_EQ(base(2), 511);
  EXPECT_EQ(check(512), 2);
  EXPECT_EQ(check(513), 2);
  EXPECT_LT(check(152), 0);
  EXPECT_EQ(id, 3u);
  uint32_t found = 0;
  EXPECT_TRUE(trie.Lookup("\x01\x01", 2, &found));
  EXPECT_EQ(found, id);
}

// Random inserts, updates and removes against a std::map, with the ids followed through the
// move callback, and the trie saved and loaded again along the way.
TEST(DATrieTest, AgreesWithAMapUnderRandomEdits) {
  std::mt19937 random(20240611);
  const std::string alphabet = "abcdefgh";
  auto trie = NewTrie(alphabet);
  std::map<std::string, uint32_t> model;
  std::map<uint32_t, std::string> keys_by_id;
  MoveRecorder moves(&keys_by_id);
  std::vector<MemoryChunk> images;  // Loaded images stay alive while the trie views them.

  auto random_key = [&] {
    std::string key(1 + random() % 6, 'a');
    for (char& c : key) c = alphabet[random() % alphabet.size()];
    return key;
  };
  auto verify = [&] {
    ASSERT_EQ(trie->GetNumKeys(), model.size());
    ASSERT_EQ(keys_by_id.size(), model.size());
    for (const auto& [id, key] : keys_by_id) {
      std::string stored;
      ASSERT_TRUE(trie->GetKey(id, &stored)) << id;
      ASSERT_EQ(stored, key);
      MemoryChunk value;
      ASSERT_TRUE(trie->GetValue(id, 0, &value));
      ASSERT_EQ(WordOf(value), model[key]);
    }
    std::vector<std::string> expected;
    for (const auto& entry : model) expected.push_back(entry.first);
    ASSERT_EQ(PrefixWalk(*trie, ""), expected);
    std::vector<std::string> with_ab;
    for (auto it = model.lower_bound("ab"); it != model.lower_bound("ac"); ++it) {
      with_ab.push_back(it->first);
    }
    ASSERT_EQ(PrefixWalk(*trie, "ab"), with_ab);
  };

  auto editor = trie->NewEditor();
  for (int step = 0; step < 6000; ++step) {
    const std::string key = random_key();
    const int op = static_cast<int>(random() % 10);
    if (op < 6) {
      const uint32_t value = static_cast<uint32_t>(random());
      uint32_t id = 0;
      ASSERT_TRUE(editor->Insert(key.data(), key.size(), WordChunk(value), &id, moves.callback()));
      if (model.count(key) == 0) {
        ASSERT_TRUE(keys_by_id.emplace(id, key).second) << "id " << id << " given twice";
      }
      ASSERT_EQ(keys_by_id[id], key);
      model[key] = value;
    } else if (op < 9) {
      const bool present = model.erase(key) > 0;
      uint32_t id = 0;
      if (present) {
        ASSERT_TRUE(trie->Lookup(key.data(), key.size(), &id));
      }
      ASSERT_EQ(editor->Remove(key.data(), key.size()), present) << key;
      if (present) keys_by_id.erase(id);
    } else {
      const auto it = model.find(key);
      ASSERT_EQ(editor->Update(key.data(), key.size(), WordChunk(7)), it != model.end());
      if (it != model.end()) it->second = 7;
    }
    for (const auto& [id, stored_key] : keys_by_id) {
      if (stored_key != key) continue;
      uint32_t found;
      ASSERT_TRUE(trie->Lookup(key.data(), key.size(), &found));
      ASSERT_EQ(found, id);
    }
    if (step % 500 == 499) {
      ASSERT_NO_FATAL_FAILURE(verify());
      images.push_back(ChunkOf(SavedBytes(*trie)));
      editor.reset();
      auto reloaded = std::make_unique<DATrie>();
      ASSERT_EQ(reloaded->Load(images.back()), images.back().size());
      trie = std::move(reloaded);
      editor = trie->NewEditor();
      ASSERT_NO_FATAL_FAILURE(verify());
    }
  }
  EXPECT_GT(moves.moves(), 0);
}

TEST(DATrieBuilderTest, BuildsSortedEntriesAndWritesTheirIds) {
  auto trie = testing::BuildTrie("DATrie", {{"a", 1}, {"ab", 2}, {"b", 3}});
  ASSERT_NE(trie, nullptr);
  EXPECT_EQ(trie->GetTypeName(), "DATrie");
  EXPECT_EQ(trie->GetNumKeys(), 3u);

  DATrieBuilder builder;
  TrieBuilderInterface::Options options;
  options.alphabet = {'a', 'b'};
  std::vector<TrieBuilderInterface::Entry> entries(2);
  entries[0].key = TextSpan("a");
  entries[0].values.push_back(WordChunk(4));
  entries[1].key = TextSpan("ba");
  entries[1].values.push_back(WordChunk(5));
  auto built = builder.Build(options, &entries);
  ASSERT_NE(built, nullptr);
  for (const auto& entry : entries) {
    uint32_t id;
    ASSERT_TRUE(built->Lookup(entry.key.data(), entry.key.size(), &id));
    EXPECT_EQ(entry.key_id, id);
  }

  std::vector<TrieBuilderInterface::Entry> none;
  auto empty = builder.Build(options, &none);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetSerializedSize(), kFreshImageSize);
  EXPECT_EQ(builder.Build(options, nullptr), nullptr);
}

TEST(DATrieBuilderTest, ReportsEveryFaultyEntry) {
  DATrieBuilder builder;
  TrieBuilderInterface::Options options;
  options.alphabet = {'a', 'b'};
  auto entry = [](const char* key, std::vector<MemoryChunk> values) {
    TrieBuilderInterface::Entry e;
    e.key = TextSpan(key);
    e.values = std::move(values);
    return e;
  };

  struct Case {
    const char* name;
    std::vector<TrieBuilderInterface::Entry> entries;
    uint32_t key_order;
    bool builds;
    std::vector<std::string> lines;
  };
  std::vector<Case> cases;
  cases.push_back({"duplicate keeps the later value",
                   {entry("a", {WordChunk(1)}), entry("a", {WordChunk(2)})},
                   0,
                   true,
                   {"Duplicated entry: a, 1"}});
  cases.push_back({"two values",
                   {entry("a", {WordChunk(1), WordChunk(2)})},
                   0,
                   false,
                   {"Each key should contains only 1 value."}});
  cases.push_back({"weight order",
                   {entry("a", {WordChunk(1)})},
                   1,
                   false,
                   {"Da trie only supports output keys in alphabet order."}});
  // A key outside the alphabet can't be stored, and a trie without it is no result.
  cases.push_back({"key missing",
                   {entry("a", {WordChunk(1)}), entry("c", {WordChunk(3)})},
                   0,
                   false,
                   {"Failed to insert key: c", "Failed to insert entry: c, 3"}});

  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    options.key_order = c.key_order;
    ScopedLogCapture log;
    auto trie = builder.Build(options, &c.entries);
    EXPECT_EQ(trie != nullptr, c.builds);
    EXPECT_EQ(log.messages(), c.lines);
    if (trie != nullptr) {
      MemoryChunk value;
      ASSERT_TRUE(trie->GetValue(c.entries[0].key_id, 0, &value));
      EXPECT_EQ(WordOf(value), 2u);
      EXPECT_EQ(trie->GetNumKeys(), 1u);
    }
  }
}

}  // namespace
}  // namespace i18n_input::engine::hmm
