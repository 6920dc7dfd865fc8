// The stored layout of the double-array trie and the accessors of its unit array.
//
//   offset  size  field
//   0       8     "DA-TRIE" and one zero byte
//   8       8     u64 checksum: degree-64 CRC of the header followed by the units
//   16      536   header
//   552     8n    n units, each i32 base then i32 check
//
// Header, from its start:
//
//   0    u32 reserved (0)      4    u32 wildcard byte      8    u32 number of keys
//   12   u32 n (256 ... 2^29 - 1)                          16   u32 alphabet size A (1 ... 256)
//   20   code to byte [256]    276  byte to code [256]     532  u32 reserved (0)
//
// Codes follow ascending byte order; byte 0 is always in the alphabet with code 0 (the
// end-of-key label) and the wildcard byte never is.
//
// Units: unit 0 heads the free list (check = minus the first free unit, base = minus the last);
// unit 1 is the root (base 1, check 1). A used unit t = base[p] + label has check p. A key ends
// at the unit reached from its last node by label 0; that unit's base holds the value and its
// index is the key id. Free units have base <= 0 and check <= 0 and form a doubly linked list in
// ascending order: check = minus the next one, base = minus the previous one, 0 at the ends.
#ifndef KEYLATTICE_TRIE_DA_DA_UNITS_H_
#define KEYLATTICE_TRIE_DA_DA_UNITS_H_

#include <cstdint>

#include "storage/framing.h"

namespace i18n_input::engine::hmm::da {

inline constexpr char kMagic[8] = {'D', 'A', '-', 'T', 'R', 'I', 'E', '\0'};
inline constexpr uint64_t kMagicSize = 8;
inline constexpr uint64_t kChecksumSize = 8;
inline constexpr uint64_t kHeaderOffset = kMagicSize + kChecksumSize;
inline constexpr uint64_t kHeaderSize = 536;
inline constexpr uint64_t kUnitsOffset = kHeaderOffset + kHeaderSize;
inline constexpr uint64_t kUnitSize = 8;

// Header fields, as offsets from the header's start.
inline constexpr uint64_t kWildcardField = 4;
inline constexpr uint64_t kNumKeysField = 8;
inline constexpr uint64_t kNumUnitsField = 12;
inline constexpr uint64_t kAlphabetSizeField = 16;
inline constexpr uint64_t kCodeToByteTable = 20;
inline constexpr uint64_t kByteToCodeTable = 276;

inline constexpr uint32_t kMinUnits = 256;
inline constexpr uint32_t kMaxUnits = 0x1fffffff;
inline constexpr uint32_t kGrowthStep = 256;

inline constexpr uint32_t kFreeListHead = 0;
inline constexpr uint32_t kRoot = 1;
inline constexpr uint8_t kEndLabel = 0;
// Labels are bytes: a node has at most this many children, at base + 0 ... base + kMaxLabel.
inline constexpr uint32_t kNumLabels = 256;
inline constexpr int64_t kMaxLabel = kNumLabels - 1;

// Keys are at most this long; with the end label a path has at most 64 steps below the root.
inline constexpr uint64_t kMaxKeyLength = 63;
// Any used unit reaches the root in at most this many steps.
inline constexpr int kMaxDepth = 65;

// Read access to n units. Every index is checked by the caller against `size()`.
class ConstUnits {
 public:
  ConstUnits() = default;
  ConstUnits(const char* data, uint32_t n) : data_(data), n_(n) {}

  uint32_t size() const { return n_; }
  int32_t base(uint32_t i) const { return LoadUnaligned<int32_t>(data_ + uint64_t{i} * kUnitSize); }
  int32_t check(uint32_t i) const {
    return LoadUnaligned<int32_t>(data_ + uint64_t{i} * kUnitSize + 4);
  }
  // The unit reached from `s` by `label` when that index exists, else 0 (never a child).
  uint32_t Child(uint32_t s, uint8_t label) const {
    const int64_t t = int64_t{base(s)} + label;
    return (t > 0 && t < n_) ? static_cast<uint32_t>(t) : 0;
  }
  // Whether `t` is used as the child of `s` (the root is nobody's child).
  bool IsChild(uint32_t s, uint32_t t) const {
    return t > kRoot && t < n_ && check(t) == static_cast<int32_t>(s);
  }
  // The parent of a used unit when it is a unit index, else 0.
  uint32_t Parent(uint32_t t) const {
    const int32_t p = check(t);
    return (p >= 1 && static_cast<uint32_t>(p) < n_) ? static_cast<uint32_t>(p) : 0;
  }
  // Whether `t` ends a key: a used unit at its parent's label-0 position.
  bool IsKeyEnd(uint32_t t) const {
    if (t <= kRoot || t >= n_) return false;
    const int32_t p = check(t);
    return p >= 1 && static_cast<uint32_t>(p) < n_ && base(static_cast<uint32_t>(p)) == int64_t{t};
  }

 private:
  const char* data_ = nullptr;
  uint32_t n_ = 0;
};

}  // namespace i18n_input::engine::hmm::da

#endif  // KEYLATTICE_TRIE_DA_DA_UNITS_H_
