#include "base/hash.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <unordered_map>

namespace i18n_input::engine {
namespace {

// Bytes of every value, so that a hash that reads a byte as signed shows it.
std::string Text(size_t length) {
  std::string text(length, '\0');
  for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>((i * 131 + 7) & 0xff);
  return text;
}

TEST(HashTest, HashString32MatchesItsDefinition) {
  EXPECT_EQ(HashString32("", 0, kStringHashSeed), kStringHashSeed);
  EXPECT_EQ(HashString32("abc", 3, kStringHashSeed), 0x0d1f658bu);
  // 0x80ff is one unit; the odd last byte 0x01 is a unit with a zero high byte.
  EXPECT_EQ(HashString32("\xff\x80\x01", 3, 7), 0x36281861u);
  EXPECT_EQ(hash<std::string>()(std::string("abc")), 0x0d1f658bu);

  std::unordered_map<std::string, int, hash<std::string>, std::equal_to<>> map{{"key", 1}};
  EXPECT_EQ(map.find(std::string_view("key"))->second, 1);
}

TEST(HashTest, Fingerprint64MatchesItsDefinitionInEveryLengthClass) {
  // Values worked out separately from the definition of each length class.
  const std::pair<size_t, uint64_t> cases[] = {
      {0, 0x9ae16a3b2f90404f},  {1, 0x57821efdee1b7472},  {2, 0xb09f4e41bd9664dd},
      {3, 0xbeedf37b20babe01},  {4, 0x78e5c39592d63067},  {7, 0x04dd505220c44e7e},
      {8, 0xc19f34cbc54f4865},  {15, 0x390ab3fd476b7830}, {16, 0x08b48f7ec30e084e},
      {17, 0xe8255d05f537d5f5}, {32, 0xeff8e4a51615d6df}, {33, 0x8b513ff822953899},
      {64, 0x4b82f44bd08ae2ed}, {65, 0x90863e13b7c6ee93}, {96, 0xee49360b79ec7fcd},
  };
  for (auto [length, expected] : cases) {
    const std::string text = Text(length);
    EXPECT_EQ(Fingerprint64(text.data(), length), expected) << length;
  }
}

TEST(HashTest, Fingerprint64ReadsEveryByteAndNoMore) {
  std::set<uint64_t> seen;
  for (size_t length = 0; length <= 300; ++length) {
    // An exact-size heap block, so that a read past the end is caught by the sanitizers.
    auto bytes = std::make_unique<char[]>(length + 1);
    const std::string text = Text(length);
    std::copy(text.begin(), text.end(), bytes.get());
    const uint64_t base = Fingerprint64(bytes.get(), length);
    EXPECT_TRUE(seen.insert(base).second) << length;
    for (size_t i = 0; i < length; ++i) {
      bytes[i] ^= 0x10;
      EXPECT_NE(Fingerprint64(bytes.get(), length), base) << length << " byte " << i;
      bytes[i] ^= 0x10;
    }
  }
}

TEST(HashTest, MurmurHash64AMatchesThePublishedAlgorithm) {
  // Lengths 8 and 16 end without a tail step; 5 and 23 have one.
  const struct {
    int length;
    uint64_t seed;
    uint64_t expected;
  } cases[] = {
      {0, 0, 0},
      {5, 1, 0xddb505e30687d74a},
      {8, 0x1234, 0xc6abe3591b6eef50},
      {16, 7, 0xfb84cb6d1d023117},
      {23, 0xdeadbeef, 0xc98adc904c0a66a3},
  };
  for (const auto& c : cases) {
    const std::string text = Text(c.length);
    EXPECT_EQ(MurmurHash64A(text.data(), c.length, c.seed), c.expected) << c.length;
  }
}

}  // namespace
}  // namespace i18n_input::engine
