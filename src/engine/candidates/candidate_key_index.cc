#include "engine/candidates/candidate_key_index.h"

#include <cstddef>

namespace i18n_input::engine::hmm {

std::vector<int32_t>& CandidateKeyIndex::operator[](uint16_t key) {
  if (list_of_key_.empty()) list_of_key_.assign(size_t{1} << 16, kNoList);
  int32_t& list = list_of_key_[key];
  if (list == kNoList) {
    if (keys_.size() == lists_.size()) lists_.emplace_back();
    keys_.push_back(key);
    list = static_cast<int32_t>(keys_.size() - 1);
    lists_[static_cast<size_t>(list)].clear();
  }
  return lists_[static_cast<size_t>(list)];
}

void CandidateKeyIndex::clear() {
  for (const uint16_t key : keys_) list_of_key_[key] = kNoList;
  keys_.clear();
}

}  // namespace i18n_input::engine::hmm
