// The engine's usual language model: a base model combined with any number of sub-models in one
// word id space. Each sub-model owns a contiguous range of ids, and the base model knows it
// through one token id. A word of a sub-model costs the sub-model's token in the base model plus
// the word in its sub-model; a context that holds a sub-model's word is scored by that sub-model
// alone.
//
//   0          4    K: number of sub-models
//   4          4    byte offset of the base model's image
//   8          4    byte size of the base model's image
//   12 + 20i   20   sub-model i: offset, size, first word id, last word id, token id (u32 each)
//
// Each part image is a type name (an alias of the reader registry) followed by that reader's
// image, or a bare bigram image. The whole image is a non-zero multiple of 8 bytes; parts may sit
// at any offset. Composed parts may nest a few levels deep.
#ifndef KEYLATTICE_MODEL_NGRAM_COMPOSED_NGRAM_MODEL_READER_H_
#define KEYLATTICE_MODEL_NGRAM_COMPOSED_NGRAM_MODEL_READER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/ngram/delegating_model_reader.h"
#include "proto/language_model_params.pb.h"
#include "storage/memory_chunk.h"

namespace i18n_input::engine::hmm {

class ComposedNGramModelReader : public DelegatingModelReader {
 public:
  // How deep composed models may nest inside each other.
  static constexpr int kMaxNesting = 8;

  struct SubModelRange {
    uint32_t first_word_id;
    uint32_t last_word_id;
    // The sub-model's id in the base model.
    uint32_t token_id;
  };

  ComposedNGramModelReader();
  // Parameters are not part of the image; without them histories are not packed.
  explicit ComposedNGramModelReader(proto::ComposedNGramModelParams params);
  ~ComposedNGramModelReader() override;

  std::string GetName() const override { return "i18n_input.engine.hmm.ComposedNGramModelReader"; }
  uint32_t GetWordId(const std::string& word) const override;
  std::string GetWord(uint32_t id) const override;
  bool SupportsNextWords() const override { return true; }
  bool IsDistinctWord(uint32_t id) const override;
  bool SupportsPackedHistory() const override { return PackedWordBits() > 0; }
  float LookupNGram(const uint32_t* words, int count, History* aux,
                    int* match_order) const override;
  // Scores `word` after the packed `history` and packs the new one into `new_history` (may be
  // null). Without packed histories the word is scored on its own and the new history is empty.
  float LookupNGramWithHistory(const History* history, uint32_t word, History* new_history,
                               int* match_order) const override;
  void LookupNextWords(const uint32_t* context, int count, int max_results, int* result_count,
                       std::vector<uint32_t>* ids, std::vector<float>* log_probs,
                       std::vector<int>* match_orders) const override;
  bool LoadModelFromFile(const std::string& path) override;
  // Returns the image size.
  uint64_t LoadModelFromBuffer(const MemoryChunk& image) override;

  const std::vector<SubModelRange>& ranges() const { return ranges_; }

 private:
  // The word-id width of packed histories, 0 when they are not used.
  int PackedWordBits() const;
  // The index of the first range holding the word, or -1.
  int RangeIndexOf(uint32_t word) const;
  // The range of the first of the words that has one, or -1.
  int RangeIndexOf(const uint32_t* words, int count) const;
  bool IsToken(uint32_t id) const;

  proto::ComposedNGramModelParams params_;
  std::unique_ptr<LanguageModelReaderBase> base_;
  std::vector<std::unique_ptr<LanguageModelReaderBase>> sub_models_;
  std::vector<SubModelRange> ranges_;
  // The token ids of all sub-models, sorted, each once.
  std::vector<uint32_t> tokens_;
};

LanguageModelReaderBase* NewComposedNGramModelReader();

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_MODEL_NGRAM_COMPOSED_NGRAM_MODEL_READER_H_
