// A read-only array of unsigned 32-bit values packed in the fewest bits that the largest needs.
// Element i takes bits i·W to i·W + W - 1 of a little-endian bit stream (an element that crosses
// a word keeps its low bits in the first word), and is read in place from a mapped image.
//
// Image:
//   0  u32 N (elements)
//   4  u32 W (bits per element, 0 to 32)
//   8  the packed words, ceil(N·W / 32) of 4 bytes, then zero bytes to a multiple of 8
//
// Packing in 32-bit or in 64-bit words gives the same bits and, padded to 8, the same image, so
// this one class serves the tables of both word sizes.
#ifndef KEYLATTICE_STORAGE_FLAT_VECTOR_H_
#define KEYLATTICE_STORAGE_FLAT_VECTOR_H_

#include <cstdint>
#include <vector>

#include "storage/memory_chunk.h"

namespace i18n_input::engine {
class StoragePersisterInterface;
}  // namespace i18n_input::engine

namespace i18n_input::engine::hmm {

class FlatVector {
 public:
  // The largest element width.
  static constexpr uint32_t kMaxWidth = 32;

  // An empty array, to be read from an image.
  FlatVector() = default;
  // Packs `values`. When they need more than 2^32 - 1 bits or memory runs out, the array stays
  // empty.
  explicit FlatVector(const std::vector<uint32_t>& values);

  // Element `idx`, which must be below `size`: past the end a check fails and the result is 0.
  uint32_t Get(uint64_t idx) const;
  uint32_t size() const { return vector_size_; }
  uint32_t width() const { return width_; }

  // The bytes of the image: 8, and the words rounded up to 8.
  uint64_t GetSerializedSize() const;
  // Writes the image, then zero bytes up to a multiple of `alignment`.
  bool Write(uint64_t alignment, StoragePersisterInterface* persister) const;
  // Takes the array from the start of `chunk`, in place. Returns the bytes consumed, padding
  // included, or 0 when the image is short or malformed; then the array keeps what it held.
  uint64_t Read(const MemoryChunk& chunk);
  // `Read` at *pos of `chunk`; on success *pos moves past the image rounded up to `alignment`,
  // which must lie within the chunk.
  uint64_t ReadAligned(const MemoryChunk& chunk, uint64_t alignment, uint64_t* pos);

 private:
  uint32_t vector_size_ = 0;
  uint32_t width_ = 0;
  uint32_t mask_ = 0;
  MemoryChunk words_;  // the packed words and their padding
  const char* data_ = nullptr;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_STORAGE_FLAT_VECTOR_H_
