/*
 * Lays the id lists of searches end to end in one vector and maps each node and query text to the
 * range of its list. Lookups and stores share one key buffer, so even a lookup changes the object.
 */
#include "trie/marisa/marisa_predictive_key_cache.h"

#include <cstring>

namespace i18n_input::engine::hmm {

void MarisaPredictiveKeyCache::MakeKey(uint32_t node, std::string_view pending) {
  key_.resize(sizeof(node));
  std::memcpy(key_.data(), &node, sizeof(node));
  key_.append(pending);
}

const MarisaPredictiveKeyCache::Span* MarisaPredictiveKeyCache::Find(uint32_t node,
                                                                     std::string_view pending) {
  if (spans_.empty()) return nullptr;
  MakeKey(node, pending);
  const auto found = spans_.find(key_);
  return found != spans_.end() ? &found->second : nullptr;
}

void MarisaPredictiveKeyCache::Store(uint32_t node, std::string_view pending,
                                     const std::vector<uint32_t>& ids, bool first_is_query) {
  if (ids.size() < kMinKeys || ids.size() > kMaxKeys) return;
  // With 200,000 ids kept, 100,000 more would pass 262,144, so the old lists go, and with them the
  // spans that Find handed out.
  if (ids_.size() + ids.size() > kMaxKeys) {
    spans_.clear();
    ids_.clear();
  }
  MakeKey(node, pending);
  const auto begin = static_cast<uint32_t>(ids_.size());
  ids_.insert(ids_.end(), ids.begin(), ids.end());
  try {
    spans_[key_] = {begin, static_cast<uint32_t>(ids_.size()), first_is_query};
  } catch (...) {
    // Ids without a span could not be found again but would still count towards the limit.
    ids_.resize(begin);
    throw;
  }
}

}  // namespace i18n_input::engine::hmm
