// A bonus that the token candidate list puts first when it orders the tokens of a span.
#ifndef KEYLATTICE_ENGINE_CANDIDATES_TOKEN_CANDIDATE_STRATEGY_SCORE_PROVIDER_H_
#define KEYLATTICE_ENGINE_CANDIDATES_TOKEN_CANDIDATE_STRATEGY_SCORE_PROVIDER_H_

#include "decoder/token/token_edge.h"

namespace i18n_input::engine::hmm {

class TokenCandidateStrategyScoreProvider {
 public:
  virtual ~TokenCandidateStrategyScoreProvider() = default;
  // Higher comes first.
  virtual float GetScore(const TokenEdge& edge) const = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_ENGINE_CANDIDATES_TOKEN_CANDIDATE_STRATEGY_SCORE_PROVIDER_H_
