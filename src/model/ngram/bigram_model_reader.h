// A sparse bigram model with backoff: per word a unigram and a backoff cost level, and a sorted
// run of successors with their bigram cost levels. The class reader is the same model over a
// vocabulary with class ids (an 8-id word id table).
//
//   0             T    word id table
//   T             ...  bigram chunk, offsets from here:
//     0           4        N, u32: the words with tables
//     4           4N       successor ends, u32: word w's run is [end[w - 1] (0 for w = 0), end[w])
//     4 + 4N      1        default unigram level, for ids at or above N
//     5 + 4N      1        default backoff level
//     6 + 4N      N        unigram levels
//     6 + 5N      N        backoff levels
//     6 + 6N      2M       successor ids, u16, ascending in each run; M = end[N - 1]
//     6 + 6N + 2M M        bigram levels, parallel to the successor ids
//     P           8        zero padding to P, then u64 0x62696772616d ("margib\0\0")
//
// Level L costs L * 20 / 255; a backoff and a unigram level are added before dequantizing. The
// tables are read in place and every successor run is checked where it is used.
#ifndef KEYLATTICE_MODEL_NGRAM_BIGRAM_MODEL_READER_H_
#define KEYLATTICE_MODEL_NGRAM_BIGRAM_MODEL_READER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "model/ngram/table_model_reader.h"
#include "storage/memory_chunk.h"
#include "storage/score_quantizer.h"

namespace i18n_input::engine::hmm {

class BigramModelReader : public TableModelReader {
 public:
  static constexpr uint64_t kTrailer = 0x62696772616d;

  BigramModelReader() : BigramModelReader(false) {}

  std::string GetName() const override { return "i18n_input.engine.hmm.BigramModelReader"; }
  bool SupportsNextWords() const override { return true; }
  float LookupNGram(const uint32_t* words, int count, History* new_history,
                    int* match_order) const override;
  // As `LookupNGram`, but a bigram without a stored entry is 0.0 with match order 0.
  float GetNGramCost(const uint32_t* words, int count, History* aux,
                     int* match_order) const override;
  // The best successors of the last context word; no output is touched when it has none.
  void LookupNextWords(const uint32_t* context, int count, int max_results, int* result_count,
                       std::vector<uint32_t>* ids, std::vector<float>* log_probs,
                       std::vector<int>* match_orders) const override;
  // Returns the image size rounded up to 8.
  uint64_t LoadModelFromBuffer(const MemoryChunk& image) override;

  // The backoff estimate of words[1] after words[0]: backoff of the first plus unigram of the
  // second, match order 1 when the first word has tables.
  float GetBigramCost(const uint32_t* words, int count, History* aux, int* match_order) const;
  // The stored bigram of words[0], words[1] with match order 2, else 0.0 with match order 0.
  float GetBigramEntryCost(const uint32_t* words, int count, History* aux, int* match_order) const;
  // Match order 1 for a word with tables; other words get the default level and leave it.
  float GetUnigramCost(uint32_t word, int* match_order) const;

 protected:
  explicit BigramModelReader(bool with_classes) : TableModelReader(with_classes) {}

 private:
  struct Run {
    uint32_t begin = 0;
    uint32_t end = 0;
    bool empty() const { return begin >= end; }
  };

  bool HasTables(uint32_t id) const { return id < num_words_; }
  // The successors of a word with tables; empty when the stored ends are out of order.
  Run SuccessorRun(uint32_t word) const;
  uint32_t SuccessorEnd(uint32_t word) const;
  uint16_t SuccessorId(uint32_t index) const;
  // The stored level of (prev, cur), or false.
  bool FindBigram(uint32_t prev, uint32_t cur, uint8_t* level) const;
  uint8_t UnigramLevel(uint32_t id) const {
    return HasTables(id) ? unigrams_[id] : default_unigram_;
  }
  float Cost(uint32_t level) const { return quantizer_.Dequantize(level); }

  const ScoreQuantizer quantizer_{2};
  // The bigram chunk.
  MemoryChunk image_;
  const char* successor_ends_ = nullptr;
  uint8_t default_unigram_ = 0;
  uint8_t default_backoff_ = 0;
  const uint8_t* unigrams_ = nullptr;
  const uint8_t* backoffs_ = nullptr;
  const char* successor_ids_ = nullptr;
  const uint8_t* bigrams_ = nullptr;
  uint32_t num_words_ = 0;
  uint32_t num_successors_ = 0;
  uint32_t unknown_word_id_ = WordIDTable::kNoId;
  uint32_t sentence_begin_id_ = WordIDTable::kNoId;
  uint32_t sentence_end_id_ = WordIDTable::kNoId;
};

// The bigram model over a vocabulary with class ids, the inner model of a class n-gram model.
class ClassBigramModelReader : public BigramModelReader {
 public:
  ClassBigramModelReader() : BigramModelReader(true) {}
};

LanguageModelReaderBase* NewBigramModelReader();
LanguageModelReaderBase* NewClassBigramModelReader();

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_MODEL_NGRAM_BIGRAM_MODEL_READER_H_
