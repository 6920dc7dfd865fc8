// What one member entry says about its word, and how that is merged into the word's record.
//
// Each entry offers a payload, whose first byte is the quantizer index of the entry score, and
// value data, whose first 8 bytes (zero-padded) form a little-endian word:
//
//   bits  0-7   quantizer index of the value score
//   bits  8-31  attribute
//   bits 32-39  flag byte
//   bits 40-63  second attribute
//
// Scores are negated quantizer levels. In key mode (key iterators) user and secondary entries
// contribute their entry scores only, relative to the main entry's; otherwise their value scores.
#ifndef KEYLATTICE_MODEL_GENERATION_CONTRIBUTION_H_
#define KEYLATTICE_MODEL_GENERATION_CONTRIBUTION_H_

#include <cstdint>
#include <string_view>

#include "model/generation/entry_data.h"
#include "storage/memory_chunk.h"
#include "storage/score_quantizer.h"

namespace i18n_input::engine::hmm {

struct Contribution {
  float entry_score = 0.0f;
  float value_score = 0.0f;
  uint32_t attribute = 0;
  uint32_t second_attribute = 0;
  uint8_t flags = 0;
};

// How a contribution is read: the member's kind, whether the iterator is in key mode, and the
// attribute that every user-dictionary word carries.
struct ContributionReader {
  const ScoreQuantizer* quantizer;
  bool key_mode;
  uint32_t user_word_attribute;

  // `payload_byte` is null when the entry score is not asked for, or the entry has no payload;
  // `value_word` is the value data's first eight bytes (little-endian, zero-padded), 0 when the
  // entry has none.
  Contribution Read(uint32_t kind, const uint8_t* payload_byte, uint64_t value_word) const;

  float NegatedLevel(uint32_t index) const { return 0.0f - quantizer->Dequantize(index); }
};

// The merging rule of the depth-first and exact-match iterators, also used by the breadth-first
// iterator for user and secondary members: folds the contribution of entry `id` into `record`.
void MergeContribution(uint32_t kind, bool key_mode, uint64_t id, const Contribution& contribution,
                       uint8_t complete, uint8_t read_only, EntryData* record);

// The fingerprint of a word for members that store none: its CRC-16.
uint16_t WordFingerprint(std::string_view word);

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_MODEL_GENERATION_CONTRIBUTION_H_
