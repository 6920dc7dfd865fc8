// The pieces that the writers here build stored images from: little-endian numbers, fields
// padded to the alignment of every image, and the bytes that a save writes.
#ifndef KEYLATTICE_TOOLS_STORAGE_IMAGE_BYTES_H_
#define KEYLATTICE_TOOLS_STORAGE_IMAGE_BYTES_H_

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

namespace i18n_input::engine {

class StoragePersisterInterface;

// Every field of a stored image starts at a multiple of this.
inline constexpr uint64_t kImageAlignment = 8;

// The bytes of a number as images store it.
template <typename T>
std::string LittleEndianBytes(T value) {
  static_assert(std::endian::native == std::endian::little, "stored images are little-endian");
  std::string bytes(sizeof(T), '\0');
  std::memcpy(bytes.data(), &value, sizeof(T));
  return bytes;
}

template <typename T>
void AppendLittleEndian(std::string* out, T value) {
  out->append(LittleEndianBytes(value));
}

// Zero bytes up to the next multiple of the alignment.
void PadToAlignment(std::string* bytes);
std::string Padded(std::string bytes);

// A string field: u32 length, the bytes, padding.
std::string StringField(std::string_view text);

// A sized field: u64 size, the bytes, padding.
std::string SizedField(std::string_view bytes);

// The bytes that `write` sends to a memory persister; empty when it fails or writes nothing.
std::string BytesWrittenBy(const std::function<bool(StoragePersisterInterface*)>& write);

}  // namespace i18n_input::engine

#endif  // KEYLATTICE_TOOLS_STORAGE_IMAGE_BYTES_H_
