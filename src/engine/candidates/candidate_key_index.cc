#include "engine/candidates/candidate_key_index.h"

#include <cstddef>

namespace i18n_input::engine::hmm {

int32_t CandidateKeyIndex::Next(uint16_t key, int32_t index) const {
  const int32_t oldest = slots_[key];
  const Links& links = links_[static_cast<size_t>(index)];
  const int32_t next = index == oldest ? links.newest : links.older;
  return next == oldest ? kNone : next;
}

void CandidateKeyIndex::Add(uint16_t key) {
  if (slots_.empty()) slots_.assign(size_t{1} << 16, kNone);
  const int32_t index = size();
  int32_t& oldest = slots_[key];
  if (oldest == kNone) {
    links_.push_back({kNone, index});
    // Listed before it is set, so that `clear` finds every slot in use.
    keys_.push_back(key);
    oldest = index;
    return;
  }
  links_.push_back({links_[static_cast<size_t>(oldest)].newest, index});
  // Set after the push, which may move the links.
  links_[static_cast<size_t>(oldest)].newest = index;
}

void CandidateKeyIndex::clear() {
  for (const uint16_t key : keys_) slots_[key] = kNone;
  keys_.clear();
  links_.clear();
}

}  // namespace i18n_input::engine::hmm
