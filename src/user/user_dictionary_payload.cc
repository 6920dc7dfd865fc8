/*
 * Packs an entry's count, flags and kind into one 32-bit word and puts the 16-bit day behind it.
 * Both Encode methods build the word and leave sizing and copying to WritePayload; both Decode
 * methods get it back through ReadPayload, which checks the length before touching a caller's
 * variable, and hand out fields through Put, which skips null pointers. The two layouts share bits
 * 30 and 31 but differ on bits 27 to 29, so a payload must be decoded by the layout that encoded
 * it.
 */
#include "user/user_dictionary_payload.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace i18n_input::engine::hmm::user_dictionary {
namespace {

constexpr uint64_t kWordSize = 4;
constexpr uint32_t kModifiedBit = 1u << 31;
constexpr uint32_t kCanonicalBit = 1u << 30;
// V10 counts reach up through bit 29, so this bit is a flag only in V21 words.
constexpr uint32_t kValueKeyBit = 1u << 27;
constexpr uint32_t kKindShift = 28;
constexpr uint32_t kKindMask = 3;

uint32_t Flags(bool modified, bool canonical) {
  return (modified ? kModifiedBit : 0) | (canonical ? kCanonicalBit : 0);
}

bool WritePayload(uint32_t word, uint16_t day, MemoryChunk* out) {
  if (out == nullptr) return false;
  if (out->size() != PayloadEncoderInterface::kPayloadSize &&
      !out->Resize(PayloadEncoderInterface::kPayloadSize)) {
    return false;
  }
  char* bytes = out->mutable_data();
  if (bytes == nullptr) return false;
  std::memcpy(bytes, &word, sizeof(word));
  std::memcpy(bytes + kWordSize, &day, sizeof(day));
  return true;
}

// The word, and the day when it is asked for; false when the payload is too short for them.
bool ReadPayload(const MemoryChunk& in, uint32_t* word, uint16_t* day) {
  if (in.size() < kWordSize ||
      (day != nullptr && in.size() < PayloadEncoderInterface::kPayloadSize)) {
    return false;
  }
  std::memcpy(word, in.data(), sizeof(*word));
  if (day != nullptr) std::memcpy(day, in.data() + kWordSize, sizeof(*day));
  return true;
}

template <typename T>
void Put(T* out, T value) {
  if (out != nullptr) *out = value;
}

}  // namespace

bool PayloadEncoderV21::Encode(uint32_t count, bool modified, bool canonical, bool value_key,
                               uint16_t day, uint32_t kind, MemoryChunk* out) const {
  // The count is clamped, not masked: 0x8000000 would otherwise set the value_key bit. Count 5
  // with value_key, kind 1 and canonical gives 0x5 | 0x8000000 | 0x10000000 | 0x40000000 =
  // 0x58000005.
  const uint32_t word = std::min(count, kMaxCount) | (value_key ? kValueKeyBit : 0) |
                        (kind & kKindMask) << kKindShift | Flags(modified, canonical);
  return WritePayload(word, day, out);
}

bool PayloadEncoderV21::Decode(const MemoryChunk& in, uint32_t* count, bool* modified,
                               bool* canonical, bool* value_key, uint16_t* day,
                               uint32_t* kind) const {
  uint32_t word = 0;
  if (!ReadPayload(in, &word, day)) return false;
  Put(count, word & kMaxCount);
  Put(modified, (word & kModifiedBit) != 0);
  Put(canonical, (word & kCanonicalBit) != 0);
  Put(value_key, (word & kValueKeyBit) != 0);
  // The shift binds before the mask, which then drops the canonical and modified bits: 0x58000005
  // >> 28 is 5, and 5 & 3 is kind 1.
  Put(kind, word >> kKindShift & kKindMask);
  return true;
}

bool PayloadEncoderV10::Encode(uint32_t count, bool modified, bool canonical, bool /*value_key*/,
                               uint16_t day, uint32_t /*kind*/, MemoryChunk* out) const {
  return WritePayload(std::min(count, kMaxCount) | Flags(modified, canonical), day, out);
}

bool PayloadEncoderV10::Decode(const MemoryChunk& in, uint32_t* count, bool* modified,
                               bool* canonical, bool* value_key, uint16_t* day,
                               uint32_t* kind) const {
  uint32_t word = 0;
  if (!ReadPayload(in, &word, day)) return false;
  const bool is_canonical = (word & kCanonicalBit) != 0;
  Put(count, word & kMaxCount);
  Put(modified, (word & kModifiedBit) != 0);
  Put(canonical, is_canonical);
  Put(value_key, false);
  // Kind 1 never comes out here: an entry encoded with it returns as 0 or 2, by its canonical bit
  // alone.
  Put(kind, is_canonical ? kTypedKind : kDerivedKind);
  return true;
}

std::unique_ptr<PayloadEncoderInterface> NewPayloadEncoder(uint32_t major_version) {
  // A failed allocation yields a null pointer rather than an exception, so callers must check the
  // result.
  if (major_version > 1)
    return std::unique_ptr<PayloadEncoderInterface>(new (std::nothrow) PayloadEncoderV21);
  return std::unique_ptr<PayloadEncoderInterface>(new (std::nothrow) PayloadEncoderV10);
}

}  // namespace i18n_input::engine::hmm::user_dictionary
