// Packed word histories. With a width of b bits, the history w1 ... wk (oldest first) is the u64
// whose lowest b bits hold wk + 1, the next b bits wk-1 + 1, and so on; 0 is the empty history.
// It holds at most 64 / b words, each below 2^b - 1.
#ifndef KEYLATTICE_MODEL_NGRAM_LANGUAGE_MODEL_UTILS_H_
#define KEYLATTICE_MODEL_NGRAM_LANGUAGE_MODEL_UTILS_H_

#include <algorithm>
#include <cstdint>

#include "base/logging.h"

namespace i18n_input::engine::hmm {

inline constexpr int kMaxHistoryWordBits = 64;

// The words of `history` into `words` (at most `capacity`), oldest first; their number. A width
// outside 1 to 64 gives none.
inline int UnpackHistory(uint64_t history, int word_id_bits, uint32_t* words, int capacity) {
  if (word_id_bits < 1 || word_id_bits > kMaxHistoryWordBits) return 0;
  const uint64_t mask =
      word_id_bits == kMaxHistoryWordBits ? ~uint64_t{0} : (uint64_t{1} << word_id_bits) - 1;
  int count = 0;
  while (history != 0 && count < capacity) {
    words[count++] = static_cast<uint32_t>((history & mask) - 1);
    history = word_id_bits == kMaxHistoryWordBits ? 0 : history >> word_id_bits;
  }
  std::reverse(words, words + count);
  return count;
}

// The packed history of `count` words, oldest first. An id that does not fit the width fails a
// check, and the history is then the empty one.
inline uint64_t PackHistory(const uint32_t* words, int count, int word_id_bits) {
  if (word_id_bits < 1 || word_id_bits > kMaxHistoryWordBits) return 0;
  uint64_t history = 0;
  for (int i = 0; i < count; ++i) {
    if (word_id_bits < kMaxHistoryWordBits) {
      if (!(words[i] < (1ULL << word_id_bits) - 1)) {
        CHECK_LT(words[i], (1ULL << word_id_bits) - 1)
            << "Word ID is not less than " << (1ULL << word_id_bits) - 1;
        return 0;
      }
      history <<= word_id_bits;
    }
    history |= uint64_t{words[i]} + 1;
  }
  return history;
}

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_MODEL_NGRAM_LANGUAGE_MODEL_UTILS_H_
