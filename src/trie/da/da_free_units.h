// The free units of a double-array trie as a bit set with summary levels: one bit per unit, and
// above it one bit per non-empty word of the level below, up to a single word. The trie's free
// list stays the stored record and is kept in ascending order, so the set answers the questions
// that editing otherwise walks the list for (the free unit before or after a unit, the first base
// whose units are all free) in a few word operations. Editing keeps the set equal to the list: it
// is told of every unit taken from or put into the list.
//
// For the base search each word also sums up the spacings of its free units: bit d tells whether
// some free unit q of the word has q + d free as well (bit 0: the word holds a free unit), for d
// below 128, and each group of eight words has the union of its words' spacings. A base needs
// its units at fixed distances from the lowest of them, so a word or a group that lacks one of
// those distances holds no base, and the search passes over it without looking at its units.
// Edits only mark the summaries of the words they touch as stale; a search brings those up to
// date when it reaches them.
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
  // One per label of a node.
  static constexpr uint32_t kMaxOffsets = 256;

  // The smallest free unit f with `from` <= f < `limit` for which every f + `offsets`[i] is free
  // and not `taken`, or 0. At most `kMaxOffsets` offsets, each in [-255, 255] and not 0; f itself
  // may be `taken`.
  uint32_t FirstFit(const int32_t* offsets, uint32_t count, uint32_t from, int64_t limit,
                    uint32_t taken);

 private:
  // Bit d of the 128-bit value (low, then high) stands for the distance d.
  struct Spacings {
    uint64_t low = 0;
    uint64_t high = 0;

    void Add(int64_t distance);
    bool Covers(const Spacings& wanted) const {
      return (low & wanted.low) == wanted.low && (high & wanted.high) == wanted.high;
    }
  };

  // The spacings of the free units of word `index`, from the set itself.
  Spacings SpacingsOf(uint64_t index) const;
  // Marks the words whose spacings may involve `unit`: those of the 128 units up to it.
  void MarkStale(uint32_t unit);
  // The union of the spacings of a group's words, brought up to date.
  const Spacings& GroupSpacings(uint64_t group) {
    if (stale_[group] != 0) Refresh(group);
    return group_spacings_[group];
  }
  void Refresh(uint64_t group);

  // words_[0] holds a bit per unit; bit i of words_[k + 1] tells whether word i of words_[k] is
  // not 0. The last level has one word.
  std::vector<std::vector<uint64_t>> words_;
  // Per word of words_[0], and per group of eight words; a group's byte in `stale_` has bit i set
  // when the spacings of its word i (and so the group's union) are out of date.
  std::vector<Spacings> spacings_;
  std::vector<Spacings> group_spacings_;
  std::vector<uint8_t> stale_;
};

}  // namespace i18n_input::engine::hmm::da

#endif  // KEYLATTICE_TRIE_DA_DA_FREE_UNITS_H_
