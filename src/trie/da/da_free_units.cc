#include "trie/da/da_free_units.h"

#include <bit>
#include <cstddef>

namespace i18n_input::engine::hmm::da {
namespace {

constexpr uint32_t kWordBits = 64;

uint64_t Bit(uint64_t index) { return uint64_t{1} << (index % kWordBits); }

// The word, or 0 past the end of the level: a resize that ran out of memory may have left a
// level shorter than the one below it, whose extra words are all 0.
uint64_t WordAt(const std::vector<uint64_t>& level, uint64_t index) {
  return index < level.size() ? level[index] : 0;
}

}  // namespace

void FreeUnits::Resize(uint32_t units) {
  uint64_t size = (uint64_t{units} + kWordBits - 1) / kWordBits;
  if (size == 0) size = 1;
  for (std::size_t level = 0;; ++level) {
    if (level == words_.size()) {
      // A new top level sums up the old one.
      std::vector<uint64_t> words(size, 0);
      if (level > 0) {
        const std::vector<uint64_t>& below = words_[level - 1];
        for (uint64_t i = 0; i < below.size(); ++i) {
          if (below[i] != 0) words[i / kWordBits] |= Bit(i);
        }
      }
      words_.push_back(std::move(words));
    } else if (words_[level].size() < size) {
      words_[level].resize(size, 0);
    }
    if (size == 1) return;
    size = (size + kWordBits - 1) / kWordBits;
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
    uint64_t bits = WordAt(words, index) & (~uint64_t{0} << (position % kWordBits));
    // The top level is not summed up further: look through its words.
    while (bits == 0 && level + 1 == words_.size() && index + 1 < words.size()) {
      bits = words[++index];
    }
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
    uint64_t bits = WordAt(words, index) & (~uint64_t{0} >> (kWordBits - 1 - position % kWordBits));
    while (bits == 0 && level + 1 == words_.size() && index > 0) bits = WordAt(words, --index);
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
