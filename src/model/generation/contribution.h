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

#include "dictionary/dictionary_interface.h"
#include "model/generation/entry_data.h"
#include "model/generation/generation_model.h"
#include "model/generation/generation_model_interface.h"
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
  // entry has none. Inline, as `MergeContribution`: the merges call both for every entry.
  inline Contribution Read(uint32_t kind, const uint8_t* payload_byte, uint64_t value_word) const;
  // The same from the fields of an entry that were read already, with the entry score.
  Contribution Read(uint32_t kind, const DictionaryEntryFields& fields) const {
    return Read(kind, fields.has_payload_byte ? &fields.payload_byte : nullptr, fields.value_word);
  }

  float NegatedLevel(uint32_t index) const { return 0.0f - quantizer->Dequantize(index); }

  // The fields of the value word, as the header draws them.
  static constexpr uint64_t kValueScoreMask = 0xff;
  static constexpr uint32_t kAttributeShift = 8;
  static constexpr uint32_t kFlagsShift = 32;
  static constexpr uint32_t kSecondAttributeShift = 40;
  static constexpr uint32_t kAttributeMask = 0xffffff;
};

// The merging rule of the depth-first and exact-match iterators, also used by the breadth-first
// iterator for user and secondary members: folds the contribution of entry `id` into `record`.
inline void MergeContribution(uint32_t kind, bool key_mode, uint64_t id,
                              const Contribution& contribution, uint8_t complete, uint8_t read_only,
                              EntryData* record);

// The fingerprint of a word for members that store none: its CRC-16.
uint16_t WordFingerprint(std::string_view word);

inline Contribution ContributionReader::Read(uint32_t kind, const uint8_t* payload_byte,
                                             uint64_t value_word) const {
  Contribution contribution;
  if (payload_byte != nullptr) contribution.entry_score = NegatedLevel(*payload_byte);
  const bool user = kind == GenerationModel::kUser;
  if (key_mode && (user || kind == GenerationModel::kSecondary)) {
    if (user) contribution.attribute = user_word_attribute;
    return contribution;
  }
  contribution.value_score = NegatedLevel(static_cast<uint32_t>(value_word & kValueScoreMask));
  contribution.attribute = static_cast<uint32_t>(value_word >> kAttributeShift) & kAttributeMask;
  contribution.flags = static_cast<uint8_t>(value_word >> kFlagsShift);
  contribution.second_attribute =
      static_cast<uint32_t>(value_word >> kSecondAttributeShift) & kAttributeMask;
  if (user) contribution.attribute = user_word_attribute;
  return contribution;
}

inline void MergeContribution(uint32_t kind, bool key_mode, uint64_t id,
                              const Contribution& contribution, uint8_t complete, uint8_t read_only,
                              EntryData* record) {
  constexpr float kNone = EntryData::kNoScore;
  const float e = contribution.entry_score;
  const float v = contribution.value_score;
  switch (kind) {
    case GenerationModel::kMain:
      // The higher value score wins; on a tie the lower entry score loses.
      if (v < record->value_score || (v == record->value_score && e < record->entry_score)) break;
      record->id = id;
      record->value_score = v;
      record->attribute = contribution.attribute;
      record->second_attribute = contribution.second_attribute;
      record->read_only = read_only;
      record->complete = complete;
      record->entry_score = e;
      if (record->user_entry_score != kNone) record->user_score = record->user_entry_score - e;
      if (record->secondary_entry_score != kNone) {
        record->secondary_score = record->secondary_entry_score - e;
      }
      break;
    case GenerationModel::kUser:
      // The last user contribution wins.
      if (key_mode) {
        record->user_entry_score = e;
        record->user_score = e - record->entry_score;
      } else {
        record->user_score = v;
      }
      if (record->id == EntryData::kNoId) record->id = id;
      if (record->attribute == 0) record->attribute = contribution.attribute;
      record->read_only = read_only;
      record->user_dictionary_index = static_cast<int32_t>(GenerationModelInterface::MemberOf(id));
      break;
    case GenerationModel::kSecondary:
      // The best secondary contribution wins.
      if (key_mode) {
        if (record->secondary_entry_score == kNone || record->secondary_entry_score < e) {
          record->secondary_entry_score = e;
          record->secondary_score = e - record->entry_score;
        }
      } else if (record->secondary_score == kNone || record->secondary_score < v) {
        record->secondary_score = v;
      }
      if (record->id == EntryData::kNoId) record->id = id;
      record->read_only = read_only;
      break;
    default:
      // A plain word still needs an id to be found again by.
      if (record->id == EntryData::kNoId) {
        record->id = id;
        record->read_only = read_only;
      }
      break;
  }
  record->flags |= contribution.flags;
}

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_MODEL_GENERATION_CONTRIBUTION_H_
