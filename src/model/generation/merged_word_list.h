// The records of one merge of the generation model's iterators: one `EntryData` per distinct
// word, kept in the order the words first appeared and chained by 16-bit word fingerprint behind
// 65536 bucket heads. Clearing resets only the heads that were used, and records, chains and words
// keep their memory from one merge to the next, so a merge costs in proportion to the entries
// merged, not to the table.
//
// Each record fetches its word at most once per merge, through the model, by the record's id.
//
// Records sit in blocks of `kReserved` that are never moved: a level of a breadth-first walk
// merges tens of thousands of entries, and a list that grew by copying into ever larger arrays
// paid for every copy and for the fresh pages of each array.
#ifndef KEYLATTICE_MODEL_GENERATION_MERGED_WORD_LIST_H_
#define KEYLATTICE_MODEL_GENERATION_MERGED_WORD_LIST_H_

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "model/generation/entry_data.h"

namespace i18n_input::engine::hmm {

class GenerationModelInterface;

class MergedWordList {
 public:
  static constexpr uint32_t kNone = 0xffffffffu;
  static constexpr uint32_t kReserved = 1024;

  struct Record {
    EntryData entry;
    // Records of one word must also agree on this (the breadth-first iterator's start level).
    uint32_t group = 0;
    // The next record of the same bucket; kNone at the end.
    uint32_t next = kNone;
    // The value id of the word in member `value_member`, fetched like the word: two records
    // with value ids of one member hold the same word exactly when the ids agree.
    uint32_t value_id = 0;
    // Where the list keeps the word of this record's place once a word was fetched there; the
    // slot stays with the place from one merge to the next.
    uint32_t word_slot = kNone;
    // `WordOf` gives the word; `no_word`: the model could not give one.
    bool has_word = false;
    bool no_word = false;
    bool has_value_id = false;
    bool no_value_id = false;
    uint8_t value_member = 0;
  };

  // May throw std::bad_alloc.
  MergedWordList();

  void Clear();
  uint32_t size() const { return size_; }
  Record& operator[](uint32_t index) { return blocks_[index / kReserved][index % kReserved]; }

  // The record after the last, reset to the defaults, where an entry is assembled before it is
  // known whether it starts a record of its own. May throw std::bad_alloc.
  Record& PrepareSpare() {
    if (size_ == made_) MakeRecord();
    Record& spare = (*this)[size_];
    spare.entry = kDefaultEntry;
    spare.group = 0;
    spare.next = kNone;
    spare.has_word = false;
    spare.no_word = false;
    spare.has_value_id = false;
    spare.no_value_id = false;
    return spare;
  }
  // Makes the spare record the last record and the end of the bucket's chain (its link is the
  // end mark that `PrepareSpare` gave it); gives its index.
  uint32_t AppendSpare(uint16_t fingerprint) {
    const uint32_t index = size_;
    if (Head(fingerprint) == kNone) {
      touched_[touched_count_++] = fingerprint;
      SetHead(fingerprint, index);
    } else {
      LinkAtEnd(fingerprint, index);
    }
    ++size_;
    return index;
  }

  // Fetches the record's word through the model unless it has it; false when there is none.
  // May throw std::bad_alloc.
  bool FetchWord(const GenerationModelInterface& model, Record* record);
  // The word of a record that has one.
  const std::string& WordOf(const Record& record) const { return words_[record.word_slot]; }
  // The same for its value id; `known`, when given, is what the model would answer for the
  // record's id, read by the caller at less cost.
  bool FetchValueId(const GenerationModelInterface& model, Record* record,
                    const uint32_t* known = nullptr);
  // Copies the word of record `index` (a null `word` only asks for none); false when it has none.
  bool CopyWord(const GenerationModelInterface& model, uint32_t index, std::string* word);
  bool IsBucketEmpty(uint16_t fingerprint) const { return Head(fingerprint) == kNone; }
  // The record of the bucket whose group, read-only flag and word equal the spare record's;
  // records without a word are passed over. Words of one member are compared by value id where
  // the member keeps them, and only fetched otherwise. kNone when there is none.
  // `spare_value_id` is the spare's value id as `FetchValueId` takes it, or null.
  uint32_t FindSpareWord(const GenerationModelInterface& model, uint16_t fingerprint,
                         const uint32_t* spare_value_id = nullptr);

 private:
  struct FreeHeads {
    void operator()(uint32_t* heads) const { std::free(heads); }
  };

  // Copied from memory: a record built in place on the stack and then copied stalls the stores.
  static const EntryData kDefaultEntry;

  // Makes one more record, in a new block when the last one is full.
  void MakeRecord();
  // Links record `index` behind the last record of the bucket's chain.
  void LinkAtEnd(uint16_t fingerprint, uint32_t index);

  uint32_t Head(uint16_t fingerprint) const { return ~heads_[fingerprint]; }
  void SetHead(uint16_t fingerprint, uint32_t index) { heads_[fingerprint] = ~index; }

  // Kept complemented, so that the zeroed pages of a new table read as empty buckets without
  // being written: a merge touches only the pages of the buckets it uses.
  std::unique_ptr<uint32_t[], FreeHeads> heads_;
  // The buckets whose heads were set, first `touched_count_` of them; there is a slot for each
  // record made, so appending a record never grows it.
  std::vector<uint16_t> touched_;
  uint32_t touched_count_ = 0;
  // Records past `size_` are spares, kept for their memory.
  // Each block reserves `kReserved` records and makes them as they are first needed.
  std::vector<std::vector<Record>> blocks_;
  uint32_t size_ = 0;
  // Records made so far, in use or spare.
  uint32_t made_ = 0;
  // The words of the records that fetched one, by word slot; kept apart from the records, which
  // most merges compare by value id alone.
  std::vector<std::string> words_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_MODEL_GENERATION_MERGED_WORD_LIST_H_
