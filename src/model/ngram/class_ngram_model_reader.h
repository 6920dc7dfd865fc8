// A language model over word classes. An inner class bigram model holds words and class ids; a
// word-to-class map gives every word its class and an in-class cost. A word after a previous word
// costs their stored bigram when there is one, else the bigram of the previous word and the
// word's class plus the in-class cost, else the inner model's backoff estimate. Ids above the
// inner vocabulary carry their class and in-class level in their bits.
//
//   0        4          L, u32; then L bytes of serialized ClassNGramModelMetadata, padding to 8
//   A        4          C, u32: the highest word id the map covers (at least the inner maximum)
//   A + 4    4          first class id
//   A + 8    4          number of classes
//   A + 12   2(C + 1)   class deltas, signed 16-bit: class of w = first class id - delta[w]
//            C + 1      in-class cost levels, u8; padding to 8
//   B        ...        the inner class bigram image
#ifndef KEYLATTICE_MODEL_NGRAM_CLASS_NGRAM_MODEL_READER_H_
#define KEYLATTICE_MODEL_NGRAM_CLASS_NGRAM_MODEL_READER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/ngram/bigram_model_reader.h"
#include "model/ngram/delegating_model_reader.h"
#include "proto/class_ngram_model_metadata.pb.h"
#include "storage/memory_chunk.h"
#include "storage/score_quantizer.h"

namespace i18n_input::engine::hmm {

class ClassNGramModelReader : public DelegatingModelReader {
 public:
  // The metadata's name of the one supported inner kind.
  static constexpr char kClassBigramKind[] = "ClassBigramModel";
  // The in-class score of the inner unknown word.
  static constexpr float kUnknownInClassScore = -20.0f;
  // Bits of a word id above the inner vocabulary.
  static constexpr uint32_t kEncodedClassFlag = 1u << 23;
  static constexpr uint32_t kEncodedClassShift = 8;
  static constexpr uint32_t kEncodedClassMask = 0x7ff;
  static constexpr uint32_t kEncodedLevelMask = 0xff;

  ClassNGramModelReader();
  ~ClassNGramModelReader() override;

  std::string GetName() const override { return "i18n_input.engine.hmm.ClassNgramModelReader"; }
  bool SupportsNextWords() const override {
    return inner_ != nullptr && inner_->SupportsNextWords();
  }
  float LookupNGram(const uint32_t* words, int count, History* aux,
                    int* match_order) const override;
  // The inner model's successors without the class ids, appended to the caller's lists.
  void LookupNextWords(const uint32_t* context, int count, int max_results, int* result_count,
                       std::vector<uint32_t>* ids, std::vector<float>* log_probs,
                       std::vector<int>* match_orders) const override;
  uint64_t LoadModelFromBuffer(const MemoryChunk& image) override;

 private:
  // The class of a word and its in-class score.
  struct WordClass {
    uint32_t id;
    float score;
  };

  WordClass ClassOf(uint32_t word) const;
  // The stored bigram of (prev, cur) plus `extra`, when there is one (a level of 0 counts as
  // none).
  bool StoredBigram(uint32_t prev, uint32_t cur, float extra, History* aux, int* match_order,
                    float* cost) const;

  proto::ClassNGramModelMetadata metadata_;
  uint32_t first_class_id_ = 0;
  uint32_t num_classes_ = 0;
  MemoryChunk map_;
  const char* class_deltas_ = nullptr;
  const uint8_t* in_class_levels_ = nullptr;
  const ScoreQuantizer quantizer_;
  uint32_t inner_max_word_id_ = WordIDTable::kNoId;
  uint32_t inner_unknown_word_id_ = WordIDTable::kNoId;
  std::unique_ptr<BigramModelReader> inner_;
};

LanguageModelReaderBase* NewClassNGramModelReader();

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_MODEL_NGRAM_CLASS_NGRAM_MODEL_READER_H_
