/*
 * Packs a vector of bools into words and builds the lookup tables that the caller asks for. One
 * pass sets and counts the bits, the next fills the rank table, and another samples positions for
 * the select tables. The pieces are then joined in a fixed order.
 */
#include "tools/storage/bit_vector_writer.h"

#include <cstdint>

#include "tools/storage/image_bytes.h"

namespace i18n_input::engine::hmm {

std::string WriteBitVector(const std::vector<bool>& bits, unsigned indexes, unsigned word_bits) {
  const uint64_t n = bits.size();
  const uint64_t word_bytes = word_bits / 8;
  // Rounds up to whole words: 70 bits take 12 bytes with 32-bit words and 16 with 64-bit ones.
  std::string words((n + word_bits - 1) / word_bits * word_bytes, '\0');
  uint64_t ones = 0;
  for (uint64_t i = 0; i < n; ++i) {
    if (!bits[i]) continue;
    words[i / 8] = static_cast<char>(words[i / 8] | (1 << (i % 8)));
    ++ones;
  }

  std::string rank, select0, select1;
  if (indexes & kBitVectorRank) {
    uint64_t before = 0;
    // Runs one block past the data, so the last entry holds the total of ones; an empty vector
    // still gets one entry.
    for (uint64_t block = 0; block <= (n + 511) / 512; ++block) {
      uint32_t within[8] = {};
      uint64_t in_block = 0;
      for (uint64_t j = 0; j < 512; ++j) {
        if (j % 64 == 0) within[j / 64] = static_cast<uint32_t>(in_block);
        const uint64_t i = block * 512 + j;
        if (i < n && bits[i]) ++in_block;
      }
      AppendLittleEndian(&rank, static_cast<uint32_t>(before));
      // The counts before words 1 to 7 reach at most 64, 128, 192, 256, 320, 384 and 448, hence
      // fields of 7, 8, 8, 9 and then 9, 9, 9 bits. Word 0 would be 0 and is left out.
      AppendLittleEndian<uint32_t>(&rank,
                                   within[1] | within[2] << 7 | within[3] << 15 | within[4] << 23);
      AppendLittleEndian<uint32_t>(&rank, within[5] | within[6] << 9 | within[7] << 18);
      before += in_block;
    }
    uint64_t zeros_seen = 0, ones_seen = 0;
    for (uint64_t i = 0; i < n; ++i) {
      if (bits[i]) {
        if (ones_seen++ % 512 == 0) AppendLittleEndian(&select1, static_cast<uint32_t>(i));
      } else {
        if (zeros_seen++ % 512 == 0) AppendLittleEndian(&select0, static_cast<uint32_t>(i));
      }
    }
    AppendLittleEndian(&select0, static_cast<uint32_t>(n));
    AppendLittleEndian(&select1, static_cast<uint32_t>(n));
  }
  // Both select values include the rank bit, so the whole value is compared: for rank alone, 1 & 3
  // gives 1, not 3, and the table is dropped.
  if ((indexes & kBitVectorSelect0) != kBitVectorSelect0) select0.clear();
  if ((indexes & kBitVectorSelect1) != kBitVectorSelect1) select1.clear();

  std::string out;
  out += SizedField(words);
  AppendLittleEndian(&out, static_cast<uint32_t>(n));
  AppendLittleEndian(&out, static_cast<uint32_t>(ones));
  out += SizedField(rank);
  out += SizedField(select0);
  out += SizedField(select1);
  return out;
}

}  // namespace i18n_input::engine::hmm
