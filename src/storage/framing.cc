/*
 * Reads and writes the fields of stored images: raw bytes, length-prefixed strings and chunks,
 * each optionally padded with zeros, and variable-length integers. Readers advance a caller's
 * cursor from field to field, and the padded writers produce the layout that the aligned readers
 * expect. Padding is computed from a field's own length, not from its absolute position, so both
 * sides must use the same alignment. Sizes that would overflow saturate at the largest u64, which
 * the range check then refuses.
 */
#include "storage/framing.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "storage/memory_chunk.h"
#include "storage/persister.h"

namespace i18n_input::engine {

// Integers are copied between images and memory as they are.
static_assert(std::endian::native == std::endian::little, "stored images are little-endian");

namespace {

constexpr uint64_t kMaxU64 = std::numeric_limits<uint64_t>::max();
constexpr uint64_t kStringLengthBytes = sizeof(uint32_t);

// The padding of every field, written in pieces for alignments above its size.
constexpr char kZeros[16] = {};

// Whether `n` bytes at `pos` lie within `size`. Past the end nothing fits, not even 0 bytes.
bool Fits(uint64_t size, uint64_t pos, uint64_t n) { return pos <= size && n <= size - pos; }

// `pos` moved past a field of `length` bytes and its padding.
uint64_t PositionAfterField(uint64_t pos, uint64_t length, uint64_t alignment) {
  // The result may lie past the end of the buffer, as the padding itself is not checked here; the
  // next read then fails.
  const uint64_t padded = RoundUpToAlignment(length, alignment);
  return padded > kMaxU64 - pos ? kMaxU64 : pos + padded;
}

// The length L of the string at `pos`, when its length field and its L bytes are all there.
bool ReadStringLength(const char* buffer, uint64_t size, uint64_t pos, uint64_t* length) {
  // `pos` is a copy, so this read moves it to the first string byte without touching the caller's
  // cursor.
  uint32_t stored = 0;
  if (!ReadBytes(buffer, size, &pos, kStringLengthBytes, &stored)) return false;
  if (!Fits(size, pos, stored)) return false;
  *length = stored;
  return true;
}

bool WriteZeros(uint64_t count, StoragePersisterInterface* persister) {
  // The body runs before the test, so a count of 0 still makes one `Write` of 0 bytes. A count of
  // 20 is written as 16 and 4.
  do {
    const uint64_t piece = std::min<uint64_t>(count, sizeof(kZeros));
    if (!persister->Write(kZeros, piece)) return false;
    count -= piece;
  } while (count > 0);
  return true;
}

}  // namespace

uint64_t RoundUpToAlignment(uint64_t x, uint64_t alignment) {
  // Alignments 0 and 1 both mean no padding, and returning here keeps 0 out of the modulo. Other
  // values need not be powers of two: 13 at alignment 8 leaves remainder 5, so 3 is added to give
  // 16.
  if (alignment <= 1) return x;
  const uint64_t remainder = x % alignment;
  if (remainder == 0) return x;
  const uint64_t step = alignment - remainder;
  return step > kMaxU64 - x ? kMaxU64 : x + step;
}

bool ReadBytes(const char* buffer, uint64_t size, uint64_t* pos, uint64_t n, void* out) {
  if (pos == nullptr || !Fits(size, *pos, n)) return false;
  // An empty read succeeds even with a null `out`, provided the position is within the buffer.
  if (n != 0) {
    if (out == nullptr) return false;
    std::memcpy(out, buffer + *pos, n);
  }
  *pos += n;
  return true;
}

bool ReadBytesAligned(const char* buffer, uint64_t size, uint64_t* pos, uint64_t n,
                      uint64_t alignment, void* out) {
  if (pos == nullptr) return false;
  // The read advances a scratch cursor, because *pos has to move by the padded length counted from
  // the field's start.
  uint64_t end = *pos;
  if (!ReadBytes(buffer, size, &end, n, out)) return false;
  *pos = PositionAfterField(*pos, n, alignment);
  return true;
}

bool ReadString(const char* buffer, uint64_t size, uint64_t* pos, std::string* out) {
  uint64_t length = 0;
  if (pos == nullptr || out == nullptr || !ReadStringLength(buffer, size, *pos, &length)) {
    return false;
  }
  // The string is appended, so what `out` already held stays in front of it.
  out->append(buffer + *pos + kStringLengthBytes, length);
  *pos += kStringLengthBytes + length;
  return true;
}

bool ReadStringAligned(const char* buffer, uint64_t size, uint64_t* pos, uint64_t alignment,
                       std::string* out) {
  // `ReadString` moves *pos and appends to `out`, so the start and the old length are saved first.
  // If `out` grows from 2 to 7 characters, the field was 4 + 5 = 9 bytes and takes 16 at alignment
  // 8. Null pointers are only skipped here; `ReadString` rejects them.
  const uint64_t start = pos == nullptr ? 0 : *pos;
  const uint64_t old_length = out == nullptr ? 0 : out->size();
  if (!ReadString(buffer, size, pos, out)) return false;
  *pos = PositionAfterField(start, kStringLengthBytes + (out->size() - old_length), alignment);
  return true;
}

bool ReadTypeName(const char* buffer, uint64_t size, uint64_t* pos, uint64_t alignment,
                  std::string* out) {
  uint64_t length = 0;
  // Unlike `ReadStringAligned`, this also caps the length and demands that the padding lies within
  // the buffer.
  if (pos == nullptr || out == nullptr || !ReadStringLength(buffer, size, *pos, &length) ||
      length > kMaxTypeNameLength ||
      !Fits(size, *pos, RoundUpToAlignment(kStringLengthBytes + length, alignment))) {
    return false;
  }
  out->append(buffer + *pos + kStringLengthBytes, length);
  // The scan covers all of `out`, including text from before the call. A byte outside ASCII
  // empties `out`, whereas the failures above leave it alone; *pos stays put in both cases.
  if (std::any_of(out->begin(), out->end(),
                  [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    out->clear();
    return false;
  }
  *pos = PositionAfterField(*pos, kStringLengthBytes + length, alignment);
  return true;
}

bool ReadChunk(const MemoryChunk& chunk, uint64_t* pos, uint64_t n, MemoryChunk* out) {
  if (pos == nullptr || out == nullptr || !Fits(chunk.size(), *pos, n)) return false;
  // An empty chunk is a valid result and resets `out` without asking for a sub-chunk.
  if (n == 0) {
    out->Reset();
  } else if (!chunk.GetSubChunk(*pos, n, out)) {
    return false;
  }
  *pos += n;
  return true;
}

bool ReadChunkAligned(const MemoryChunk& chunk, uint64_t* pos, uint64_t n, uint64_t alignment,
                      MemoryChunk* out) {
  const uint64_t start = pos == nullptr ? 0 : *pos;
  if (!ReadChunk(chunk, pos, n, out)) return false;
  *pos = PositionAfterField(start, n, alignment);
  return true;
}

bool ReadSizedChunkAligned(const MemoryChunk& chunk, uint64_t* pos, uint64_t alignment,
                           MemoryChunk* out) {
  uint64_t size = 0;
  // The size field is padded too, so at alignment 16 the data starts 16 bytes after it. If the
  // chunk then fails to fit, *pos has already moved past the size field.
  return ReadBytesAligned(chunk.data(), chunk.size(), pos, sizeof(size), alignment, &size) &&
         ReadChunkAligned(chunk, pos, size, alignment, out);
}

bool WriteBytes(const void* data, uint64_t n, uint64_t capacity, uint64_t* pos, char* buffer) {
  if (pos == nullptr || !Fits(capacity, *pos, n)) return false;
  if (n != 0) {
    if (data == nullptr || buffer == nullptr) return false;
    std::memcpy(buffer + *pos, data, n);
  }
  *pos += n;
  return true;
}

bool WritePadded(const void* data, uint64_t n, uint64_t alignment,
                 StoragePersisterInterface* persister) {
  // No padding is attempted once the data write has failed.
  return persister != nullptr && persister->Write(data, n) &&
         WriteZeros(RoundUpToAlignment(n, alignment) - n, persister);
}

bool WriteStringPadded(const char* data, uint64_t length, uint64_t alignment,
                       StoragePersisterInterface* persister) {
  if (persister == nullptr || length > std::numeric_limits<uint32_t>::max()) return false;
  const uint32_t stored = static_cast<uint32_t>(length);
  // The padding counts the length field as well: 5 characters at alignment 8 make 9 bytes and get
  // 7 zeros, matching `ReadStringAligned`.
  const uint64_t field = kStringLengthBytes + length;
  return persister->Write(&stored, sizeof(stored)) && persister->Write(data, length) &&
         WriteZeros(RoundUpToAlignment(field, alignment) - field, persister);
}

bool WriteChunkPadded(const MemoryChunk& chunk, uint64_t alignment,
                      StoragePersisterInterface* persister) {
  return WritePadded(chunk.data(), chunk.size(), alignment, persister);
}

bool WriteSizedChunkPadded(const MemoryChunk& chunk, uint64_t alignment,
                           StoragePersisterInterface* persister) {
  const uint64_t size = chunk.size();
  return WritePadded(&size, sizeof(size), alignment, persister) &&
         WriteChunkPadded(chunk, alignment, persister);
}

// Stores seven bits per byte, lowest group first, with the high bit set on all but the last byte:
// 300 becomes 0xAC 0x02. The caller must provide room for up to five bytes, as nothing is checked
// here. Returns the position after the last byte written.
char* EncodeVarint32(char* out, uint32_t value) {
  while (value >= 0x80) {
    *out++ = static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  *out++ = static_cast<char>(value);
  return out;
}

void AppendVarint32(std::string* text, uint32_t value) {
  char bytes[kMaxVarint32Bytes];
  text->append(bytes, EncodeVarint32(bytes, value) - bytes);
}

const char* DecodeVarint32(const char* p, const char* end, uint32_t* value) {
  if (p == nullptr || end == nullptr || p >= end) return nullptr;
  const int available = static_cast<int>(std::min<ptrdiff_t>(end - p, kMaxVarint32Bytes));
  uint32_t result = 0;
  for (int i = 0; i < available; ++i) {
    // The cast to unsigned char keeps bytes from 0x80 up from being sign-extended into the result.
    const uint32_t byte = static_cast<unsigned char>(p[i]);
    result |= (byte & 0x7F) << (7 * i);
    // A clear high bit ends the number: 0xAC 0x02 gives 44 + (2 << 7) = 300 and returns p + 2.
    if ((byte & 0x80) == 0) {
      if (value != nullptr) *value = result;
      return p + i + 1;
    }
  }
  // No final byte turned up, because the input was cut short or the number runs too long; *value
  // is untouched.
  return nullptr;
}

bool DecodeVarint32List(const std::string& text, std::vector<uint32_t>* out) {
  if (out != nullptr) out->clear();
  const char* p = text.data();
  const char* const end = p + text.size();
  // Each decoded number takes at least one byte, so the loop ends. Empty text gives true and an
  // empty list. After a failure `out` keeps the numbers decoded before the bad one, and a null
  // `out` merely checks the text.
  while (p < end) {
    uint32_t value = 0;
    p = DecodeVarint32(p, end, &value);
    if (p == nullptr) return false;
    if (out != nullptr) out->push_back(value);
  }
  return true;
}

bool ReadVarint32(const std::string& text, int* pos, uint32_t* value) {
  if (pos == nullptr || *pos < 0 || static_cast<uint64_t>(*pos) >= text.size()) return false;
  uint32_t decoded = 0;
  const char* next = DecodeVarint32(text.data() + *pos, text.data() + text.size(), &decoded);
  if (next == nullptr) return false;
  const ptrdiff_t after = next - text.data();
  // The cursor is an int, so an end beyond its range fails before *value or *pos changes.
  if (after > std::numeric_limits<int>::max()) return false;
  if (value != nullptr) *value = decoded;
  *pos = static_cast<int>(after);
  return true;
}

}  // namespace i18n_input::engine
