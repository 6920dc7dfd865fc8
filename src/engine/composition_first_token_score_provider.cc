#include "engine/composition_first_token_score_provider.h"

#include <new>

#include "base/logging.h"

namespace i18n_input::engine::hmm {

void CompositionFirstTokenScoreProvider::OnCompositionChanged(const CompositionManager& manager) {
  tokens_.clear();
  try {
    for (const Segment& segment : manager.segments()) {
      for (const Token& token : segment.tokens) tokens_[token.end] = {token.start, token.source};
    }
  } catch (const std::bad_alloc&) {
    tokens_.clear();
    LOG(ERROR) << "Out of memory remembering the composition's tokens";
  }
}

float CompositionFirstTokenScoreProvider::GetScore(const TokenEdge& edge) const {
  const auto it = tokens_.find(edge.end);
  if (it == tokens_.end()) return 0.0f;
  const CompositionToken& token = it->second;
  return token.start == edge.start && token.source == edge.output ? kCompositionBonus : 0.0f;
}

}  // namespace i18n_input::engine::hmm
