#include "dictionary/single_trie_tables.h"

#include <utility>

#include "storage/framing.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr uint64_t kAlignment = 8;

}  // namespace

uint64_t BitmapIndexedVector::Load(const MemoryChunk& image) {
  uint64_t pos = 0;
  MemoryChunk bitmap_chunk;
  MemoryChunk records;
  uint32_t width = 0;
  if (!ReadSizedChunkAligned(image, &pos, kAlignment, &bitmap_chunk) ||
      !ReadSizedChunkAligned(image, &pos, kAlignment, &records) ||
      !ReadBytes(image.data(), image.size(), &pos, sizeof(width), &width)) {
    return 0;
  }
  BitVector bitmap;
  if (bitmap.Map(bitmap_chunk.data(), bitmap_chunk.size()) == 0) return 0;
  loaded_ = true;
  width_ = width;
  bitmap_chunk_ = std::move(bitmap_chunk);
  bitmap_ = bitmap;
  records_ = std::move(records);
  return pos;
}

bool BitmapIndexedVector::GetRecord(uint64_t id, MemoryChunk* record) const {
  if (!loaded_ || !bitmap_.Get(id)) return false;
  return GetRecordAtRank(id, width_, record);
}

bool BitmapIndexedVector::GetRecordAtRank(uint64_t id, uint32_t width, MemoryChunk* record) const {
  if (!loaded_) return false;
  // The rank is below 2^32 and the width a u32, so the product does not wrap.
  const uint64_t offset = bitmap_.Rank1(id) * width;
  if (offset > records_.size() || records_.size() - offset < width) return false;
  if (record != nullptr) *record = records_.SubChunk(offset, width);
  return true;
}

bool MappedBitVector::Load(const MemoryChunk& chunk) {
  BitVector bits;
  if (bits.Map(chunk.data(), chunk.size()) == 0) return false;
  loaded_ = true;
  chunk_ = chunk;
  bits_ = bits;
  return true;
}

// The one of id i is the i-th one, so the zeros before it, select1(i) - i, are the start of its
// range, and the zeros up to the next one its count.
bool MappedBitVector::GetRange(uint32_t id, Range* range) const {
  if (!loaded_ || uint64_t{id} + 1 >= bits_.num_ones()) return false;
  const uint64_t begin = bits_.Select1(id);
  const uint64_t end = bits_.Select1(id + 1);
  if (begin == BitVector::kNotFound || end == BitVector::kNotFound || begin < id || end <= begin) {
    return false;
  }
  const uint64_t start = begin - id;
  const uint64_t count = end - begin - 1;
  if (start > UINT32_MAX || count > UINT32_MAX) return false;
  *range = {static_cast<uint32_t>(start), static_cast<uint32_t>(count)};
  return true;
}

}  // namespace i18n_input::engine::hmm
