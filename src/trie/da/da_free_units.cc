#include "trie/da/da_free_units.h"

#include <algorithm>
#include <bit>
#include <cstddef>

namespace i18n_input::engine::hmm::da {
namespace {

constexpr uint32_t kWordBits = 64;
constexpr uint64_t kGroupWords = 8;
// The distances that spacings record: 0 to 127.
constexpr int64_t kSpacingRange = 2 * kWordBits;

uint64_t Bit(uint64_t index) { return uint64_t{1} << (index % kWordBits); }

// The word, or 0 past the end of the level.
uint64_t WordAt(const std::vector<uint64_t>& level, uint64_t index) {
  return index < level.size() ? level[index] : 0;
}

// Capacity for `size` elements, doubling so that growing a little at a time stays cheap.
template <typename T>
void ReserveFor(std::vector<T>* elements, uint64_t size) {
  if (elements->capacity() < size) elements->reserve(std::max(size, 2 * elements->size()));
}

// Bits `shift` to `shift` + 63 of the 128 bits (low, then high).
uint64_t Bits(uint64_t low, uint64_t high, uint32_t shift) {
  return shift == 0 ? low : (low >> shift) | (high << (kWordBits - shift));
}

}  // namespace

void FreeUnits::Spacings::Add(int64_t distance) {
  if (distance < 0 || distance >= kSpacingRange) return;
  if (distance < kWordBits) {
    low |= Bit(static_cast<uint64_t>(distance));
  } else {
    high |= Bit(static_cast<uint64_t>(distance));
  }
}

// Every allocation comes first, so that running out of memory changes nothing.
void FreeUnits::Resize(uint32_t units) {
  std::vector<uint64_t> sizes;
  for (uint64_t size = std::max<uint64_t>((uint64_t{units} + kWordBits - 1) / kWordBits, 1);;
       size = (size + kWordBits - 1) / kWordBits) {
    sizes.push_back(size);
    if (size == 1) break;
  }
  const uint64_t groups = (sizes[0] + kGroupWords - 1) / kGroupWords;
  words_.reserve(sizes.size());
  ReserveFor(&spacings_, sizes[0]);
  ReserveFor(&group_spacings_, groups);
  ReserveFor(&stale_, groups);
  std::vector<std::vector<uint64_t>> added;
  for (std::size_t level = 0; level < sizes.size(); ++level) {
    if (level < words_.size()) {
      ReserveFor(&words_[level], sizes[level]);
    } else {
      added.emplace_back(sizes[level], 0);
    }
  }
  for (std::size_t level = 0; level < words_.size(); ++level) {
    if (words_[level].size() < sizes[level]) words_[level].resize(sizes[level], 0);
  }
  // The units added are not free, so the spacings of the words before them stay as they are.
  if (spacings_.size() < sizes[0]) spacings_.resize(sizes[0]);
  if (group_spacings_.size() < groups) group_spacings_.resize(groups);
  if (stale_.size() < groups) stale_.resize(groups, 0);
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
  if (unit / kWordBits >= words_[0].size() || Contains(unit)) return;
  MarkStale(unit);
  uint64_t index = unit;
  for (std::vector<uint64_t>& level : words_) {
    uint64_t& word = level[index / kWordBits];
    const bool was_empty = word == 0;
    word |= Bit(index);
    if (!was_empty) return;
    index /= kWordBits;
  }
}

void FreeUnits::Erase(uint32_t unit) {
  if (!Contains(unit)) return;
  MarkStale(unit);
  uint64_t index = unit;
  for (std::vector<uint64_t>& level : words_) {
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

FreeUnits::Spacings FreeUnits::SpacingsOf(uint64_t index) const {
  const uint64_t first = Word(index);
  const uint64_t second = Word(index + 1);
  const uint64_t third = Word(index + 2);
  Spacings spacings;
  for (uint64_t bits = first; bits != 0; bits &= bits - 1) {
    // The free units among the 128 that start at this free unit.
    const auto shift = static_cast<uint32_t>(std::countr_zero(bits));
    spacings.low |= Bits(first, second, shift);
    spacings.high |= Bits(second, third, shift);
    if ((spacings.low & spacings.high) == ~uint64_t{0}) break;
  }
  return spacings;
}

void FreeUnits::MarkStale(uint32_t unit) {
  const uint64_t last = unit / kWordBits;
  const uint64_t first = unit < kSpacingRange ? 0 : (unit - (kSpacingRange - 1)) / kWordBits;
  for (uint64_t index = first; index <= last; ++index) {
    stale_[index / kGroupWords] |= static_cast<uint8_t>(1u << (index % kGroupWords));
  }
}

void FreeUnits::Refresh(uint64_t group) {
  Spacings& spacings = group_spacings_[group];
  const uint64_t first = group * kGroupWords;
  const uint64_t end = std::min<uint64_t>(first + kGroupWords, spacings_.size());
  spacings = Spacings();
  for (uint64_t index = first; index < end; ++index) {
    if (((stale_[group] >> (index - first)) & 1) != 0) spacings_[index] = SpacingsOf(index);
    spacings.low |= spacings_[index].low;
    spacings.high |= spacings_[index].high;
  }
  stale_[group] = 0;
}

// The units of a fit are looked at from the lowest of them, the anchor: a fit's anchor word has
// every distance from the anchor to the other units among its spacings (those below 128), and so
// does the anchor's group. Anchors ascend with the fits, so the first anchor found gives the
// first fit.
uint32_t FreeUnits::FirstFit(const int32_t* offsets, uint32_t count, uint32_t from, int64_t limit,
                             uint32_t taken) {
  int64_t lowest = 0;
  for (uint32_t i = 0; i < count; ++i) lowest = std::min<int64_t>(lowest, offsets[i]);
  // The units of a fit from its anchor: the candidate first, then one per offset.
  struct Unit {
    int64_t distance;
    uint64_t word;
    uint32_t shift;
  };
  Unit units[kMaxOffsets + 1];
  Spacings wanted;
  uint64_t farthest_word = 0;
  for (uint32_t i = 0; i <= count; ++i) {
    const int64_t distance = (i == 0 ? 0 : offsets[i - 1]) - lowest;
    units[i] = {distance, static_cast<uint64_t>(distance) / kWordBits,
                static_cast<uint32_t>(distance % kWordBits)};
    farthest_word = std::max(farthest_word, units[i].word);
    wanted.Add(distance);
  }
  const int64_t first_anchor = std::max<int64_t>(int64_t{from} + lowest, 0);
  const int64_t end_anchor =
      std::min<int64_t>(limit + lowest, static_cast<int64_t>(spacings_.size() * kWordBits));
  if (first_anchor >= end_anchor) return 0;
  const auto first_word = static_cast<uint64_t>(first_anchor) / kWordBits;
  const auto last_word = static_cast<uint64_t>(end_anchor - 1) / kWordBits;

  // Bit i: a fit has its anchor at unit 64 `index` + i.
  const std::vector<uint64_t>& free = words_[0];
  auto fits_in_word = [&](uint64_t index) {
    const auto anchor = static_cast<int64_t>(index * kWordBits);
    uint64_t fits = ~uint64_t{0};
    if (index + farthest_word + 1 < free.size()) {
      for (uint32_t i = 0; i <= count && fits != 0; ++i) {
        const uint64_t* words = free.data() + index + units[i].word;
        const uint32_t shift = units[i].shift;
        fits &= (words[0] >> shift) | ((words[1] << 1) << (kWordBits - 1 - shift));
      }
    } else {
      for (uint32_t i = 0; i <= count && fits != 0; ++i) fits &= Window(anchor + units[i].distance);
    }
    if (fits == 0) return fits;
    for (uint32_t i = 1; i <= count; ++i) {
      const int64_t at = int64_t{taken} - anchor - units[i].distance;
      if (at >= 0 && at < kWordBits) fits &= ~Bit(static_cast<uint64_t>(at));
    }
    if (anchor < first_anchor) fits &= ~uint64_t{0} << (first_anchor - anchor);
    if (end_anchor - anchor < kWordBits) fits &= (uint64_t{1} << (end_anchor - anchor)) - 1;
    return fits;
  };
  for (uint64_t group = first_word / kGroupWords; group <= last_word / kGroupWords; ++group) {
    if (!GroupSpacings(group).Covers(wanted)) continue;
    const uint64_t begin = std::max(group * kGroupWords, first_word);
    const uint64_t end = std::min(group * kGroupWords + kGroupWords - 1, last_word);
    for (uint64_t index = begin; index <= end; ++index) {
      if (!spacings_[index].Covers(wanted)) continue;
      const uint64_t fits = fits_in_word(index);
      if (fits != 0) {
        return static_cast<uint32_t>(static_cast<int64_t>(index * kWordBits) +
                                     std::countr_zero(fits) - lowest);
      }
    }
  }
  return 0;
}

}  // namespace i18n_input::engine::hmm::da
