// A read-only bit string with rank and select, read in place from the layout that the compact
// tries and the perfect hash store their bit vectors in. Nothing is copied: the caller keeps the
// bytes alive for as long as the vector is used.
//
//   u64 L, L bytes of words (bit i is bit i % 8 of byte i / 8), zero padding to 8
//   u32 bit count, u32 count of ones
//   u64 L, rank records, zero padding to 8    (empty, or one per started 512 bits and one more)
//   u64 L, select0 samples, zero padding to 8 (empty, or one per 512 zeros and the bit count)
//   u64 L, select1 samples, zero padding to 8 (empty, or one per 512 ones and the bit count)
//
// A rank record is 12 bytes: u32 ones before its block of 512 bits, then the ones in the block's
// first 64, 128 ... 448 bits, packed as four counts (7, 8, 8, 9 bits wide at bit 0, 7, 15, 23) in
// one u32 and three (9 bits each at bit 0, 9, 18) in the next. A select sample is the u32
// position of the 0th, 512th, 1024th ... zero (or one). The words may be 32 or 64 bits wide in
// the writer; any byte length that is a multiple of 4 reads alike, and bits past the bit count
// are never looked at.
//
// The indexes are trusted no further than memory safety needs: a damaged index gives wrong
// answers, never a read outside the mapped bytes, and every search ends.
#ifndef KEYLATTICE_STORAGE_BIT_VECTOR_H_
#define KEYLATTICE_STORAGE_BIT_VECTOR_H_

#include <bit>
#include <cstdint>
#include <cstring>

namespace i18n_input::engine::hmm {

// Reads one stored array of that layout family (u64 byte length L, L bytes, zero padding to 8)
// at *pos: points *bytes at the L bytes and advances *pos past the padding. False when it does
// not fit in the `size` bytes of `data`; then nothing changes.
bool MapStoredArray(const char* data, uint64_t size, uint64_t* pos, const char** bytes,
                    uint64_t* length);

// The set bits of a word. x86-64 without the population count instruction would call a slow
// library routine for std::popcount; the bit-parallel sum is several times faster there.
inline unsigned PopCount64(uint64_t x) {
#if defined(__x86_64__) && !defined(__POPCNT__)
  x = x - ((x >> 1) & 0x5555555555555555ULL);
  x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
  return static_cast<unsigned>((x * 0x0101010101010101ULL) >> 56);
#else
  return static_cast<unsigned>(std::popcount(x));
#endif
}

class BitVector {
 public:
  // What `Select0` and `Select1` give when there is no such bit.
  static constexpr uint64_t kNotFound = ~uint64_t{0};
  static constexpr uint64_t kBitsPerBlock = 512;
  static constexpr uint64_t kRankRecordSize = 12;

  BitVector() = default;

  // Reads a vector at the start of `data`. Returns the bytes it takes, or 0 when they don't form
  // a vector; then the object keeps what it held.
  uint64_t Map(const char* data, uint64_t size);
  void Clear() { *this = BitVector(); }

  uint64_t size() const { return num_bits_; }
  uint64_t num_ones() const { return num_ones_; }
  uint64_t num_zeros() const { return num_bits_ - num_ones_; }
  bool has_rank() const { return rank_ != nullptr; }
  bool has_select0() const { return select0_ != nullptr; }
  bool has_select1() const { return select1_ != nullptr; }

  // Bit i; false past the end.
  bool Get(uint64_t i) const {
    if (i >= num_bits_) return false;
    return (static_cast<unsigned char>(words_[i >> 3]) >> (i & 7)) & 1;
  }

  // The length of the run of ones that starts at bit i (0 when bit i is a zero or past the end).
  uint64_t RunOfOnes(uint64_t i) const {
    uint64_t run = 0;
    while (i < num_bits_) {
      const uint64_t ones = std::countr_one(Word64(i / 64) >> (i % 64));
      const uint64_t in_word = 64 - i % 64;
      const uint64_t n = ones < in_word ? ones : in_word;
      run += n;
      i += n;
      if (n < in_word) break;
    }
    return i <= num_bits_ ? run : run - (i - num_bits_);
  }

  // The ones at positions below i (i past the end counts the whole vector); 0 without a rank
  // index.
  uint64_t Rank1(uint64_t i) const {
    if (rank_ == nullptr) return 0;
    if (i > num_bits_) i = num_bits_;
    const char* record = rank_ + i / kBitsPerBlock * kRankRecordSize;
    uint32_t before;
    uint64_t within;
    std::memcpy(&before, record, sizeof(before));
    std::memcpy(&within, record + sizeof(before), sizeof(within));
    uint64_t ones = uint64_t{before} + WithinBlock(within, (i / 64) % 8);
    if (i % 64 != 0) ones += PopCount64(Word64(i / 64) << (64 - i % 64));
    return ones;
  }
  uint64_t Rank0(uint64_t i) const {
    if (i > num_bits_) i = num_bits_;
    const uint64_t ones = Rank1(i);
    return ones <= i ? i - ones : 0;
  }

  // The position of the k-th zero (one), counting from 0; `kNotFound` when there is none or the
  // vector lacks the index.
  uint64_t Select0(uint64_t k) const;
  uint64_t Select1(uint64_t k) const;

  // The 64 bits from bit 64 * w on (bit j of the result is bit 64 * w + j); zeros past the
  // stored bytes.
  uint64_t Word64(uint64_t w) const {
    const uint64_t offset = w * 8;
    uint64_t word = 0;
    if (offset + 8 <= num_word_bytes_) {
      std::memcpy(&word, words_ + offset, 8);
    } else if (offset < num_word_bytes_) {
      std::memcpy(&word, words_ + offset, num_word_bytes_ - offset);
    }
    return word;
  }

 private:
  // The ones in a block's first 64 * sub bits, from the two packed words of its record read as
  // one little-endian u64: seven counts at the bit offsets below, none for sub 0.
  static uint64_t WithinBlock(uint64_t within, unsigned sub) {
    static constexpr uint8_t kShift[8] = {0, 0, 7, 15, 23, 32, 41, 50};
    static constexpr uint16_t kMask[8] = {0, 0x7f, 0xff, 0xff, 0x1ff, 0x1ff, 0x1ff, 0x1ff};
    return (within >> kShift[sub]) & kMask[sub];
  }
  uint32_t RankBefore(uint64_t block) const;
  uint32_t Sample(const char* samples, uint64_t i) const;
  template <bool kOnes>
  uint64_t Select(uint64_t k) const;

  const char* words_ = nullptr;
  uint64_t num_word_bytes_ = 0;
  uint64_t num_bits_ = 0;
  uint64_t num_ones_ = 0;
  const char* rank_ = nullptr;  // num_blocks_ records, or null
  uint64_t num_blocks_ = 0;
  const char* select0_ = nullptr;  // num_select0_ samples, or null
  uint64_t num_select0_ = 0;
  const char* select1_ = nullptr;
  uint64_t num_select1_ = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_STORAGE_BIT_VECTOR_H_
