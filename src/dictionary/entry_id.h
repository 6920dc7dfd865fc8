// The ids that the dictionaries hand out. An entry id names one (key, value) entry:
//
//   bits  0-31  key id of the entry's key in the dictionary's key structure
//   bits 32-40  position of the entry's value among the values of its key (0 ... 510)
//   bit     47  set
//
// An id with bit 47 clear is a value id: bits 0-31 name a value string in the dictionary's value
// structure. Operations on entries refuse value ids; operations on values accept both.
#ifndef KEYLATTICE_DICTIONARY_ENTRY_ID_H_
#define KEYLATTICE_DICTIONARY_ENTRY_ID_H_

#include <cstdint>

namespace i18n_input::engine::hmm {
namespace dictionary_utils {

// Bits of the value count of one key, and of the position in an entry id.
inline constexpr uint32_t kNumValuesPerKeyBits = 9;
inline constexpr uint32_t kPositionMask = (1u << kNumValuesPerKeyBits) - 1;
// The most values one key can hold, at positions 0 ... 510; position 511 is kept for a key that
// is its own value.
inline constexpr uint32_t kMaxValuesPerKey = kPositionMask;
inline constexpr uint32_t kSelfValuePosition = kPositionMask;

inline constexpr uint64_t kEntryIdFlag = uint64_t{1} << 47;
inline constexpr uint32_t kPositionShift = 32;

inline constexpr uint64_t MakeEntryId(uint32_t key_id, uint32_t position) {
  return uint64_t{key_id} + kEntryIdFlag + (uint64_t{position & kPositionMask} << kPositionShift);
}

inline constexpr bool IsEntryId(uint64_t id) { return (id & kEntryIdFlag) != 0; }

// The key id of an entry id, or the value id of a value id.
inline constexpr uint32_t IdLow32(uint64_t id) { return static_cast<uint32_t>(id); }

inline constexpr uint32_t EntryPosition(uint64_t id) {
  return static_cast<uint32_t>(id >> kPositionShift) & kPositionMask;
}

}  // namespace dictionary_utils
}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DICTIONARY_ENTRY_ID_H_
