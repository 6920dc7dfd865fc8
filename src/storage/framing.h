// The framing of stored images. Every image is a sequence of fields, each starting at a multiple
// of the alignment (8 throughout the engine) and followed by zero bytes up to the next one, so
// that a mapped image is read in place. Integers are little-endian.
//
//   raw bytes     n bytes, padding                       (n known from elsewhere)
//   string        u32 L, L bytes, padding so that 4 + L is a multiple of the alignment
//   type name     a string of at most 128 bytes, each below 0x80
//   sized chunk   u64 S, padding, S bytes, padding
//   varint32      1 to 5 bytes of 7 bits each, lowest first; the high bit marks "more follows"
//
// Readers take a buffer and a position that they advance; each checks its bytes against the bytes
// left after the position, so a position past the end makes every later read fail. On failure a
// reader returns false and leaves the position and its output as they were (unless noted).
// Writers append to a persister and stop at the first write that fails. Nothing here logs: a
// loader that gets false gives up the whole image.
#ifndef KEYLATTICE_STORAGE_FRAMING_H_
#define KEYLATTICE_STORAGE_FRAMING_H_

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace i18n_input::engine {

class MemoryChunk;
class StoragePersisterInterface;

// The value of type T whose bytes lie at `bytes`, in the processor's order, which need not be
// aligned; and the other way.
template <typename T>
T LoadUnaligned(const char* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof(value));
  return value;
}
template <typename T>
void StoreUnaligned(char* bytes, T value) {
  std::memcpy(bytes, &value, sizeof(value));
}

// The first `n` bytes at `bytes`, at most 8, as a little-endian word; missing bytes count as zero.
// On a little-endian processor a short value is read as two loads that overlap inside its `n`
// bytes: the bytes they share agree, so or-ing them at their places gives the value.
inline uint64_t LoadLittleEndianWord(const char* bytes, uint64_t n) {
  if constexpr (std::endian::native == std::endian::little) {
    if (n >= sizeof(uint64_t)) return LoadUnaligned<uint64_t>(bytes);
    if (n >= sizeof(uint32_t)) {
      return uint64_t{LoadUnaligned<uint32_t>(bytes)} |
             uint64_t{LoadUnaligned<uint32_t>(bytes + n - sizeof(uint32_t))}
                 << (8 * (n - sizeof(uint32_t)));
    }
    if (n == 0) return 0;
    const uint64_t half = n / 2;
    return uint64_t{static_cast<unsigned char>(bytes[0])} |
           uint64_t{static_cast<unsigned char>(bytes[half])} << (8 * half) |
           uint64_t{static_cast<unsigned char>(bytes[n - 1])} << (8 * (n - 1));
  }
  const uint64_t length = n < sizeof(uint64_t) ? n : sizeof(uint64_t);
  uint64_t word = 0;
  for (uint64_t i = 0; i < length; ++i) {
    word |= uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  }
  return word;
}

// The longest type name that an image may carry.
inline constexpr uint64_t kMaxTypeNameLength = 128;

// `x` rounded up to a multiple of `alignment`; an alignment of 0 or 1 leaves it as it is. A
// result past the largest u64 gives the largest u64, a position that nothing fits after.
uint64_t RoundUpToAlignment(uint64_t x, uint64_t alignment);

// Readers over a byte buffer of `size` bytes.

// Copies `n` bytes at *pos to `out`.
bool ReadBytes(const char* buffer, uint64_t size, uint64_t* pos, uint64_t n, void* out);
// `ReadBytes`, then *pos moves to the end of the field's padding.
bool ReadBytesAligned(const char* buffer, uint64_t size, uint64_t* pos, uint64_t n,
                      uint64_t alignment, void* out);
// Appends the string at *pos to `out` and moves *pos past its bytes (not its padding).
bool ReadString(const char* buffer, uint64_t size, uint64_t* pos, std::string* out);
// `ReadString`, then *pos moves to the end of the field's padding.
bool ReadStringAligned(const char* buffer, uint64_t size, uint64_t* pos, uint64_t alignment,
                       std::string* out);
// Appends a type name to `out`. Refused when the padded field does not fit in the bytes left or
// the name is longer than `kMaxTypeNameLength`; when a byte of `out` is 0x80 or above, `out` is
// cleared and the result is false.
bool ReadTypeName(const char* buffer, uint64_t size, uint64_t* pos, uint64_t alignment,
                  std::string* out);

// Readers over a chunk. The chunks they give out are views of it; nothing is copied.

// Makes `out` view the `n` bytes at *pos (empty when `n` is 0).
bool ReadChunk(const MemoryChunk& chunk, uint64_t* pos, uint64_t n, MemoryChunk* out);
// `ReadChunk`, then *pos moves to the end of the field's padding.
bool ReadChunkAligned(const MemoryChunk& chunk, uint64_t* pos, uint64_t n, uint64_t alignment,
                      MemoryChunk* out);
// A sized chunk. When the size was read but its bytes are missing, the result is false with
// *pos left after the size field.
bool ReadSizedChunkAligned(const MemoryChunk& chunk, uint64_t* pos, uint64_t alignment,
                           MemoryChunk* out);

// Writers.

// Copies `n` bytes to `buffer` + *pos when they fit in `capacity`, and advances *pos.
bool WriteBytes(const void* data, uint64_t n, uint64_t capacity, uint64_t* pos, char* buffer);
// The bytes, then zero padding to the next multiple of `alignment`.
bool WritePadded(const void* data, uint64_t n, uint64_t alignment,
                 StoragePersisterInterface* persister);
// A string field; false for a length that does not fit in 32 bits.
bool WriteStringPadded(const char* data, uint64_t length, uint64_t alignment,
                       StoragePersisterInterface* persister);
// The chunk's bytes and their padding.
bool WriteChunkPadded(const MemoryChunk& chunk, uint64_t alignment,
                      StoragePersisterInterface* persister);
// A sized chunk: the u64 size and its padding, then `WriteChunkPadded`.
bool WriteSizedChunkPadded(const MemoryChunk& chunk, uint64_t alignment,
                           StoragePersisterInterface* persister);

// Varints.

// The most bytes that one varint32 takes.
inline constexpr int kMaxVarint32Bytes = 5;

// Writes the encoding of `value` (1 to 5 bytes) and returns the position after it.
char* EncodeVarint32(char* out, uint32_t value);
// Appends the encoding of `value` to `text`.
void AppendVarint32(std::string* text, uint32_t value);
// Decodes the varint at `p`, reading nothing at or past `end`. Returns the position after it, or
// null when it does not end before `end` or its fifth byte still has the high bit. Bits that a
// fifth byte would place above bit 31 are dropped.
const char* DecodeVarint32(const char* p, const char* end, uint32_t* value);
// Clears `out` (when given) and decodes the varints of `text` one after the other. True when the
// last one ends exactly at the end of `text` (so an empty text gives true); false on a bad varint,
// with the values before it left in `out`.
bool DecodeVarint32List(const std::string& text, std::vector<uint32_t>* out);
// Decodes the varint at *pos of `text` and moves *pos past it. False, with nothing changed, when
// *pos is not within the text or the varint is bad.
bool ReadVarint32(const std::string& text, int* pos, uint32_t* value);

}  // namespace i18n_input::engine

#endif  // KEYLATTICE_STORAGE_FRAMING_H_
