// The 6-byte payload that a user dictionary keeps with every entry, and the two codecs of its
// first word. Little-endian:
//
//   0-3  u32 word, laid out by the codec
//   4-5  u16 day of the last change: days since 1970-01-01 UTC, modulo 65536
//
// Word of files of major version 2 or 3, and of all new content (`PayloadEncoderV21`):
//
//   bits  0-26  count (larger counts are stored as 0x7ffffff)
//   bit     27  value_key: the entry is stored under the key made of the value's own characters
//   bits 28-29  kind (the low two bits of the kind given)
//   bit     30  canonical: the key holds only canonical tokens
//   bit     31  modified: changed since the application last marked it unmodified
//
// Word of files of major version 0 or 1 (`PayloadEncoderV10`), which keep no kind:
//
//   bits  0-29  count (larger counts are stored as 0x3fffffff)
//   bit     30  canonical
//   bit     31  modified
//
// It decodes with value_key clear and kind 0 for a canonical entry, else 2.
#ifndef KEYLATTICE_USER_USER_DICTIONARY_PAYLOAD_H_
#define KEYLATTICE_USER_USER_DICTIONARY_PAYLOAD_H_

#include <cstdint>
#include <memory>

#include "storage/memory_chunk.h"

namespace i18n_input::engine::hmm::user_dictionary {

// Kinds order entries by strength, the strongest first.
inline constexpr uint32_t kTypedKind = 0;      // what the user typed, or the canonical reading
inline constexpr uint32_t kCompletedKind = 1;  // typed, then continued by the canonical reading
inline constexpr uint32_t kDerivedKind = 2;    // any other derived key; never counted in the total

// The fields of one decoded payload.
struct PayloadFields {
  uint32_t count = 0;
  bool modified = false;
  bool canonical = false;
  bool value_key = false;
  uint16_t day = 0;
  uint32_t kind = 0;

  friend bool operator==(const PayloadFields&, const PayloadFields&) = default;
};

class PayloadEncoderInterface {
 public:
  static constexpr uint32_t kPayloadSize = 6;

  virtual ~PayloadEncoderInterface() = default;

  virtual uint32_t GetPayloadSize() const { return kPayloadSize; }
  // The largest count that the layout keeps; larger ones are stored as this.
  virtual uint32_t GetMaxCount() const = 0;
  // Makes `out` exactly the 6 payload bytes; false when it is null or cannot be resized.
  virtual bool Encode(uint32_t count, bool modified, bool canonical, bool value_key, uint16_t day,
                      uint32_t kind, MemoryChunk* out) const = 0;
  // Reads the fields whose pointers are given. False, with nothing written, when `in` holds
  // fewer than 4 bytes, or fewer than 6 when the day is asked for.
  virtual bool Decode(const MemoryChunk& in, uint32_t* count, bool* modified, bool* canonical,
                      bool* value_key, uint16_t* day, uint32_t* kind) const = 0;

  bool EncodeFields(const PayloadFields& fields, MemoryChunk* out) const {
    return Encode(fields.count, fields.modified, fields.canonical, fields.value_key, fields.day,
                  fields.kind, out);
  }
  bool DecodeFields(const MemoryChunk& in, PayloadFields* fields) const {
    return Decode(in, &fields->count, &fields->modified, &fields->canonical, &fields->value_key,
                  &fields->day, &fields->kind);
  }
};

class PayloadEncoderV21 final : public PayloadEncoderInterface {
 public:
  static constexpr uint32_t kMaxCount = 0x7ffffff;

  uint32_t GetMaxCount() const override { return kMaxCount; }

  bool Encode(uint32_t count, bool modified, bool canonical, bool value_key, uint16_t day,
              uint32_t kind, MemoryChunk* out) const override;
  bool Decode(const MemoryChunk& in, uint32_t* count, bool* modified, bool* canonical,
              bool* value_key, uint16_t* day, uint32_t* kind) const override;
};

class PayloadEncoderV10 final : public PayloadEncoderInterface {
 public:
  static constexpr uint32_t kMaxCount = 0x3fffffff;

  uint32_t GetMaxCount() const override { return kMaxCount; }

  // The value_key flag and the kind are not stored.
  bool Encode(uint32_t count, bool modified, bool canonical, bool value_key, uint16_t day,
              uint32_t kind, MemoryChunk* out) const override;
  bool Decode(const MemoryChunk& in, uint32_t* count, bool* modified, bool* canonical,
              bool* value_key, uint16_t* day, uint32_t* kind) const override;
};

// The codec of a file of the major version.
std::unique_ptr<PayloadEncoderInterface> NewPayloadEncoder(uint32_t major_version);

}  // namespace i18n_input::engine::hmm::user_dictionary

#endif  // KEYLATTICE_USER_USER_DICTIONARY_PAYLOAD_H_
