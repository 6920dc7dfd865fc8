/*
 * Walks, clears and grows the per-key chains of candidate indices.
 */
#include "engine/candidates/candidate_key_index.h"

#include <algorithm>

namespace i18n_input::engine::hmm {

int32_t CandidateKeyIndex::Next(uint16_t key, int32_t index) const {
  const int32_t oldest = slots_[key];
  const Links& links = links_[static_cast<size_t>(index)];
  const int32_t next = index == oldest ? links.newest : links.older;
  // With 0, 3 and 5 under one key, the visits run 0, 5, 3; then 3 links back to 0, which ends
  // them.
  return next == oldest ? kNone : next;
}

void CandidateKeyIndex::clear() {
  // A key's oldest index is the one that links to none.
  for (size_t i = 0; i < count_; ++i) {
    // Resets only the slots in use, not all 65536.
    if (links_[i].older == kNone) slots_[links_[i].key] = kNone;
  }
  count_ = 0;
}

void CandidateKeyIndex::Grow() {
  constexpr size_t kFirstLinks = 64;
  links_.resize(std::max(kFirstLinks, 2 * links_.size()));
}

}  // namespace i18n_input::engine::hmm
