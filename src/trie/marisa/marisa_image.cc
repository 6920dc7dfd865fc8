/*
 * Parses a serialized trie into a list of levels whose arrays point into the caller's bytes, which
 * must therefore outlive the image. Map checks the header and lets MapLevel recurse through the
 * nested levels, with one shared position advancing over each part in stored order.
 */
#include "trie/marisa/marisa_image.h"

#include <atomic>
#include <cstring>

namespace i18n_input::engine::hmm {
namespace {

// Fifteen characters and the terminating NUL, which the comparison includes.
constexpr char kMagic[16] = "We love Marisa.";
constexpr uint32_t kCacheRecordSize = 12;

uint32_t LoadU32(const char* p) {
  uint32_t value;
  std::memcpy(&value, p, sizeof(value));
  return value;
}

uint64_t LoadU64(const char* p) {
  uint64_t value;
  std::memcpy(&value, p, sizeof(value));
  return value;
}

// Names each mapped image, so that an agent's child tables never serve another one.
std::atomic<uint64_t> next_mapping{1};

}  // namespace

MarisaImage::CacheRecord MarisaImage::Level::Cache(uint32_t slot) const {
  const char* p = cache + uint64_t{slot} * kCacheRecordSize;
  return {LoadU32(p), LoadU32(p + 4), LoadU32(p + 8)};
}

uint64_t MarisaImage::Map(const char* data, uint64_t size) {
  if (data == nullptr || size < sizeof(kMagic) || std::memcmp(data, kMagic, sizeof(kMagic)) != 0) {
    return 0;
  }
  // Filled apart from this object, so a failure at any depth leaves the current mapping untouched.
  MarisaImage image;
  uint64_t pos = sizeof(kMagic);
  if (!image.MapLevel(data, size, &pos)) return 0;
  image.io_size_ = pos;
  image.searched_nodes_ = image.num_keys() == 0 ? 0 : image.num_nodes();
  image.mapping_ = next_mapping.fetch_add(1, std::memory_order_relaxed);
  *this = std::move(image);
  return pos;
}

// Reads one level and, nested inside it, the levels below. The checks cost no scan of the data:
// the sizes must agree and the indexes that the searches use must be there.
bool MarisaImage::MapLevel(const char* data, uint64_t size, uint64_t* pos) {
  // Levels are appended before their nested level is read, so this count also bounds the
  // recursion.
  if (levels_.size() >= kMaxLevels) return false;
  const bool top = levels_.empty();
  Level level;
  auto map_bits = [&](BitVector* v) {
    const uint64_t n = v->Map(data + *pos, size - *pos);
    *pos += n;
    // A length of 0 means the vector was refused.
    return n != 0;
  };
  const char* bytes;
  uint64_t length;
  if (!map_bits(&level.louds) || !map_bits(&level.terminal) || !map_bits(&level.link)) {
    return false;
  }
  if (level.louds.size() < 2 || !level.louds.has_select1() || (top && !level.louds.has_select0())) {
    return false;
  }
  // Eight bits give 3 nodes; the minimum of 2 checked above keeps the subtraction from wrapping.
  level.num_nodes = level.louds.size() / 2 - 1;
  if (top && !(level.terminal.has_rank() && level.terminal.has_select1())) return false;
  if (level.link.num_ones() != 0 && !level.link.has_rank()) return false;

  if (!MapStoredArray(data, size, pos, &bytes, &length) || length != level.num_nodes) return false;
  level.bases = reinterpret_cast<const unsigned char*>(bytes);

  if (!MapStoredArray(data, size, pos, &level.extras.units, &level.extras.num_bytes) ||
      level.extras.num_bytes % 4 != 0 || size - *pos < 16) {
    return false;
  }
  // Width is at byte 0 and count at byte 8; the mask between them is skipped, as Get derives it
  // from the width.
  level.extras.width = LoadU32(data + *pos);
  level.extras.count = LoadU64(data + *pos + 8);
  *pos += 16;
  if (level.extras.width > 32) return false;
  // Dividing avoids overflow in count times width: 16 bytes at width 5 hold at most 25 elements.
  // Width 0 needs no storage, since Get then returns 0.
  if (level.extras.width != 0 &&
      level.extras.count > level.extras.num_bytes * 8 / level.extras.width) {
    return false;
  }

  if (!MapStoredArray(data, size, pos, &level.tail, &level.tail_size) ||
      !map_bits(&level.tail_ends)) {
    return false;
  }

  const size_t index = levels_.size();
  levels_.push_back(level);
  if (level.link.num_ones() != 0 && level.tail_size == 0 && !MapLevel(data, size, pos)) {
    return false;
  }

  if (!MapStoredArray(data, size, pos, &bytes, &length) || length % kCacheRecordSize != 0) {
    return false;
  }
  const uint64_t cache_size = length / kCacheRecordSize;
  // A power of two lets size - 1 serve as a slot mask, 255 for 256 records, and the upper limit
  // keeps that mask within 32 bits. Zero passes and leaves the cache pointer null.
  if ((cache_size & (cache_size - 1)) != 0 || cache_size > (uint64_t{1} << 32)) return false;
  if (size - *pos < 8) return false;
  // Fetched by index because the nested call may have reallocated the vector.
  Level& mapped = levels_[index];
  if (cache_size != 0) {
    mapped.cache = bytes;
    mapped.cache_mask = static_cast<uint32_t>(cache_size - 1);
  }
  mapped.num_l1_nodes = LoadU32(data + *pos);
  *pos += 8;  // the root's children, then the build flags
  return mapped.num_l1_nodes <= mapped.num_nodes;
}

}  // namespace i18n_input::engine::hmm
