#include "trie/da/da_free_units.h"

#include <algorithm>
#include <bit>
#include <cstddef>

namespace i18n_input::engine::hmm::da {
namespace {

constexpr uint32_t kWordBits = 64;

uint64_t Bit(uint64_t index) { return uint64_t{1} << (index % kWordBits); }

// The word, or 0 past the end of the level.
uint64_t WordAt(const std::vector<uint64_t>& level, uint64_t index) {
  return index < level.size() ? level[index] : 0;
}

}  // namespace

// Every allocation comes first, so that running out of memory changes nothing.
void FreeUnits::Resize(uint32_t units) {
  std::vector<uint64_t> sizes;
  for (uint64_t size = std::max<uint64_t>((uint64_t{units} + kWordBits - 1) / kWordBits, 1);;
       size = (size + kWordBits - 1) / kWordBits) {
    sizes.push_back(size);
    if (size == 1) break;
  }
  words_.reserve(sizes.size());
  std::vector<std::vector<uint64_t>> added;
  for (std::size_t level = 0; level < sizes.size(); ++level) {
    if (level < words_.size()) {
      // Room to double, as the trie grows a little at a time.
      std::vector<uint64_t>& words = words_[level];
      if (words.capacity() < sizes[level]) words.reserve(std::max(sizes[level], 2 * words.size()));
    } else {
      added.emplace_back(sizes[level], 0);
    }
  }
  for (std::size_t level = 0; level < words_.size(); ++level) {
    if (words_[level].size() < sizes[level]) words_[level].resize(sizes[level], 0);
  }
  // A new top level sums up the one below it.
  for (std::vector<uint64_t>& level : added) {
    if (!words_.empty()) {
      const std::vector<uint64_t>& below = words_.back();
      for (uint64_t i = 0; i < below.size(); ++i) {
        if (below[i] != 0) level[i / kWordBits] |= Bit(i);
      }
    }
    words_.push_back(std::move(level));
  }
}

void FreeUnits::Insert(uint32_t unit) {
  uint64_t index = unit;
  for (std::vector<uint64_t>& level : words_) {
    if (index / kWordBits >= level.size()) return;
    uint64_t& word = level[index / kWordBits];
    const bool was_empty = word == 0;
    word |= Bit(index);
    if (!was_empty) return;
    index /= kWordBits;
  }
}

void FreeUnits::Erase(uint32_t unit) {
  uint64_t index = unit;
  for (std::vector<uint64_t>& level : words_) {
    if (index / kWordBits >= level.size()) return;
    uint64_t& word = level[index / kWordBits];
    word &= ~Bit(index);
    if (word != 0) return;
    index /= kWordBits;
  }
}

uint32_t FreeUnits::After(uint32_t unit) const {
  // Up from the unit's word to the first level that has a set bit past the position, ...
  uint64_t position = uint64_t{unit} + 1;
  std::size_t level = 0;
  uint64_t found = 0;
  while (true) {
    if (level == words_.size()) return 0;
    const std::vector<uint64_t>& words = words_[level];
    uint64_t index = position / kWordBits;
    const uint64_t bits = WordAt(words, index) & (~uint64_t{0} << (position % kWordBits));
    if (bits != 0) {
      found = index * kWordBits + static_cast<uint64_t>(std::countr_zero(bits));
      break;
    }
    position = index + 1;
    ++level;
  }
  // ... then down through the first set bit of each word.
  while (level-- > 0) {
    found =
        found * kWordBits + static_cast<uint64_t>(std::countr_zero(WordAt(words_[level], found)));
  }
  return static_cast<uint32_t>(found);
}

uint32_t FreeUnits::Before(uint32_t unit) const {
  if (unit == 0) return 0;
  uint64_t position = unit - 1;
  const uint64_t units = words_[0].size() * kWordBits;
  if (position >= units) position = units - 1;
  std::size_t level = 0;
  uint64_t found = 0;
  while (true) {
    if (level == words_.size()) return 0;
    const std::vector<uint64_t>& words = words_[level];
    uint64_t index = position / kWordBits;
    const uint64_t bits =
        WordAt(words, index) & (~uint64_t{0} >> (kWordBits - 1 - position % kWordBits));
    if (bits != 0) {
      found = index * kWordBits + kWordBits - 1 - static_cast<uint64_t>(std::countl_zero(bits));
      break;
    }
    if (index == 0) return 0;
    position = index - 1;
    ++level;
  }
  while (level-- > 0) {
    found = found * kWordBits + kWordBits - 1 -
            static_cast<uint64_t>(std::countl_zero(WordAt(words_[level], found)));
  }
  return static_cast<uint32_t>(found);
}

}  // namespace i18n_input::engine::hmm::da
