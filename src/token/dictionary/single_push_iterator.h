// The depth-first iterator of the dictionaries that hold at most one push: one token, made from
// the pushed text, which `Next` or `Pop` consumes. The kinds add `Push` and `PushTargetToken`.
#ifndef KEYLATTICE_TOKEN_DICTIONARY_SINGLE_PUSH_ITERATOR_H_
#define KEYLATTICE_TOKEN_DICTIONARY_SINGLE_PUSH_ITERATOR_H_

#include <cstdint>
#include <string>

#include "token/dictionary/token_dictionary_interface.h"

namespace i18n_input::engine::hmm {

class SinglePushIterator : public TokenDictionaryIterator {
 public:
  // `dictionary_language` is the language of the source tokens.
  explicit SinglePushIterator(int32_t dictionary_language)
      : dictionary_language_(dictionary_language) {}

  bool Flush() override { return false; }
  bool Pop() override {
    if (!has_token_) return false;
    Drop();
    return true;
  }
  int32_t GetDepth() override { return has_token_ ? 1 : 0; }
  bool GetTokenValue(TokenValue* value) override {
    if (value == nullptr || Done()) return false;
    value->id = token_id_;
    value->language = static_cast<int16_t>(is_target_ ? target_language_ : dictionary_language_);
    value->text = text_;
    value->flag = false;
    return true;
  }
  float GetScore() override { return 0.0f; }
  bool Done() override { return !has_token_ || done_; }
  void Next() override { done_ = true; }
  void Reset() override { Drop(); }

 protected:
  bool has_token() const { return has_token_; }
  // The text that `GetTokenValue` will give, emptied for the kind to fill before `Hold`.
  std::string* StartText() {
    text_.clear();
    return &text_;
  }
  // Takes the token of a push, with the text filled since `StartText`.
  void Hold(uint32_t id, bool is_target, int32_t target_language) {
    has_token_ = true;
    done_ = false;
    is_target_ = is_target;
    token_id_ = id;
    target_language_ = target_language;
  }

 private:
  void Drop() {
    has_token_ = false;
    done_ = true;
    text_.clear();
  }

  bool has_token_ = false;
  bool done_ = true;
  bool is_target_ = false;
  uint32_t token_id_ = 0;
  std::string text_;
  int32_t target_language_ = kAnyLanguage;
  const int32_t dictionary_language_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOKEN_DICTIONARY_SINGLE_PUSH_ITERATOR_H_
