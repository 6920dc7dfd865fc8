/*
 * Loads a perfect hash from a stored image and turns keys into indices with two bit vectors. Load
 * builds and checks everything in local objects and touches the members only after the last check,
 * so a refused image changes nothing. Lookup then reads the members with no range checks of its
 * own, relying on the sizes that Load compared.
 */
#include "storage/perfect_hash.h"

#include <climits>

#include "base/hash.h"
#include "storage/framing.h"

namespace i18n_input::engine {
namespace {

constexpr uint64_t kAlignment = 8;

// Maps the bit vector stored in the next sized chunk of `image` into `vector`.
bool ReadBitVector(const MemoryChunk& image, uint64_t* pos, MemoryChunk* bytes,
                   hmm::BitVector* vector) {
  return ReadSizedChunkAligned(image, pos, kAlignment, bytes) &&
         vector->Map(bytes->data(), bytes->size()) != 0;
}

}  // namespace

uint64_t MinimalPerfectHash::Load(const MemoryChunk& image) {
  uint64_t pos = 0;
  uint64_t seed = 0;
  uint32_t n = 0;
  if (!ReadBytesAligned(image.data(), image.size(), &pos, sizeof(seed), kAlignment, &seed) ||
      !ReadBytesAligned(image.data(), image.size(), &pos, sizeof(n), kAlignment, &n) || n == 0) {
    return 0;
  }
  MemoryChunk g_bytes;
  MemoryChunk used_bytes;
  hmm::BitVector g;
  hmm::BitVector used;
  if (!ReadBitVector(image, &pos, &g_bytes, &g) ||
      !ReadBitVector(image, &pos, &used_bytes, &used)) {
    return 0;
  }
  // Every lookup reads bits below 2n of both and ranks `used`.
  const uint64_t positions = uint64_t{2} * n;
  if (g.size() < positions || used.size() < positions || !used.has_rank()) return 0;
  loaded_ = true;
  seed_ = seed;
  n_ = n;
  g_ = g;
  used_ = used;
  g_bytes_ = std::move(g_bytes);
  used_bytes_ = std::move(used_bytes);
  return pos;
}

uint32_t MinimalPerfectHash::Lookup(const char* key, uint64_t length) const {
  // The `loaded_` test also keeps the remainders below from dividing by an `n_` of 0. The hash
  // function takes its length as an int, so a longer key gets 0 too.
  if (!loaded_ || length > INT_MAX) return 0;
  const uint64_t h = MurmurHash64A(key, static_cast<int>(length), seed_);
  const uint64_t i0 = (h & 0xFFFFFFFF) % n_;
  // For n = 10, a low half of 23 and a high half of 47 give i0 = 3 and i1 = 17. If bits 3 and 17
  // of g differ, the index is the count of ones in `used` below 17, otherwise below 3.
  const uint64_t i1 = (h >> 32) % n_ + n_;
  const uint64_t chosen = g_.Get(i0) != g_.Get(i1) ? i1 : i0;
  return static_cast<uint32_t>(used_.Rank1(chosen));
}

}  // namespace i18n_input::engine
