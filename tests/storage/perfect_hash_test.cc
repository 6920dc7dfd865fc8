#include "storage/perfect_hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/hash.h"
#include "tests/storage/image_test_util.h"
#include "tools/storage/bit_vector_writer.h"
#include "tools/storage/perfect_hash_writer.h"

namespace i18n_input::engine {
namespace {

using ::i18n_input::engine::testing::ChunkOf;
using ::i18n_input::engine::testing::U32;
using ::i18n_input::engine::testing::U64;
using namespace std::string_literals;

uint32_t LookUp(const MinimalPerfectHash& hash, const std::string& key) {
  return hash.Lookup(key.data(), key.size());
}

// A sized chunk: u64 size, the bytes, zero padding to 8.
std::string Sized(const std::string& bytes) {
  return U64(bytes.size()) + bytes + std::string((8 - bytes.size() % 8) % 8, '\0');
}

std::vector<bool> Bits(const std::string& pattern) {
  std::vector<bool> bits;
  for (char c : pattern) bits.push_back(c == '1');
  return bits;
}

std::vector<std::string> RandomKeys(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> length(0, 40);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<std::string> keys = {"", "\0"s, "\0\0"s};
  while (keys.size() < count) {
    std::string key(length(random), '\0');
    for (char& c : key) c = static_cast<char>(byte(random) % 4 == 0 ? 0 : byte(random));
    keys.push_back(key);
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  keys.resize(std::min(keys.size(), count));
  return keys;
}

TEST(MinimalPerfectHashTest, NothingLoadedGivesZero) {
  const MinimalPerfectHash hash;
  EXPECT_FALSE(hash.loaded());
  EXPECT_EQ(LookUp(hash, "key"), 0u);
}

// g picks one of the key's two positions and the index is the rank of the used bits below it,
// on an image written bit by bit for a key whose positions are known.
TEST(MinimalPerfectHashTest, ChoosesAPositionAndRanksIt) {
  constexpr uint64_t kSeed = 12345;
  constexpr uint32_t kN = 4;
  // A key whose hash gives i0 = 2 and i1 = 5, as a low half of 6 and a high half of 9 would.
  std::string key;
  for (int i = 0;; ++i) {
    key = "key" + std::to_string(i);
    const uint64_t h = MurmurHash64A(key.data(), static_cast<int>(key.size()), kSeed);
    if ((h & 0xFFFFFFFF) % kN == 2 && (h >> 32) % kN + kN == 5) break;
  }
  const std::vector<bool> used = Bits("10100110");
  const struct {
    const char* g;
    uint32_t index;
  } cases[] = {
      {"00000000", 1},  // bits 2 and 5 agree: position 2, one used bit below it
      {"00100000", 2},  // they differ: position 5, two used bits below it
      {"00000100", 2},
      {"11111111", 1},
  };
  for (const auto& c : cases) {
    const std::string image = WritePerfectHashImage(kSeed, kN, Bits(c.g), used);
    MinimalPerfectHash hash;
    ASSERT_EQ(hash.Load(ChunkOf(image)), image.size());
    EXPECT_EQ(hash.seed(), kSeed);
    EXPECT_EQ(hash.n(), kN);
    EXPECT_EQ(LookUp(hash, key), c.index) << c.g;
  }
}

TEST(MinimalPerfectHashTest, BuiltImagesGiveEveryKeyItsOwnIndex) {
  for (size_t count : {1, 2, 3, 100, 5000}) {
    const std::vector<std::string> keys = RandomKeys(count, static_cast<uint32_t>(count));
    PerfectHashBuild build;
    ASSERT_TRUE(BuildPerfectHash(keys, 1, &build)) << count;
    MinimalPerfectHash hash;
    // Read in place from an odd address, as from a mapped file.
    const MemoryChunk chunk = ChunkOf("x" + build.image);
    ASSERT_EQ(hash.Load(chunk.SubChunk(1, build.image.size())), build.image.size());
    std::vector<bool> taken(keys.size(), false);
    for (size_t i = 0; i < keys.size(); ++i) {
      const uint32_t index = LookUp(hash, keys[i]);
      ASSERT_EQ(index, build.indices[i]) << count << " " << i;
      ASSERT_LT(index, keys.size());
      ASSERT_FALSE(taken[index]);
      taken[index] = true;
    }
    // A key outside the set still lands in the range.
    EXPECT_LT(LookUp(hash, "not a key of the set, longer than any of them"), keys.size());
  }
  PerfectHashBuild build;
  EXPECT_FALSE(BuildPerfectHash({"a", "b", "a"}, 1, &build));
}

TEST(MinimalPerfectHashTest, BadImagesAreRefusedAndKeepTheOldHash) {
  const std::vector<std::string> keys = RandomKeys(50, 3);
  PerfectHashBuild build;
  ASSERT_TRUE(BuildPerfectHash(keys, 1, &build));
  const std::vector<bool> four = Bits("1010"), eight = Bits("10100110");
  const std::string good = WritePerfectHashImage(7, 4, eight, eight);
  const struct {
    const char* name;
    std::string image;
  } cases[] = {
      {"empty", ""},
      {"seed only", U64(7)},
      {"no bit vectors", U64(7) + U32(4) + U32(0)},
      {"n of 0", WritePerfectHashImage(7, 0, eight, eight)},
      {"g shorter than 2n", WritePerfectHashImage(7, 4, four, eight)},
      {"used shorter than 2n", WritePerfectHashImage(7, 4, eight, four)},
      {"cut inside the first bit vector", good.substr(0, 40)},
      {"cut inside the second bit vector", good.substr(0, good.size() - 8)},
      {"used without rank", U64(7) + U32(4) + U32(0) + Sized(hmm::WriteBitVector(eight, 0, 32)) +
                                Sized(hmm::WriteBitVector(eight, 0, 32))},
      {"sized chunk not a bit vector", U64(7) + U32(4) + U32(0) + U64(8) + "garbage!" + U64(0)},
  };
  for (const auto& c : cases) {
    MinimalPerfectHash hash;
    ASSERT_EQ(hash.Load(ChunkOf(build.image)), build.image.size());
    EXPECT_EQ(hash.Load(ChunkOf(c.image)), 0u) << c.name;
    for (size_t i = 0; i < keys.size(); ++i) ASSERT_EQ(LookUp(hash, keys[i]), build.indices[i]);
  }
}

}  // namespace
}  // namespace i18n_input::engine
