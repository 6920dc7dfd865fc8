// A dense bigram model for small vocabularies: a full V x V matrix of cost levels and a unigram
// and a backoff level per word, so that every look-up is one to three byte reads. It offers no
// next-word look-up. V is the vocabulary size, the maximum word id + 1.
//
//   0             T       word id table (6 reserved ids)
//   T             V * V   bigram levels, u8, entry prev * V + cur
//   T + V^2       V       unigram levels, u8
//   T + V^2 + V   V       backoff levels, u8
//
// Level L costs L * 20 / 255; level 255 marks an absent entry and is never dequantized.
#ifndef KEYLATTICE_MODEL_NGRAM_ARRAY_BIGRAM_MODEL_READER_H_
#define KEYLATTICE_MODEL_NGRAM_ARRAY_BIGRAM_MODEL_READER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "model/ngram/table_model_reader.h"
#include "storage/memory_chunk.h"
#include "storage/score_quantizer.h"

namespace i18n_input::engine::hmm {

class ArrayBigramModelReader : public TableModelReader {
 public:
  // The largest vocabulary whose tables a 32-bit size can describe.
  static constexpr uint32_t kMaxVocabularySize = 46339;

  ArrayBigramModelReader() : TableModelReader(false) {}

  std::string GetName() const override { return "i18n_input.engine.hmm.ArrayBigramModelReader"; }
  bool SupportsNextWords() const override { return false; }
  // Touches none of its outputs.
  void LookupNextWords(const uint32_t* /*context*/, int /*count*/, int /*max_results*/,
                       int* /*result_count*/, std::vector<uint32_t>* /*ids*/,
                       std::vector<float>* /*log_probs*/,
                       std::vector<int>* /*match_orders*/) const override {}
  float LookupNGram(const uint32_t* words, int count, History* new_history,
                    int* match_order) const override;
  // Returns T + V^2 + 2V, not rounded.
  uint64_t LoadModelFromBuffer(const MemoryChunk& image) override;

 private:
  // Ids above the maximum word id are scored as the unknown word.
  uint32_t Clamp(uint32_t id) const { return id > max_word_id_ ? unknown_word_id_ : id; }
  // Absent for an id outside the tables (an unknown word id past the maximum word id).
  uint8_t UnigramLevel(uint32_t id) const { return id < size_ ? unigrams_[id] : kAbsentLevel; }
  uint8_t BackoffLevel(uint32_t id) const { return id < size_ ? backoffs_[id] : kAbsentLevel; }
  uint8_t BigramLevel(uint32_t prev, uint32_t cur) const {
    return prev < size_ && cur < size_ ? bigrams_[uint64_t{prev} * size_ + cur] : kAbsentLevel;
  }
  float Cost(uint8_t level) const { return quantizer_.Dequantize(level); }

  const ScoreQuantizer quantizer_{2};
  MemoryChunk image_;
  uint32_t max_word_id_ = WordIDTable::kNoId;
  uint32_t unknown_word_id_ = WordIDTable::kNoId;
  // V; 0 until loaded.
  uint32_t size_ = 0;
  const uint8_t* bigrams_ = nullptr;
  const uint8_t* unigrams_ = nullptr;
  const uint8_t* backoffs_ = nullptr;
};

LanguageModelReaderBase* NewArrayBigramModelReader();

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_MODEL_NGRAM_ARRAY_BIGRAM_MODEL_READER_H_
