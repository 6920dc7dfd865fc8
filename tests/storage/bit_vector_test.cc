/*
 * Checks the bit vector's reader and its writer against each other, against bytes written by hand
 * and against the vectors inside a marisa trie image. Most tests write random bits to a byte
 * string, map it and compare the answers with a plain walk over the same bits. Map returns the
 * number of bytes it took, or 0 when it refuses them, and the tests rely on both. The remaining
 * ones damage the layout or the indexes, or leave the indexes out, to fix what the reader answers
 * then.
 */
#include "storage/bit_vector.h"

#include <gtest/gtest.h>
#include <marisa.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tools/storage/bit_vector_writer.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr unsigned kAllIndexes = kBitVectorSelect0 | kBitVectorSelect1;

// The seed is fixed, so a failure comes back on the next run with the same standard library.
// Densities 0 and 1 give vectors of one value only.
std::vector<bool> RandomBits(uint64_t n, double density, uint32_t seed) {
  std::mt19937 random(seed);
  std::bernoulli_distribution bit(density);
  std::vector<bool> bits(n);
  for (uint64_t i = 0; i < n; ++i) bits[i] = bit(random);
  return bits;
}

// Every answer of the vector against a plain walk over the bits.
void ExpectAgreesWithBits(const BitVector& v, const std::vector<bool>& bits) {
  ASSERT_EQ(v.size(), bits.size());
  uint64_t ones = 0, zeros = 0;
  // Rank counts the bits before i, so the walk goes one step past the last bit, where it gives the
  // totals. For the bits 1,0,1 Rank1 is 0, 1, 1, 2.
  for (uint64_t i = 0; i <= bits.size(); ++i) {
    ASSERT_EQ(v.Rank1(i), ones) << i;
    ASSERT_EQ(v.Rank0(i), zeros) << i;
    if (i == bits.size()) break;
    ASSERT_EQ(v.Get(i), bits[i]) << i;
    if (bits[i]) {
      // Select counts from zero: the count of ones seen so far is the number of the one at i.
      // gtest evaluates the argument once, so the increment may stand inside the macro.
      ASSERT_EQ(v.Select1(ones++), i);
    } else {
      ASSERT_EQ(v.Select0(zeros++), i);
    }
  }
  EXPECT_EQ(v.num_ones(), ones);
  uint64_t run = 0;
  // Walking backwards lets each run build on the one after it: 1,1,0,1 gives 2,1,0,1. The test
  // before the decrement ends the unsigned loop at 0 and skips an empty vector.
  for (uint64_t i = bits.size(); i-- > 0;) {
    run = bits[i] ? run + 1 : 0;
    ASSERT_EQ(v.RunOfOnes(i), run) << i;
  }
  EXPECT_EQ(v.RunOfOnes(bits.size()), 0u);
  EXPECT_EQ(v.Select1(ones), BitVector::kNotFound);
  EXPECT_EQ(v.Select0(zeros), BitVector::kNotFound);
  EXPECT_FALSE(v.Get(bits.size()));
}

TEST(BitVectorTest, AgreesWithItsBitsAcrossSizesDensitiesAndWordSizes) {
  const struct {
    uint64_t size;
    double density;
  } cases[] = {{0, 0.5},   {1, 1.0},    {63, 0.5},   {64, 1.0},     {511, 0.3},    {512, 0.0},
               {513, 1.0}, {1024, 0.5}, {5000, 0.9}, {70000, 0.02}, {70000, 0.98}, {200000, 0.5}};
  for (const auto& c : cases) {
    const std::vector<bool> bits = RandomBits(c.size, c.density, static_cast<uint32_t>(c.size));
    for (unsigned word_bits : {32u, 64u}) {
      SCOPED_TRACE(testing::Message()
                   << c.size << " bits, density " << c.density << ", words of " << word_bits);
      const std::string bytes = WriteBitVector(bits, kAllIndexes, word_bits);
      BitVector v;
      ASSERT_EQ(v.Map(bytes.data(), bytes.size()), bytes.size());
      ExpectAgreesWithBits(v, bits);
    }
  }
}

TEST(BitVectorTest, ReadsBytesWrittenByHand) {
  // Bits 1,0,1,1,1,0,1,0,1,0,1,1,0,1,0,0,0,0,0,0 with all three indexes.
  const unsigned char bytes[] = {
      8,  0, 0, 0, 0,    0,    0,    0,    0x5d, 0x2d, 0,    0,    0,  0, 0, 0,  // words
      20, 0, 0, 0, 9,    0,    0,    0,                                          // bits, ones
      24, 0, 0, 0, 0,    0,    0,    0,                                          // rank records
      0,  0, 0, 0, 0x89, 0x84, 0x84, 0x04, 0x09, 0x12, 0x24, 0x00,               //
      9,  0, 0, 0, 0,    0,    0,    0,    0,    0,    0,    0,                  //
      8,  0, 0, 0, 0,    0,    0,    0,    1,    0,    0,    0,    20, 0, 0, 0,  // select0
      8,  0, 0, 0, 0,    0,    0,    0,    0,    0,    0,    0,    20, 0, 0, 0,  // select1
  };
  BitVector v;
  ASSERT_EQ(v.Map(reinterpret_cast<const char*>(bytes), sizeof(bytes)), sizeof(bytes));
  const std::vector<bool> bits = {1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0};
  ExpectAgreesWithBits(v, bits);
  const std::vector<bool> copy(bits);
  // A mistake shared by reader and writer would pass a round trip; comparing both with fixed bytes
  // rules that out.
  EXPECT_EQ(WriteBitVector(copy, kAllIndexes),
            std::string(reinterpret_cast<const char*>(bytes), sizeof(bytes)));
}

