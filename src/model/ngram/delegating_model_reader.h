// The part that the readers built around another model share: the vocabulary, the reserved ids
// and the order are those of the model they delegate to (the class model's inner model, the
// composed model's base model). Before loading there is none, and the answers are those of an
// empty model.
#ifndef KEYLATTICE_MODEL_NGRAM_DELEGATING_MODEL_READER_H_
#define KEYLATTICE_MODEL_NGRAM_DELEGATING_MODEL_READER_H_

#include <cstdint>
#include <string>

#include "model/ngram/language_model_reader_base.h"
#include "model/ngram/word_id_table.h"

namespace i18n_input::engine::hmm {

class DelegatingModelReader : public LanguageModelReaderBase {
 public:
  uint32_t GetWordId(const std::string& word) const override {
    return delegate_ != nullptr ? delegate_->GetWordId(word) : WordIDTable::kNoId;
  }
  std::string GetWord(uint32_t id) const override {
    return delegate_ != nullptr ? delegate_->GetWord(id) : std::string();
  }
  int GetVocabularySize() const override {
    return delegate_ != nullptr ? delegate_->GetVocabularySize() : 0;
  }
  uint32_t GetMaxWordId() const override { return Forward(&LMBase::GetMaxWordId); }
  uint32_t GetSentenceBeginId() const override { return Forward(&LMBase::GetSentenceBeginId); }
  uint32_t GetSentenceEndId() const override { return Forward(&LMBase::GetSentenceEndId); }
  uint32_t GetUnknownWordId() const override { return Forward(&LMBase::GetUnknownWordId); }
  uint32_t GetExcludedWordId() const override { return Forward(&LMBase::GetExcludedWordId); }
  uint32_t GetReservedWordId5() const override { return Forward(&LMBase::GetReservedWordId5); }
  int GetOrder() const override { return delegate_ != nullptr ? delegate_->GetOrder() : 0; }

 protected:
  // Set when the reader commits a load; owned by the reader.
  const LanguageModelReaderBase* delegate_ = nullptr;

 private:
  uint32_t Forward(uint32_t (LMBase::*id)() const) const {
    return delegate_ != nullptr ? (delegate_->*id)() : WordIDTable::kNoId;
  }
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_MODEL_NGRAM_DELEGATING_MODEL_READER_H_
