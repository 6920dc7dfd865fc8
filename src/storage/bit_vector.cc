#include "storage/bit_vector.h"

#include <array>
#include <bit>

namespace i18n_input::engine::hmm {
namespace {

constexpr uint64_t kAlignment = 8;

uint32_t LoadU32(const char* p) {
  uint32_t value;
  std::memcpy(&value, p, sizeof(value));
  return value;
}

// kSelectInByte[b][r]: the position of the r-th set bit of byte b.
constexpr auto kSelectInByte = [] {
  std::array<std::array<uint8_t, 8>, 256> table{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned r = 0;
    for (unsigned i = 0; i < 8; ++i) {
      if (b & (1u << i)) table[b][r++] = static_cast<uint8_t>(i);
    }
  }
  return table;
}();

// The position of the r-th set bit of `word`, or 64 when it has no more than r set bits, without
// branches: the running sums of the bytes' counts give the byte, a table the bit within it.
inline unsigned SelectInWord(uint64_t word, uint64_t r) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighs = 0x8080808080808080ULL;
  uint64_t counts = word - ((word >> 1) & 0x5555555555555555ULL);
  counts = (counts & 0x3333333333333333ULL) + ((counts >> 2) & 0x3333333333333333ULL);
  counts = (counts + (counts >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
  const uint64_t sums = counts * kOnes;  // byte i: the ones in bytes 0 to i, at most 64
  if (r >= (sums >> 56)) return 64;
  // The bytes whose running sum is at most r precede the one that holds the bit; they are the
  // ones whose high bit survives the subtraction, and they come first.
  const uint64_t at_most_r = ((r * kOnes) | kHighs) - sums;
  const unsigned shift = static_cast<unsigned>(std::countr_zero(~at_most_r & kHighs)) & ~7u;
  const unsigned before = static_cast<unsigned>(((sums << 8) >> shift) & 0xff);
  return shift + kSelectInByte[(word >> shift) & 0xff][r - before];
}

}  // namespace

bool MapStoredArray(const char* data, uint64_t size, uint64_t* pos, const char** bytes,
                    uint64_t* length) {
  if (*pos > size || size - *pos < 8) return false;
  uint64_t n;
  std::memcpy(&n, data + *pos, 8);
  const uint64_t left = size - *pos - 8;
  if (n > left) return false;
  const uint64_t padded = n + (kAlignment - n % kAlignment) % kAlignment;
  if (padded > left) return false;
  *bytes = data + *pos + 8;
  *length = n;
  *pos += 8 + padded;
  return true;
}

uint64_t BitVector::Map(const char* data, uint64_t size) {
  if (data == nullptr) return 0;
  BitVector v;
  uint64_t pos = 0;
  if (!MapStoredArray(data, size, &pos, &v.words_, &v.num_word_bytes_)) return 0;
  if (v.num_word_bytes_ % 4 != 0 || size - pos < 8) return 0;
  v.num_bits_ = LoadU32(data + pos);
  v.num_ones_ = LoadU32(data + pos + 4);
  pos += 8;
  if (v.num_bits_ > v.num_word_bytes_ * 8 || v.num_ones_ > v.num_bits_) return 0;

  const char* bytes;
  uint64_t length;
  if (!MapStoredArray(data, size, &pos, &bytes, &length)) return 0;
  if (length != 0) {
    v.num_blocks_ = (v.num_bits_ + kBitsPerBlock - 1) / kBitsPerBlock + 1;
    if (length != v.num_blocks_ * kRankRecordSize) return 0;
    v.rank_ = bytes;
  }
  // A sample table covers every 512th zero (one) and ends with the bit count.
  auto read_samples = [&](uint64_t count, const char** samples, uint64_t* num) {
    if (!MapStoredArray(data, size, &pos, &bytes, &length)) return false;
    if (length == 0) return true;
    *num = (count + kBitsPerBlock - 1) / kBitsPerBlock + 1;
    if (length != *num * 4 || v.rank_ == nullptr) return false;
    *samples = bytes;
    return true;
  };
  if (!read_samples(v.num_zeros(), &v.select0_, &v.num_select0_)) return 0;
  if (!read_samples(v.num_ones_, &v.select1_, &v.num_select1_)) return 0;
  *this = v;
  return pos;
}

uint32_t BitVector::RankBefore(uint64_t block) const {
  return LoadU32(rank_ + block * kRankRecordSize);
}

uint32_t BitVector::Sample(const char* samples, uint64_t i) const {
  return LoadU32(samples + i * 4);
}

// Both selects: the samples narrow the blocks, a search over the rank records finds the block,
// the counts within it the 64-bit word. For zeros every count is taken from its complement.
template <bool kOnes>
uint64_t BitVector::Select(uint64_t k) const {
  const char* samples = kOnes ? select1_ : select0_;
  const uint64_t num_samples = kOnes ? num_select1_ : num_select0_;
  const uint64_t count = kOnes ? num_ones_ : num_zeros();
  if (samples == nullptr || k >= count) return kNotFound;
  const uint64_t sample = k / kBitsPerBlock;
  if (sample + 1 >= num_samples) return kNotFound;

  auto before = [&](uint64_t block) -> uint64_t {
    const uint64_t ones = RankBefore(block);
    if (kOnes) return ones;
    const uint64_t bits = block * kBitsPerBlock;
    return ones <= bits ? bits - ones : 0;
  };
  uint64_t low = Sample(samples, sample) / kBitsPerBlock;
  uint64_t high = Sample(samples, sample + 1) / kBitsPerBlock;
  if (high >= num_blocks_) high = num_blocks_ - 1;
  if (low > high) return kNotFound;
  // The last block in [low, high] with fewer than k + 1 of the bits before it. Mostly one or
  // two blocks lie between two samples, but dozens where a long run (the root's children in a
  // trie) fills them.
  while (low < high) {
    const uint64_t mid = low + (high - low + 1) / 2;
    if (before(mid) <= k) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  const uint64_t block = low;
  const uint64_t done = before(block);
  if (done > k) return kNotFound;
  uint64_t rest = k - done;

  // The word: how many of the counts within the block are at most `rest`. Summed with constant
  // shifts, so that no count is looked up.
  uint64_t within;
  std::memcpy(&within, rank_ + block * kRankRecordSize + sizeof(uint32_t), sizeof(within));
  auto in_first = [&](unsigned sub) -> uint64_t {
    const uint64_t ones = WithinBlock(within, sub);
    return kOnes ? ones : 64 * sub - ones;
  };
  const unsigned sub = (in_first(1) <= rest) + (in_first(2) <= rest) + (in_first(3) <= rest) +
                       (in_first(4) <= rest) + (in_first(5) <= rest) + (in_first(6) <= rest) +
                       (in_first(7) <= rest);
  const uint64_t skipped = in_first(sub);
  if (skipped > rest) return kNotFound;
  rest -= skipped;
  uint64_t word = Word64(block * 8 + sub);
  if (!kOnes) word = ~word;
  const unsigned bit = SelectInWord(word, rest);
  if (bit == 64) return kNotFound;
  const uint64_t position = block * kBitsPerBlock + sub * 64 + bit;
  return position < num_bits_ ? position : kNotFound;
}

uint64_t BitVector::Select0(uint64_t k) const { return Select<false>(k); }
uint64_t BitVector::Select1(uint64_t k) const { return Select<true>(k); }

}  // namespace i18n_input::engine::hmm
