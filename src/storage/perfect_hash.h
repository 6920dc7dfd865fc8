// Maps each key of a fixed set to a dense index, 0 to the number of keys minus 1, without storing
// the keys: the compact tries and the single-trie dictionary keep their per-key data in that
// order. A key outside the set gets some index in the same range, which the caller must check
// against its own data.
//
// Image (fields aligned to 8, little-endian):
//   0   u64 seed of the key hash
//   8   u32 n, the number of positions on each side; 4 zero bytes
//   16  u64 S1, then S1 bytes: bit vector g of 2n bits, padded to 8
//   ..  u64 S2, then S2 bytes: bit vector `used` of 2n bits with rank, one 1 per key, padded to 8
//
// A key hashes to one position on each side, i0 < n <= i1; g chooses i1 when its two bits
// differ, else i0, and the key's index is the number of used positions below the chosen one.
#ifndef KEYLATTICE_STORAGE_PERFECT_HASH_H_
#define KEYLATTICE_STORAGE_PERFECT_HASH_H_

#include <cstdint>

#include "storage/bit_vector.h"
#include "storage/memory_chunk.h"

namespace i18n_input::engine {

class MinimalPerfectHash {
 public:
  MinimalPerfectHash() = default;

  // Takes the hash from an image, in place. Returns the bytes consumed (the padded end of the
  // second bit vector), or 0 when a field does not fit, n is 0, a bit vector is malformed or
  // shorter than 2n bits, or `used` has no rank index; then the hash keeps what it held.
  uint64_t Load(const MemoryChunk& image);

  // The index of `key`; 0 when nothing is loaded.
  uint32_t Lookup(const char* key, uint64_t length) const;

  bool loaded() const { return loaded_; }
  uint64_t seed() const { return seed_; }
  uint32_t n() const { return n_; }

 private:
  bool loaded_ = false;
  uint64_t seed_ = 0;
  uint32_t n_ = 0;
  hmm::BitVector g_;
  hmm::BitVector used_;
  // The bytes the bit vectors read, kept alive with them.
  MemoryChunk g_bytes_;
  MemoryChunk used_bytes_;
};

}  // namespace i18n_input::engine

#endif  // KEYLATTICE_STORAGE_PERFECT_HASH_H_
