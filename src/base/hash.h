// The string hashes of the engine. `HashString32` places std::string keys in hash maps and the
// registries' alias tables, `Fingerprint64` the registries' class-name tables; neither value is
// ever stored. `MurmurHash64A` drives the minimal perfect hash, whose stored images are built for
// it.
#ifndef KEYLATTICE_BASE_HASH_H_
#define KEYLATTICE_BASE_HASH_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace i18n_input::engine {

// The seed of `hash<std::string>` and of the alias tables.
inline constexpr uint32_t kStringHashSeed = 314159265;

// Hashes 16-bit little-endian units (a last odd byte is a unit of its own) with a rotating pair
// of prime multipliers. The empty string hashes to `seed`.
uint32_t HashString32(const char* data, uint64_t length, uint32_t seed);

// A well-mixed 64-bit hash; the empty string hashes to 0x9ae16a3b2f90404f.
uint64_t Fingerprint64(const char* data, uint64_t length);

// The published 64-bit MurmurHash, variant A. `length` must not be negative.
uint64_t MurmurHash64A(const void* data, int length, uint64_t seed);

template <typename T>
struct hash;

// The hash of every hash map keyed by std::string. It also takes views, so a lookup by
// std::string_view needs no copy.
template <>
struct hash<std::string> {
  using is_transparent = void;
  size_t operator()(std::string_view s) const {
    return HashString32(s.data(), s.size(), kStringHashSeed);
  }
};

}  // namespace i18n_input::engine

#endif  // KEYLATTICE_BASE_HASH_H_
