#include "engine/candidates/token_string_provider.h"

#include <utility>

namespace i18n_input::engine::hmm {

std::string TokenStringProvider::GetTokenString(const TokenEdge& edge) {
  std::string text;
  if (paths_ == nullptr) return text;
  // The path is read from its last edge back; each edge's text goes in front.
  for (LatticePathIterator<InputEdge> it = paths_->GetPathIterator(edge); !it.Done(); it.Next()) {
    text.insert(0, it.edge().text);
  }
  return text;
}

const std::string& CachedTokenStringProvider::Get(const TokenEdge& edge) {
  auto it = cache_.find(&edge);
  if (it == cache_.end()) {
    std::string text = inner_ != nullptr ? inner_->GetTokenString(edge) : std::string();
    it = cache_.emplace(&edge, std::move(text)).first;
  }
  return it->second;
}

}  // namespace i18n_input::engine::hmm
