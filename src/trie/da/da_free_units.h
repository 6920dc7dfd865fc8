// The free units of a double-array trie as a bit set with summary levels: one bit per unit, and
// above it one bit per non-empty word of the level below, up to a single word. The trie's free
// list stays the stored record and is kept in ascending order, so the set answers the questions
// that editing otherwise walks the list for (the free unit before or after a unit, a window of
// free units for the base search) in a few word operations. Editing keeps the set equal to the
// list: it is told of every unit taken from or put into the list.
#ifndef KEYLATTICE_TRIE_DA_DA_FREE_UNITS_H_
#define KEYLATTICE_TRIE_DA_DA_FREE_UNITS_H_

#include <cstdint>
#include <vector>

namespace i18n_input::engine::hmm::da {

class FreeUnits {
 public:
  // Room for units 0 to `units` - 1, none of them free yet. Throws std::bad_alloc.
  explicit FreeUnits(uint32_t units) { Resize(units); }

  // Room for units 0 to `units` - 1; the units added are not free. Throws std::bad_alloc, and
  // then nothing changed.
  void Resize(uint32_t units);

  void Insert(uint32_t unit);
  void Erase(uint32_t unit);
  bool Contains(uint32_t unit) const {
    return (unit >> 6) < words_[0].size() && ((words_[0][unit >> 6] >> (unit & 63)) & 1) != 0;
  }
  // The largest free unit below `unit`, or 0 when there is none.
  uint32_t Before(uint32_t unit) const;
  // The smallest free unit above `unit`, or 0 when there is none.
  uint32_t After(uint32_t unit) const;
  // Bit i tells whether unit 64 `index` + i is free.
  uint64_t Word(uint64_t index) const { return index < words_[0].size() ? words_[0][index] : 0; }
  // Bit i tells whether word 64 `index` + i of `Word` holds a free unit.
  uint64_t Summary(uint64_t index) const {
    if (words_.size() == 1) return index == 0 ? uint64_t{words_[0][0] != 0} : 0;
    return index < words_[1].size() ? words_[1][index] : 0;
  }
  // Bit i tells whether unit `first` + i is free; units below 0 or past the end are not.
  uint64_t Window(int64_t first) const {
    if (first < 0) return first <= -64 ? 0 : Word(0) << -first;
    const auto index = static_cast<uint64_t>(first) / 64;
    const auto shift = static_cast<uint32_t>(first % 64);
    const uint64_t low = Word(index);
    return shift == 0 ? low : (low >> shift) | (Word(index + 1) << (64 - shift));
  }

 private:
  // words_[0] holds a bit per unit; bit i of words_[k + 1] tells whether word i of words_[k] is
  // not 0. The last level has one word.
  std::vector<std::vector<uint64_t>> words_;
};

}  // namespace i18n_input::engine::hmm::da

#endif  // KEYLATTICE_TRIE_DA_DA_FREE_UNITS_H_
