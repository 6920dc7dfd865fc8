#include "fuzz/checksum_repair.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/crc.h"

namespace i18n_input::engine::fuzz {
namespace {

// User dictionary file: u64 checksum, then the two version words that it covers.
constexpr size_t kUserHeaderSize = 16;
constexpr size_t kChecksumOffset = 8;

// Double-array trie: tag, u64 checksum, a header of 536 bytes (u32 unit count at 12), the units.
constexpr std::string_view kTrieTag("DA-TRIE\0", 8);
constexpr size_t kTrieHeaderSize = 536;
constexpr size_t kTrieUnitCountField = 16 + 12;
constexpr size_t kTrieUnitSize = 8;

// Slot table: tag, u64 checksum, two u32 header words (the slot count second) that it covers,
// then the slots.
constexpr std::string_view kTableTag("P-TABLE\0", 8);
constexpr size_t kTableHeaderSize = 8;
constexpr size_t kTableCountField = 16 + 4;
constexpr size_t kTableSlotSize = 4;

uint32_t LoadU32(const char* bytes) {
  uint32_t value;
  std::memcpy(&value, bytes, sizeof(value));
  return value;
}

// The checksum of degree `degree` over two pieces, stored as a u64 at `at`.
void StoreChecksum(int degree, const char* first, size_t first_size, const char* second,
                   size_t second_size, char* at) {
  const CRC* crc = CRC::Default(degree, 0);
  if (crc == nullptr) return;
  uint64_t lo = 0;
  uint64_t hi = 0;
  crc->Empty(&lo, &hi);
  crc->Extend(&lo, &hi, first, first_size);
  if (second_size > 0) crc->Extend(&lo, &hi, second, second_size);
  std::memcpy(at, &lo, sizeof(lo));
}

// Calls `repair(offset)` for every place where `tag` starts.
template <typename Repair>
void ForEachTag(const std::string& image, std::string_view tag, Repair repair) {
  for (size_t at = image.find(tag); at != std::string::npos; at = image.find(tag, at + 1)) {
    repair(at);
  }
}

}  // namespace

void RepairUserDictionaryHeader(std::string* image) {
  if (image->size() < kUserHeaderSize) return;
  char* bytes = image->data();
  StoreChecksum(32, bytes + kChecksumOffset, kUserHeaderSize - kChecksumOffset, nullptr, 0, bytes);
}

void RepairEmbeddedChecksums(std::string* image) {
  char* bytes = image->data();
  const size_t size = image->size();
  ForEachTag(*image, kTrieTag, [&](size_t at) {
    const size_t units_at = at + 16 + kTrieHeaderSize;
    if (units_at > size) return;
    const uint64_t units_size = uint64_t{LoadU32(bytes + at + kTrieUnitCountField)} * kTrieUnitSize;
    if (units_size > size - units_at) return;
    StoreChecksum(64, bytes + at + 16, kTrieHeaderSize, bytes + units_at, units_size,
                  bytes + at + kChecksumOffset);
  });
  ForEachTag(*image, kTableTag, [&](size_t at) {
    const size_t slots_at = at + 16 + kTableHeaderSize;
    if (slots_at > size) return;
    const uint64_t slots_size = uint64_t{LoadU32(bytes + at + kTableCountField)} * kTableSlotSize;
    if (slots_size > size - slots_at) return;
    StoreChecksum(64, bytes + at + 16, kTableHeaderSize, bytes + slots_at, slots_size,
                  bytes + at + kChecksumOffset);
  });
}

}  // namespace i18n_input::engine::fuzz
