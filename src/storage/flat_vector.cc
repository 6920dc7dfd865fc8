/*
 * Packs 32-bit values at one common bit width, writes them as a header and words, and maps such an
 * image back for indexed access. The constructor and `Read` work on locals and set the fields
 * last, so a failure leaves the array as it was. `ReadAligned` runs `Read` on a temporary and then
 * moves it in. `Get` relies on width, mask and word pointer having been set together.
 */
#include "storage/flat_vector.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/logging.h"
#include "storage/framing.h"
#include "storage/persister.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr uint64_t kHeaderSize = 8;
constexpr uint64_t kWordAlignment = 8;
// N·W must stay below 2^32: the stored arrays were sized with 32-bit products.
constexpr uint64_t kMaxBits = UINT32_MAX;

// The bytes of the words of `bits` packed bits with their padding to 8: ceil(bits / 32) words of
// 4 bytes rounded up to 8, which is ceil(bits / 64) words of 8 bytes.
uint64_t WordBytes(uint64_t bits) { return (bits + 63) / 64 * 8; }

// Width 32 is split off because shifting a 32-bit value by 32 is undefined. Width 3 gives 7, width
// 0 gives 0.
uint32_t MaskOfWidth(uint32_t width) {
  return width >= 32 ? UINT32_MAX : (uint32_t{1} << width) - 1;
}

uint32_t LoadWord(const char* words, uint64_t index) {
  uint32_t word;
  std::memcpy(&word, words + index * 4, sizeof(word));
  return word;
}

// Bits are only ever added, so the buffer must start out zeroed.
void OrWord(char* words, uint64_t index, uint32_t bits) {
  const uint32_t word = LoadWord(words, index) | bits;
  std::memcpy(words + index * 4, &word, sizeof(word));
}

bool WriteZeros(uint64_t n, StoragePersisterInterface* persister) {
  static constexpr char kZeros[16] = {};
  for (; n > 0; n -= std::min<uint64_t>(n, sizeof(kZeros))) {
    if (!persister->Write(kZeros, std::min<uint64_t>(n, sizeof(kZeros)))) return false;
  }
  return true;
}

}  // namespace

FlatVector::FlatVector(const std::vector<uint32_t>& values) {
  if (values.size() > UINT32_MAX) return;
  const uint32_t largest = values.empty() ? 0 : *std::max_element(values.begin(), values.end());
  // When all values are 0 the width is 0: the array then has a size but no words.
  const uint32_t width = static_cast<uint32_t>(std::bit_width(largest));
  const uint64_t bits = values.size() * uint64_t{width};
  if (bits > kMaxBits) return;
  MemoryChunk words;
  char* data = nullptr;
  if (bits > 0) {
    if (!words.Resize(WordBytes(bits)) || (data = words.mutable_data()) == nullptr) return;
    std::memset(data, 0, words.size());
    for (uint64_t i = 0; i < values.size(); ++i) {
      const uint64_t p = i * width;
      const uint32_t shift = p % 32;
      OrWord(data, p / 32, values[i] << shift);
      // With width 3, element 10 starts at bit 30: its two low bits end word 0 and `values[i] >>
      // 2` puts the third into word 1. Crossing a word implies a nonzero shift, so `32 - shift`
      // stays below 32.
      if (shift + width > 32) OrWord(data, p / 32 + 1, values[i] >> (32 - shift));
    }
  }
  vector_size_ = static_cast<uint32_t>(values.size());
  width_ = width;
  mask_ = MaskOfWidth(width);
  words_ = std::move(words);
  data_ = data;
}

uint32_t FlatVector::Get(uint64_t idx) const {
  if (idx >= vector_size_) {
    CHECK_LT(idx, vector_size_);
    return 0;
  }
  // At width 0 there are no words to load.
  if (width_ == 0) return 0;
  const uint64_t p = idx * width_;
  const uint64_t word = p / 32;
  const uint32_t shift = p % 32;
  uint32_t value = LoadWord(data_, word) >> shift;
  if (shift + width_ > 32) value |= LoadWord(data_, word + 1) << (32 - shift);
  // The loaded words can also carry bits of the following elements; the mask drops them.
  return value & mask_;
}

uint64_t FlatVector::GetSerializedSize() const {
  return kHeaderSize + WordBytes(uint64_t{vector_size_} * width_);
}

bool FlatVector::Write(uint64_t alignment, StoragePersisterInterface* persister) const {
  if (persister == nullptr) return false;
  uint32_t header[2] = {vector_size_, width_};
  const uint64_t size = GetSerializedSize();
  return persister->Write(header, sizeof(header)) &&
         WriteChunkPadded(words_, kWordAlignment, persister) &&
         WriteZeros(RoundUpToAlignment(size, alignment) - size, persister);
}

uint64_t FlatVector::Read(const MemoryChunk& chunk) {
  uint64_t pos = 0;
  uint32_t size = 0;
  uint32_t width = 0;
  if (!ReadBytes(chunk.data(), chunk.size(), &pos, sizeof(size), &size) ||
      !ReadBytes(chunk.data(), chunk.size(), &pos, sizeof(width), &width)) {
    return 0;
  }
  // Both factors are below 2^32, so the product cannot wrap, whatever the header holds.
  const uint64_t bits = uint64_t{size} * width;
  if (width > kMaxWidth || bits > kMaxBits) return 0;
  MemoryChunk words;
  // `WordBytes` already counts the padding, so a chunk that ends inside it is rejected. 11
  // elements of width 3 take 33 bits, hence 8 bytes, and `Read` returns 16.
  if (!ReadChunkAligned(chunk, &pos, WordBytes(bits), kWordAlignment, &words)) return 0;
  vector_size_ = size;
  width_ = width;
  mask_ = MaskOfWidth(width);
  words_ = std::move(words);
  data_ = words_.data();
  return pos;
}

uint64_t FlatVector::ReadAligned(const MemoryChunk& chunk, uint64_t alignment, uint64_t* pos) {
  if (pos == nullptr || *pos > chunk.size()) return 0;
  // The temporary is needed because the rounded size can still exceed the chunk after `Read` has
  // succeeded.
  FlatVector vector;
  const uint64_t consumed = vector.Read(chunk.SubChunk(*pos, chunk.size() - *pos));
  if (consumed == 0) return 0;
  const uint64_t rounded = RoundUpToAlignment(consumed, alignment);
  if (rounded > chunk.size() - *pos) return 0;
  *this = std::move(vector);
  *pos += rounded;
  // The unrounded size is returned: a 24-byte image at alignment 64 gives 24, while *pos moves by
  // 64.
  return consumed;
}

}  // namespace i18n_input::engine::hmm
