#include "engine/composition_first_token_score_provider.h"

#include <new>

#include "base/logging.h"

namespace i18n_input::engine::hmm {

void CompositionFirstTokenScoreProvider::OnCompositionChanged(const CompositionManager& manager) {
  for (CompositionToken& token : tokens_) token.known = false;
  try {
    for (const Segment& segment : manager.segments()) {
      for (const Token& token : segment.tokens) {
        if (token.end < 0) continue;  // no edge ends there
        const size_t end = static_cast<size_t>(token.end);
        if (tokens_.size() <= end) tokens_.resize(end + 1);
        CompositionToken& kept = tokens_[end];
        kept.known = true;
        kept.start = token.start;
        kept.source = token.source;
      }
    }
  } catch (const std::bad_alloc&) {
    for (CompositionToken& token : tokens_) token.known = false;
    LOG(ERROR) << "Out of memory remembering the composition's tokens";
  }
}

float CompositionFirstTokenScoreProvider::GetScore(const TokenEdge& edge) const {
  if (edge.end < 0 || static_cast<size_t>(edge.end) >= tokens_.size()) return 0.0f;
  const CompositionToken& token = tokens_[static_cast<size_t>(edge.end)];
  if (!token.known) return 0.0f;
  return token.start == edge.start && token.source == edge.output ? kCompositionBonus : 0.0f;
}

}  // namespace i18n_input::engine::hmm
