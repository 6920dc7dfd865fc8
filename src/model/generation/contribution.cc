#include "model/generation/contribution.h"

#include "base/crc.h"
#include "model/generation/generation_model.h"

namespace i18n_input::engine::hmm {
namespace {

// The fields of the value word, as the header draws them.
constexpr uint64_t kValueScoreMask = 0xff;
constexpr uint32_t kAttributeShift = 8;
constexpr uint32_t kFlagsShift = 32;
constexpr uint32_t kSecondAttributeShift = 40;
constexpr uint32_t kAttributeMask = 0xffffff;

}  // namespace

Contribution ContributionReader::Read(uint32_t kind, const uint8_t* payload_byte,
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

void MergeContribution(uint32_t kind, bool key_mode, uint64_t id, const Contribution& contribution,
                       uint8_t complete, uint8_t read_only, EntryData* record) {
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

uint16_t WordFingerprint(std::string_view word) {
  const CRC* crc = CRC::Default(16, 0);
  if (crc == nullptr) return 0;
  uint64_t lo = 0;
  uint64_t hi = 0;
  crc->Empty(&lo, &hi);
  crc->Extend(&lo, &hi, word.data(), word.size());
  return static_cast<uint16_t>(lo);
}

}  // namespace i18n_input::engine::hmm
