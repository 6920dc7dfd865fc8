/*
 * Keeps a dictionary iterator in step with a path that grows backwards over input edges. Forward
 * pushes an edge's text or refuses the edge, and Backward undoes the last accepted one. The two
 * flags hold what the iterator's depth cannot tell.
 */
#include "decoder/token/token_arbiter.h"

namespace i18n_input::engine::hmm {

TokenArbiter::TokenArbiter(const TokenDictionaryInterface* dictionary,
                           const SeparatorManager& separators)
    : separators_(separators) {
  SetTokenDictionary(dictionary);
}

void TokenArbiter::SetTokenDictionary(const TokenDictionaryInterface* dictionary) {
  iterator_ = dictionary != nullptr ? dictionary->NewIterator() : nullptr;
}

bool TokenArbiter::GetIterator(TokenDictionaryIterator** out) {
  if (iterator_ == nullptr || iterator_->Done()) return false;
  *out = iterator_.get();
  return true;
}

bool TokenArbiter::Forward(const InputEdge& edge) {
  if (stopped_ || iterator_ == nullptr) return false;
  const bool empty = edge.text.empty();
  // Past depth 0 only keyed edges with text can follow. At depth 0 one edge without text is let
  // through unpushed, so empty_seen_ has to remember it.
  if (iterator_->GetDepth() != 0) {
    if (edge.input_type != kKeyedInput || empty) return false;
  } else if (empty && empty_seen_) {
    return false;
  }
  if (empty) {
    empty_seen_ = true;
  } else {
    const bool pushed =
        edge.input_type == kTargetTokenInput
            ? iterator_->PushTargetToken(edge.category, static_cast<int32_t>(edge.language),
                                         edge.text)
            : iterator_->Push(edge.category, static_cast<int32_t>(edge.language), edge.text);
    if (!pushed) return false;
  }
  if (edge.start == 0 || separators_.IsSeparator(edge.start) || edge.input_type != kKeyedInput) {
    iterator_->Flush();
    stopped_ = true;
  }
  return true;
}

void TokenArbiter::Backward() {
  // An edge without text is accepted only at depth 0, so above that the edge to undo was a pushed
  // one.
  if (iterator_ != nullptr && iterator_->GetDepth() != 0) {
    iterator_->Pop();
  } else {
    empty_seen_ = false;
  }
  stopped_ = false;
}

void TokenArbiter::Reset() {
  if (iterator_ != nullptr) iterator_->Reset();
  stopped_ = false;
  empty_seen_ = false;
}

}  // namespace i18n_input::engine::hmm
