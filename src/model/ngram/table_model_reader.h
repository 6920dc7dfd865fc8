// The part that the bigram readers share: a word id table at the head of their image, which
// answers the vocabulary and reserved-id operations. Both are bigram models.
#ifndef KEYLATTICE_MODEL_NGRAM_TABLE_MODEL_READER_H_
#define KEYLATTICE_MODEL_NGRAM_TABLE_MODEL_READER_H_

#include <cstdint>
#include <string>

#include "model/ngram/language_model_reader_base.h"
#include "model/ngram/word_id_table.h"

namespace i18n_input::engine::hmm {

class TableModelReader : public LanguageModelReaderBase {
 public:
  uint32_t GetWordId(const std::string& word) const override {
    return word_ids_.WordToId(word.data(), word.size());
  }
  std::string GetWord(uint32_t id) const override {
    std::string word;
    return word_ids_.IdToWord(id, &word) ? word : std::string();
  }
  int GetVocabularySize() const override { return static_cast<int>(GetMaxWordId() + 1); }
  uint32_t GetMaxWordId() const override { return Reserved(WordIDTable::kMaxWordIdIndex); }
  uint32_t GetSentenceBeginId() const override {
    return Reserved(WordIDTable::kSentenceBeginIndex);
  }
  uint32_t GetSentenceEndId() const override { return Reserved(WordIDTable::kSentenceEndIndex); }
  uint32_t GetUnknownWordId() const override { return Reserved(WordIDTable::kUnknownWordIndex); }
  uint32_t GetExcludedWordId() const override { return Reserved(WordIDTable::kExcludedWordIndex); }
  uint32_t GetReservedWordId5() const override {
    return Reserved(WordIDTable::kReservedWord5Index);
  }
  int GetOrder() const override { return 2; }

 protected:
  explicit TableModelReader(bool with_classes) : word_ids_(with_classes) {}

  uint32_t Reserved(int index) const { return word_ids_.GetReservedId(index); }

  WordIDTable word_ids_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_MODEL_NGRAM_TABLE_MODEL_READER_H_
