// The depth-first walk of the token dictionaries that search a trie by exact key: each push
// extends the trie's key, and the tokens are those of the key reached. Instead of a push, one
// `PushTargetToken` selects the code-point token of one character, which lasts until `Next`.
// Kinds say how pushed text becomes trie text and what token a trie position names.
#ifndef KEYLATTICE_TOKEN_DICTIONARY_TRIE_TOKEN_ITERATOR_H_
#define KEYLATTICE_TOKEN_DICTIONARY_TRIE_TOKEN_ITERATOR_H_

#include <cstdint>
#include <utility>

#include "token/dictionary/token_dictionary_interface.h"
#include "token/dictionary/token_text.h"

namespace i18n_input::engine::hmm {

class TrieTokenIterator : public TokenDictionaryIterator {
 public:
  TrieTokenIterator(const TokenDictionaryInterface* dictionary,
                    TrieInterface::IteratorPtr trie_iterator)
      : dictionary_(dictionary), trie_iterator_(std::move(trie_iterator)) {}

  bool Push(int32_t category, int32_t language, TextSpan text) override {
    return Accepts(category, language) && !target_mode_ && ExtendWith(text);
  }

  bool PushTargetToken(int32_t category, int32_t language, TextSpan text) override {
    uint32_t code_point;
    if (!Accepts(category, language) || target_mode_ || trie_iterator_->GetDepth() != 0 ||
        !SingleCharacterOf(text, &code_point) || code_point == 0) {
      return false;
    }
    target_mode_ = true;
    target_code_point_ = code_point;
    target_language_ = language;
    return true;
  }

  bool Flush() override { return false; }

  bool Pop() override {
    if (!target_mode_) return trie_iterator_->Pop();
    target_mode_ = false;
    target_code_point_ = 0;
    return true;
  }

  int32_t GetDepth() override {
    return target_mode_ ? 1 : static_cast<int32_t>(trie_iterator_->GetDepth());
  }

  bool GetTokenValue(TokenValue* value) override {
    if (value == nullptr || Done()) return false;
    if (!target_mode_) return FillTrieToken(value);
    value->id = MakeCodePointTokenId(target_code_point_, dictionary_->GetCategory());
    value->language = static_cast<int16_t>(target_language_);
    value->flag = false;
    return FillTargetText(value);
  }

  float GetScore() override { return 0.0f; }

  bool Done() override { return target_mode_ ? target_code_point_ == 0 : trie_iterator_->Done(); }

  void Next() override {
    if (target_mode_) {
      target_code_point_ = 0;
    } else {
      trie_iterator_->Next();
    }
  }

  void Reset() override {
    trie_iterator_->Reset();
    target_mode_ = false;
    target_code_point_ = 0;
  }

 protected:
  // Extends the trie's key by the pushed text, as the kind stores it; the result of `Extend`.
  virtual bool ExtendWith(TextSpan text) = 0;
  // Fills the value with the token of the trie's current position; false when it names none.
  virtual bool FillTrieToken(TokenValue* value) = 0;
  // Sets the text of a code-point token whose id and language are set.
  virtual bool FillTargetText(TokenValue* value) = 0;

  TrieInterface::Iterator* trie_iterator() const { return trie_iterator_.get(); }

 private:
  bool Accepts(int32_t category, int32_t language) const {
    return CategoryAccepts(dictionary_->GetCategory(), category) &&
           LanguageAccepts(dictionary_->GetLanguage(), language);
  }

  const TokenDictionaryInterface* dictionary_;
  TrieInterface::IteratorPtr trie_iterator_;
  bool target_mode_ = false;
  uint32_t target_code_point_ = 0;
  int32_t target_language_ = kAnyLanguage;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOKEN_DICTIONARY_TRIE_TOKEN_ITERATOR_H_
