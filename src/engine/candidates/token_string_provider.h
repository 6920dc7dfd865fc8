// The input text behind a token edge: the texts of the input edges on its path, first to last.
// The token candidate list groups and orders token edges by it.
#ifndef KEYLATTICE_ENGINE_CANDIDATES_TOKEN_STRING_PROVIDER_H_
#define KEYLATTICE_ENGINE_CANDIDATES_TOKEN_STRING_PROVIDER_H_

#include <map>
#include <string>

#include "decoder/input/input_edge.h"
#include "decoder/token/lattice_path_iterator.h"
#include "decoder/token/token_edge.h"

namespace i18n_input::engine::hmm {

class TokenStringProviderInterface {
 public:
  virtual ~TokenStringProviderInterface() = default;
  virtual std::string GetTokenString(const TokenEdge& edge) = 0;
};

// Reads the paths through the token decoder (borrowed).
class TokenStringProvider : public TokenStringProviderInterface {
 public:
  explicit TokenStringProvider(const LatticePathIteratorFactory<TokenEdge, InputEdge>* paths)
      : paths_(paths) {}
  std::string GetTokenString(const TokenEdge& edge) override;

 private:
  const LatticePathIteratorFactory<TokenEdge, InputEdge>* paths_;
};

// Asks the inner provider once per edge (keyed by its address) and answers repeats from a
// cache; made for one fill of the token candidate list, while the lattice holds still.
class CachedTokenStringProvider : public TokenStringProviderInterface {
 public:
  explicit CachedTokenStringProvider(TokenStringProviderInterface* inner) : inner_(inner) {}
  std::string GetTokenString(const TokenEdge& edge) override { return Get(edge); }
  // The cached text itself.
  const std::string& Get(const TokenEdge& edge);

 private:
  std::map<const TokenEdge*, std::string> cache_;
  TokenStringProviderInterface* inner_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_ENGINE_CANDIDATES_TOKEN_STRING_PROVIDER_H_
