// When the token candidate list ranks the alternative tokens of a span, the token that the
// composition already shows there comes first: this provider remembers the composition's tokens
// by end vertex and gives a matching token edge a bonus of 1000.
#ifndef KEYLATTICE_ENGINE_COMPOSITION_FIRST_TOKEN_SCORE_PROVIDER_H_
#define KEYLATTICE_ENGINE_COMPOSITION_FIRST_TOKEN_SCORE_PROVIDER_H_

#include <cstdint>
#include <vector>

#include "decoder/token/token_edge.h"
#include "engine/candidates/token_candidate_strategy_score_provider.h"
#include "engine/composition_manager.h"
#include "token/token_value.h"

namespace i18n_input::engine::hmm {

class CompositionFirstTokenScoreProvider : public TokenCandidateStrategyScoreProvider,
                                           public CompositionManagerDelegate {
 public:
  static constexpr float kCompositionBonus = 1000.0f;

  // Remembers the tokens of the manager's segments; a later token ending at the same vertex
  // replaces an earlier one.
  void OnCompositionChanged(const CompositionManager& manager) override;
  // kCompositionBonus for an edge over the range of the remembered token ending where it ends,
  // whose output token is that token's source token; 0 otherwise.
  float GetScore(const TokenEdge& edge) const override;

 private:
  // What is remembered of a composition token: copies, so that nothing dangles once the
  // composition goes.
  struct CompositionToken {
    bool known = false;
    int32_t start = 0;
    TokenValue source;
  };

  // By end vertex, for the vertices of the composition; the entries keep their memory from one
  // composition to the next.
  std::vector<CompositionToken> tokens_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_ENGINE_COMPOSITION_FIRST_TOKEN_SCORE_PROVIDER_H_
