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

#include <cstdint>
#include <cstring>

namespace i18n_input::engine::hmm {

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

  // The ones at positions below i (i past the end counts the whole vector); 0 without a rank
  // index.
  uint64_t Rank1(uint64_t i) const;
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
  struct RankRecord {
    uint32_t before;     // ones before the block
    uint32_t within[8];  // ones in the block's first 0, 64, ... 448 bits
  };
  RankRecord ReadRankRecord(uint64_t block) const;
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
