/*
 * Merges entries by word: a caller fills the spare record past the last one, `FindSpareWord`
 * searches the fingerprint's bucket for its equal, and `AppendSpare` keeps the spare when there is
 * none. Value ids and words come from the model on first need, and the record's flags remember
 * success and failure alike. `PrepareSpare` has to come before a lookup, since it makes the record
 * at `size_` and resets those flags.
 */
#include "model/generation/merged_word_list.h"

#include <algorithm>
#include <new>

#include "model/generation/generation_model_interface.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr uint32_t kBuckets = 1u << 16;

}  // namespace

const EntryData MergedWordList::kDefaultEntry;

MergedWordList::MergedWordList()
    : heads_(static_cast<uint32_t*>(std::calloc(kBuckets, sizeof(uint32_t)))) {
  if (heads_ == nullptr) throw std::bad_alloc();
  blocks_.emplace_back().reserve(kReserved);
}

void MergedWordList::Clear() {
  for (uint32_t i = 0; i < touched_count_; ++i) SetHead(touched_[i], kNone);
  touched_count_ = 0;
  size_ = 0;
}

void MergedWordList::MakeRecord() {
  // With one block, the 1025th record (`made_` == 1024) opens a second. Growing `blocks_` moves
  // only the vectors, so references to records stay valid.
  if (made_ == blocks_.size() * kReserved) {
    std::vector<Record> block;
    block.reserve(kReserved);
    blocks_.push_back(std::move(block));
  }
  // Records are made in order, so the next one belongs at the end of the last block.
  touched_.resize(made_ + 1);
  blocks_.back().emplace_back();
  // Counted last: if an allocation above throws, the next call carries on in the same block.
  ++made_;
}

void MergedWordList::LinkAtEnd(uint16_t fingerprint, uint32_t index) {
  // The bucket must not be empty, or `last` would be kNone and index far past the blocks.
  uint32_t last = Head(fingerprint);
  while ((*this)[last].next != kNone) last = (*this)[last].next;
  (*this)[last].next = index;
}

bool MergedWordList::FetchWord(const GenerationModelInterface& model, Record* record) {
  if (record->has_word) return true;
  if (record->no_word) return false;
  if (record->word_slot == kNone) {
    // This may relocate the strings, so a reference from `WordOf` does not outlive the next fetch.
    words_.emplace_back();
    record->word_slot = static_cast<uint32_t>(words_.size() - 1);
  }
  if (model.GetValueById(record->entry.id, &words_[record->word_slot])) {
    record->has_word = true;
  } else {
    record->no_word = true;
  }
  return record->has_word;
}

bool MergedWordList::FetchValueId(const GenerationModelInterface& model, Record* record,
                                  const uint32_t* known) {
  if (record->has_value_id) return true;
  if (record->no_value_id) return false;
  if (known != nullptr) {
    record->value_id = *known;
    record->has_value_id = true;
  } else {
    record->has_value_id = model.GetValueIdById(record->entry.id, &record->value_id);
  }
  record->no_value_id = !record->has_value_id;
  // The id may later move to another member's entry of the word.
  record->value_member = GenerationModelInterface::MemberOf(record->entry.id);
  return record->has_value_id;
}

bool MergedWordList::CopyWord(const GenerationModelInterface& model, uint32_t index,
                              std::string* word) {
  if (word == nullptr) return true;
  try {
    Record& record = (*this)[index];
    if (!FetchWord(model, &record)) return false;
    *word = WordOf(record);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

uint32_t MergedWordList::FindSpareWord(const GenerationModelInterface& model, uint16_t fingerprint,
                                       const uint32_t* spare_value_id) {
  Record& spare = (*this)[size_];
  for (uint32_t index = Head(fingerprint); index != kNone; index = (*this)[index].next) {
    Record& record = (*this)[index];
    if (record.group != spare.group || record.entry.read_only != spare.entry.read_only) continue;
    // `spare_value_id` matters only on the first pass; after that the spare's flags answer.
    if (FetchValueId(model, &spare, spare_value_id) && FetchValueId(model, &record) &&
        record.value_member == spare.value_member) {
      if (record.value_id == spare.value_id) return index;
      // Different ids within one member already prove different words, so no text is fetched.
      continue;
    }
    // Ids of different members are not comparable, so the text decides. Both fetches come before
    // either `WordOf`.
    if (FetchWord(model, &spare) && FetchWord(model, &record) && WordOf(record) == WordOf(spare)) {
      return index;
    }
  }
  return kNone;
}

}  // namespace i18n_input::engine::hmm