// The compact trie's library writes its LOUDS and terminal vectors first: reading them and
// writing them again must give its bytes.
TEST(BitVectorTest, WriterReproducesTheTrieLibrarysVectors) {
  std::mt19937 random(7);
  marisa::Keyset keys;
  std::vector<std::string> texts;
  for (int i = 0; i < 4000; ++i) {
    std::string key;
    for (int n = 1 + random() % 12; n > 0; --n)
      key.push_back(static_cast<char>('a' + random() % 6));
    texts.push_back(key);
  }
  for (const std::string& key : texts) keys.push_back(key.c_str());
  marisa::Trie trie;
  trie.build(keys);
  std::ostringstream out;
  out << trie;
  const std::string image = out.str();

  uint64_t pos = 16;  // after the image's magic
  // The braces make both list elements plain unsigned, without which the list's type could not be
  // deduced. The first vector carries both select indexes, the second only the one for ones.
  for (unsigned indexes : {kAllIndexes, unsigned{kBitVectorSelect1}}) {
    BitVector v;
    // Map gets the whole rest of the image, so it must accept trailing bytes. Its result is the
    // only way to find where the next vector starts.
    const uint64_t taken = v.Map(image.data() + pos, image.size() - pos);
    ASSERT_GT(taken, 0u);
    std::vector<bool> bits(v.size());
    for (uint64_t i = 0; i < v.size(); ++i) bits[i] = v.Get(i);
    EXPECT_EQ(WriteBitVector(bits, indexes), image.substr(pos, taken));
    pos += taken;
  }
}

TEST(BitVectorTest, RefusesDamagedLayoutsAndKeepsItsContent) {
  const std::vector<bool> bits = RandomBits(3000, 0.5, 3);
  const std::string good = WriteBitVector(bits, kAllIndexes);
  BitVector v;
  ASSERT_EQ(v.Map(good.data(), good.size()), good.size());
  for (uint64_t cut = 0; cut < good.size(); ++cut) {
    ASSERT_EQ(v.Map(good.data(), cut), 0u) << cut;
  }
  auto patched = [&](uint64_t offset, uint32_t value) {
    std::string bytes = good;
    std::memcpy(&bytes[offset], &value, 4);
    return bytes;
  };
  // The result is 384, the offset just past the length and the words. The bit count is stored
  // there, the count of ones 4 bytes later and the length of the rank records at 392.
  const uint64_t words = 8 + 3008 / 8;  // 3000 bits in 47 words of 64 bits
  // The value 0xfffffff8 is a multiple of 4 and so passes that check, but with the 8 bytes of the
  // length itself it makes 2^32, which is 0 in 32-bit arithmetic.
  for (const std::string& bad : {
           patched(0, 6),                                  // words not a multiple of 4 bytes
           patched(words, 3009 * 8),                       // more bits than the words hold
           patched(words + 4, 3001),                       // more ones than bits
           patched(words + 8, 12 * 5),                     // rank records for another size
           patched(0, 0xfffffff8), patched(4, 0xffffffff)  // a length that would wrap
       }) {
    EXPECT_EQ(v.Map(bad.data(), bad.size()), 0u);
  }
  // None of the refused calls may have changed the vector mapped at the start.
  ExpectAgreesWithBits(v, bits);
}

// Whatever the indexes hold, every answer stays inside the vector and every search ends.
TEST(BitVectorTest, GarbageIndexesGiveBoundedAnswers) {
  std::mt19937 random(11);
  const std::vector<bool> bits = RandomBits(5000, 0.4, 5);
  const std::string good = WriteBitVector(bits, kAllIndexes);
  // The 5000 bits fill 79 words, 5056 bits, so everything from byte 648 on belongs to the indexes;
  // words and counts stay intact.
  const uint64_t indexes_start = 8 + 5056 / 8 + 8;
  for (int round = 0; round < 200; ++round) {
    std::string bytes = good;
    for (uint64_t i = indexes_start; i < bytes.size(); ++i) {
      if (random() % 4 == 0) bytes[i] = static_cast<char>(random());
    }
    BitVector v;
    // The changed bytes include the lengths of the indexes, so a refusal is a valid outcome and
    // ends the round.
    if (v.Map(bytes.data(), bytes.size()) == 0) continue;
    for (uint64_t k = 0; k < 5000; k += 37) {
      const uint64_t one = v.Select1(k), zero = v.Select0(k);
      EXPECT_TRUE(one == BitVector::kNotFound || one < v.size());
      EXPECT_TRUE(zero == BitVector::kNotFound || zero < v.size());
      v.Rank1(k);
    }
  }
}

TEST(BitVectorTest, MissingIndexesAnswerNothing) {
  const std::vector<bool> bits = RandomBits(1000, 0.5, 9);
  const std::string bytes = WriteBitVector(bits, 0);
  BitVector v;
  ASSERT_EQ(v.Map(bytes.data(), bytes.size()), bytes.size());
  EXPECT_FALSE(v.has_rank());
  // About half the bits are ones, so 0 here means that no rank is available, not a count;
  // has_rank() tells the difference.
  EXPECT_EQ(v.Rank1(500), 0u);
  EXPECT_EQ(v.Select1(0), BitVector::kNotFound);
  EXPECT_EQ(v.Select0(0), BitVector::kNotFound);
  EXPECT_EQ(v.Get(3), bits[3]);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
