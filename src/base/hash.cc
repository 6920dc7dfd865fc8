#include "base/hash.h"

#include <cstring>

namespace i18n_input::engine {
namespace {

constexpr uint32_t kHashString32Primes[16] = {65537, 65539, 65543, 65551, 65557, 65563,
                                              65579, 65581, 65587, 65599, 65609, 65617,
                                              65629, 65633, 65647, 65651};

constexpr uint64_t k0 = 0xc3a5c85c97cb3127;
constexpr uint64_t k1 = 0xb492b66fbe98f273;
constexpr uint64_t k2 = 0x9ae16a3b2f90404f;

uint8_t Byte(const char* p) { return static_cast<uint8_t>(*p); }

uint64_t Load64(const char* p) {
  unsigned char bytes[8];
  std::memcpy(bytes, p, 8);
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

uint64_t Load32(const char* p) {
  unsigned char bytes[4];
  std::memcpy(bytes, p, 4);
  return uint64_t{bytes[0]} | uint64_t{bytes[1]} << 8 | uint64_t{bytes[2]} << 16 |
         uint64_t{bytes[3]} << 24;
}

uint64_t Rotr(uint64_t value, int shift) { return value >> shift | value << (64 - shift); }

uint64_t ShiftMix(uint64_t value) { return value ^ (value >> 47); }

uint64_t Mix16(uint64_t u, uint64_t v, uint64_t mul) {
  const uint64_t a = ShiftMix((u ^ v) * mul);
  const uint64_t b = ShiftMix((v ^ a) * mul);
  return b * mul;
}

uint64_t Hash32(const char* s, uint64_t mul, uint64_t seed0, uint64_t seed1) {
  const uint64_t a = Load64(s) * k1;
  const uint64_t b = Load64(s + 8);
  const uint64_t c = Load64(s + 24) * mul;
  const uint64_t d = Load64(s + 16) * k2;
  const uint64_t u = Rotr(a + b, 43) + Rotr(c, 30) + d + seed0;
  const uint64_t v = a + Rotr(b + k2, 18) + c + seed1;
  const uint64_t x = (u ^ v) * mul;
  const uint64_t y = (v ^ x ^ (x >> 47)) * mul;
  return y ^ (y >> 47);
}

uint64_t FingerprintUpTo16(const char* s, uint64_t length) {
  const uint64_t mul = k2 + 2 * length;
  if (length >= 8) {
    const uint64_t a = Load64(s) + k2;
    const uint64_t b = Load64(s + length - 8);
    return Mix16(Rotr(b, 37) * mul + a, (Rotr(a, 25) + b) * mul, mul);
  }
  if (length >= 4) return Mix16(length + (Load32(s) << 3), Load32(s + length - 4), mul);
  if (length > 0) {
    const uint32_t y = Byte(s) + (uint32_t{Byte(s + length / 2)} << 8);
    const uint32_t z = static_cast<uint32_t>(length) + (uint32_t{Byte(s + length - 1)} << 2);
    return ShiftMix(y * k2 ^ z * k0) * k2;
  }
  return k2;
}

uint64_t Fingerprint17To32(const char* s, uint64_t length) {
  const uint64_t mul = k2 + 2 * length;
  const uint64_t a = Load64(s) * k1;
  const uint64_t b = Load64(s + 8);
  const uint64_t c = Load64(s + length - 8) * mul;
  const uint64_t d = Load64(s + length - 16) * k2;
  return Mix16(Rotr(a + b, 43) + Rotr(c, 30) + d, a + Rotr(b + k2, 18) + c, mul);
}

uint64_t Fingerprint33To64(const char* s, uint64_t length) {
  const uint64_t mul0 = k2 - 30;
  const uint64_t mul1 = mul0 + 2 * length;
  const uint64_t h0 = Hash32(s, mul0, 0, 0);
  const uint64_t h1 = Hash32(s + length - 32, mul1, 0, 0);
  return (h1 * mul1 + h0) * mul1;
}

uint64_t Fingerprint65To96(const char* s, uint64_t length) {
  const uint64_t mul0 = k2 - 114;
  const uint64_t mul1 = mul0 + 2 * length;
  const uint64_t h0 = Hash32(s, mul0, 0, 0);
  const uint64_t h1 = Hash32(s + 32, mul1, 0, 0);
  const uint64_t h2 = Hash32(s + length - 32, mul1, h0, h1);
  return (h2 * 9 + (h0 >> 17) + (h1 >> 21)) * mul1;
}

// Four lanes each absorb 16 bytes of every 64-byte block; the last block is the input's last 64
// bytes, which may overlap the one before. Each absorption is a bijection of the lane for fixed
// input, so no lane loses what it held.
uint64_t FingerprintLong(const char* s, uint64_t length) {
  const uint64_t mul = k2 + 2 * length;
  uint64_t lanes[4] = {k0 ^ length, k1, k2, Rotr(length, 17) + k0};
  auto absorb = [&](const char* block) {
    for (int i = 0; i < 4; ++i) {
      lanes[i] = Mix16(lanes[i] ^ Load64(block + 16 * i), Load64(block + 16 * i + 8), mul);
    }
  };
  for (uint64_t offset = 0; offset + 64 < length; offset += 64) absorb(s + offset);
  absorb(s + length - 64);
  return Mix16(Mix16(lanes[0], lanes[1], mul) + lanes[2], Rotr(lanes[3], 29) ^ length, mul);
}

}  // namespace

uint32_t HashString32(const char* data, uint64_t length, uint32_t seed) {
  uint32_t h = seed;
  int i = 8;
  int j = 0;
  for (uint64_t k = 0; k < length; k += 2) {
    uint32_t unit = Byte(data + k);
    if (k + 1 < length) unit += uint32_t{Byte(data + k + 1)} << 8;
    h = unit * kHashString32Primes[i] ^ h * kHashString32Primes[j];
    i = (i + 1) & 15;
    j = (j + 1) & 15;
  }
  return h;
}

uint64_t Fingerprint64(const char* data, uint64_t length) {
  if (length <= 16) return FingerprintUpTo16(data, length);
  if (length <= 32) return Fingerprint17To32(data, length);
  if (length <= 64) return Fingerprint33To64(data, length);
  if (length <= 96) return Fingerprint65To96(data, length);
  return FingerprintLong(data, length);
}

uint64_t MurmurHash64A(const void* data, int length, uint64_t seed) {
  constexpr uint64_t m = 0xc6a4a7935bd1e995;
  constexpr int r = 47;
  const char* bytes = static_cast<const char*>(data);
  const uint64_t size = length > 0 ? static_cast<uint64_t>(length) : 0;
  uint64_t h = seed ^ (static_cast<uint64_t>(length) * m);
  const uint64_t whole = size - size % 8;
  for (uint64_t offset = 0; offset < whole; offset += 8) {
    uint64_t k = Load64(bytes + offset);
    k *= m;
    k ^= k >> r;
    k *= m;
    h = (h ^ k) * m;
  }
  if (size > whole) {
    uint64_t tail = 0;
    for (uint64_t i = size; i > whole; --i) tail = tail << 8 | Byte(bytes + i - 1);
    h = (h ^ tail) * m;
  }
  h ^= h >> r;
  h *= m;
  h ^= h >> r;
  return h;
}

}  // namespace i18n_input::engine
