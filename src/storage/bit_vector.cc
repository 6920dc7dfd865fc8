#include "storage/bit_vector.h"

#include <bit>

namespace i18n_input::engine::hmm {
namespace {

constexpr uint64_t kAlignment = 8;

uint32_t LoadU32(const char* p) {
  uint32_t value;
  std::memcpy(&value, p, sizeof(value));
  return value;
}

// Reads one stored array (u64 byte length, the bytes, zero padding to 8) at *pos.
bool ReadArray(const char* data, uint64_t size, uint64_t* pos, const char** bytes,
               uint64_t* length) {
  if (size - *pos < 8) return false;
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

// The position of the r-th set bit of `word` (r below its population count).
unsigned SelectInWord(uint64_t word, unsigned r) {
  for (unsigned shift = 0;; shift += 8) {
    const unsigned in_byte = std::popcount(static_cast<uint8_t>(word >> shift));
    if (r < in_byte) {
      uint8_t byte = static_cast<uint8_t>(word >> shift);
      for (; r > 0; --r) byte &= byte - 1;
      return shift + std::countr_zero(byte);
    }
    r -= in_byte;
  }
}

}  // namespace

uint64_t BitVector::Map(const char* data, uint64_t size) {
  if (data == nullptr) return 0;
  BitVector v;
  uint64_t pos = 0;
  if (!ReadArray(data, size, &pos, &v.words_, &v.num_word_bytes_)) return 0;
  if (v.num_word_bytes_ % 4 != 0 || size - pos < 8) return 0;
  v.num_bits_ = LoadU32(data + pos);
  v.num_ones_ = LoadU32(data + pos + 4);
  pos += 8;
  if (v.num_bits_ > v.num_word_bytes_ * 8 || v.num_ones_ > v.num_bits_) return 0;

  const char* bytes;
  uint64_t length;
  if (!ReadArray(data, size, &pos, &bytes, &length)) return 0;
  if (length != 0) {
    v.num_blocks_ = (v.num_bits_ + kBitsPerBlock - 1) / kBitsPerBlock + 1;
    if (length != v.num_blocks_ * kRankRecordSize) return 0;
    v.rank_ = bytes;
  }
  // A sample table covers every 512th zero (one) and ends with the bit count.
  auto read_samples = [&](uint64_t count, const char** samples, uint64_t* num) {
    if (!ReadArray(data, size, &pos, &bytes, &length)) return false;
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

BitVector::RankRecord BitVector::ReadRankRecord(uint64_t block) const {
  const char* p = rank_ + block * kRankRecordSize;
  const uint32_t low = LoadU32(p + 4);
  const uint32_t high = LoadU32(p + 8);
  RankRecord record;
  record.before = LoadU32(p);
  record.within[0] = 0;
  record.within[1] = low & 0x7f;
  record.within[2] = (low >> 7) & 0xff;
  record.within[3] = (low >> 15) & 0xff;
  record.within[4] = (low >> 23) & 0x1ff;
  record.within[5] = high & 0x1ff;
  record.within[6] = (high >> 9) & 0x1ff;
  record.within[7] = (high >> 18) & 0x1ff;
  return record;
}

uint64_t BitVector::Rank1(uint64_t i) const {
  if (rank_ == nullptr) return 0;
  if (i > num_bits_) i = num_bits_;
  const uint64_t block = i / kBitsPerBlock;
  const RankRecord record = ReadRankRecord(block);
  const unsigned sub = (i / 64) % 8;
  uint64_t ones = uint64_t{record.before} + record.within[sub];
  if (i % 64 != 0) ones += std::popcount(Word64(i / 64) & ((uint64_t{1} << (i % 64)) - 1));
  return ones;
}

uint32_t BitVector::Sample(const char* samples, uint64_t i) const {
  return LoadU32(samples + i * 4);
}

// Both selects: the sample narrows the blocks, a binary search over the rank records finds the
// block, the counts within it the 64-bit word. For zeros every count is taken from its
// complement.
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
  // The last block in [low, high] with fewer than k + 1 of the bits before it.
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

  const RankRecord record = ReadRankRecord(block);
  unsigned sub = 0;
  uint64_t skipped = 0;
  for (unsigned j = 1; j < 8; ++j) {
    const uint64_t in = kOnes ? record.within[j] : 64 * j - record.within[j];
    if (in > rest) break;
    sub = j;
    skipped = in;
  }
  rest -= skipped;
  uint64_t word = Word64(block * 8 + sub);
  if (!kOnes) word = ~word;
  if (rest >= static_cast<uint64_t>(std::popcount(word))) return kNotFound;
  const uint64_t position =
      block * kBitsPerBlock + sub * 64 + SelectInWord(word, static_cast<unsigned>(rest));
  return position < num_bits_ ? position : kNotFound;
}

uint64_t BitVector::Select0(uint64_t k) const { return Select<false>(k); }
uint64_t BitVector::Select1(uint64_t k) const { return Select<true>(k); }

}  // namespace i18n_input::engine::hmm
