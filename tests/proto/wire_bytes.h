// Protobuf wire bytes written by hand, so that tests check the schemas against the wire format
// itself rather than against the runtime's own encoder.
#ifndef KEYLATTICE_TESTS_PROTO_WIRE_BYTES_H_
#define KEYLATTICE_TESTS_PROTO_WIRE_BYTES_H_

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace i18n_input::engine::testing {

enum WireType : int { kVarint = 0, kFixed64 = 1, kLengthDelimited = 2, kFixed32 = 5 };

// The base-128 varint of `value`; a negative int32 is passed sign-extended and takes ten bytes.
inline std::string Varint(uint64_t value) {
  std::string bytes;
  while (value >= 0x80) {
    bytes.push_back(static_cast<char>(value | 0x80));
    value >>= 7;
  }
  bytes.push_back(static_cast<char>(value));
  return bytes;
}

inline std::string Tag(int field, WireType type) {
  return Varint(static_cast<uint64_t>(field) << 3 | type);
}

inline std::string VarintField(int field, int64_t value) {
  return Tag(field, kVarint) + Varint(static_cast<uint64_t>(value));
}

inline std::string FloatField(int field, float value) {
  char bytes[sizeof(float)];
  std::memcpy(bytes, &value, sizeof(bytes));  // The test machines are little-endian.
  return Tag(field, kFixed32) + std::string(bytes, sizeof(bytes));
}

inline std::string LengthField(int field, std::string_view payload) {
  return Tag(field, kLengthDelimited) + Varint(payload.size()) + std::string(payload);
}

}  // namespace i18n_input::engine::testing

#endif  // KEYLATTICE_TESTS_PROTO_WIRE_BYTES_H_
