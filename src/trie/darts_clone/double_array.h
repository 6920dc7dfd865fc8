// Traversal of a double array of 32-bit units in the layout that the static key sets of the
// darts-clone kind are written in. The array is read in place and every step is bounds-checked,
// so a damaged array ends a walk instead of reading past it.
//
//   offset     u >> 10, shifted left by 8 more when bit 9 is set
//   label      u & 0x800000ff (a unit that holds a value never matches a byte)
//   has value  bit 8; the value is the low 31 bits of the unit at p ^ offset(p)
//
// From position p, byte c leads to q = p ^ offset(p) ^ c when label(q) is c. The root is 0.
#ifndef KEYLATTICE_TRIE_DARTS_CLONE_DOUBLE_ARRAY_H_
#define KEYLATTICE_TRIE_DARTS_CLONE_DOUBLE_ARRAY_H_

#include <cstdint>
#include <cstring>

namespace i18n_input::engine::hmm {

class DoubleArray {
 public:
  // The results of `Traverse` besides a value.
  static constexpr int kNoValue = -1;
  static constexpr int kNoPath = -2;

  // Reads `count` units at `units` (unaligned), which must outlive the array.
  void SetArray(const char* units, uint64_t count) {
    units_ = units;
    count_ = count;
  }
  void Clear() { SetArray(nullptr, 0); }
  uint64_t size() const { return count_; }

  // Follows `length` bytes of `key` from *node_pos, starting at *key_pos. Gives the value (0 or
  // more) when the walk ends on a key, kNoValue when it ends on a node without one, and kNoPath
  // when the path does not exist. *node_pos and *key_pos are left after the last byte followed.
  int Traverse(const char* key, uint64_t* node_pos, uint64_t* key_pos, uint64_t length) const {
    uint64_t id = *node_pos;
    uint32_t unit;
    if (!Unit(id, &unit)) return kNoPath;
    for (; *key_pos < length; ++*key_pos) {
      const auto byte = static_cast<unsigned char>(key[*key_pos]);
      id ^= Offset(unit) ^ byte;
      if (!Unit(id, &unit) || (unit & 0x800000ffu) != byte) return kNoPath;
      *node_pos = id;
    }
    if (!(unit & (1u << 8))) return kNoValue;
    uint32_t leaf;
    if (!Unit(id ^ Offset(unit), &leaf)) return kNoPath;
    return static_cast<int>(leaf & 0x7fffffffu);
  }

 private:
  static uint64_t Offset(uint32_t unit) { return (unit >> 10) << ((unit & (1u << 9)) >> 6); }
  bool Unit(uint64_t id, uint32_t* unit) const {
    if (id >= count_) return false;
    std::memcpy(unit, units_ + id * 4, 4);
    return true;
  }

  const char* units_ = nullptr;
  uint64_t count_ = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TRIE_DARTS_CLONE_DOUBLE_ARRAY_H_
