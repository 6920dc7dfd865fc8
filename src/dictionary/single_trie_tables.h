// The side tables of the single-trie dictionary that answer by rank and select on a bit vector,
// read in place from its image.
#ifndef KEYLATTICE_DICTIONARY_SINGLE_TRIE_TABLES_H_
#define KEYLATTICE_DICTIONARY_SINGLE_TRIE_TABLES_H_

#include <cstdint>

#include "storage/bit_vector.h"
#include "storage/memory_chunk.h"

namespace i18n_input::engine::hmm {

// Fixed-width records for some of the ids 0, 1, 2 ...: bit i of the bitmap says whether id i has
// one, and the records of the ids that have one follow each other in id order.
//
//   sized chunk  the bitmap, a stored bit vector with a rank index
//   sized chunk  the records
//   u32          the record width in bytes
class BitmapIndexedVector {
 public:
  // Takes the vector from the start of `image`, in place. Returns the bytes consumed, or 0 when
  // the image is short or malformed; then the vector keeps what it held.
  uint64_t Load(const MemoryChunk& image);

  // Whether id `id` has a record; false past the bitmap.
  bool Has(uint64_t id) const { return bitmap_.Get(id); }
  // The record of id `id`, a view of the image, when the bitmap marks it.
  bool GetRecord(uint64_t id, MemoryChunk* record) const;
  // The `width` bytes at the place of id `id` in records of that width, whether or not the
  // bitmap marks the id (so the record of the next marked one). False when they pass the records.
  bool GetRecordAtRank(uint64_t id, uint32_t width, MemoryChunk* record) const;

 private:
  bool loaded_ = false;
  uint32_t width_ = 0;
  MemoryChunk bitmap_chunk_;
  BitVector bitmap_;
  MemoryChunk records_;
};

// Consecutive ranges over a table, one per id in id order, kept as a bit vector that holds, for
// each id, a one followed by as many zeros as its range counts, and one final one.
class MappedBitVector {
 public:
  struct Range {
    uint32_t start = 0;
    uint32_t count = 0;
  };

  // Maps the whole chunk as a stored bit vector; false when it is not one.
  bool Load(const MemoryChunk& chunk);
  bool loaded() const { return loaded_; }
  // The range of id `id`; false when the vector holds none for it.
  bool GetRange(uint32_t id, Range* range) const;

 private:
  bool loaded_ = false;
  MemoryChunk chunk_;
  BitVector bits_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DICTIONARY_SINGLE_TRIE_TABLES_H_
