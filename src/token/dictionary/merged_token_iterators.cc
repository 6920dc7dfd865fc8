#include "token/dictionary/merged_token_iterators.h"

#include <utility>

#include "token/out_of_memory.h"

namespace i18n_input::engine::hmm {

// ManagerIterator

ManagerIterator::ManagerIterator(std::vector<MemberIterator<TokenDictionaryIterator>> members)
    : members_(std::move(members)) {
  Level all(members_.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  levels_.push_back(std::move(all));
}

bool ManagerIterator::Push(int32_t category, int32_t language, TextSpan text) {
  return PushToTopLevel(false, category, language, text);
}

bool ManagerIterator::PushTargetToken(int32_t category, int32_t language, TextSpan text) {
  return PushToTopLevel(true, category, language, text);
}

bool ManagerIterator::PushToTopLevel(bool target, int32_t category, int32_t language,
                                     TextSpan text) {
  return UnlessOutOfMemory<bool>(false, [&]() -> bool {
    keep_duplicates_ = !target;
    DropResults();
    if (levels_.front().empty()) return false;
    Level accepted;
    for (const size_t position : levels_.back()) {
      const MemberIterator<TokenDictionaryIterator>& member = members_[position];
      if (!member.Accepts(category, language)) continue;
      const bool pushed = target ? member.iterator->PushTargetToken(category, language, text)
                                 : member.iterator->Push(category, language, text);
      if (pushed) accepted.push_back(position);
    }
    if (accepted.empty()) return false;
    levels_.push_back(std::move(accepted));
    current_ = FirstLive(0);
    return true;
  });
}

bool ManagerIterator::Flush() {
  DropResults();
  if (levels_.size() < 2 || levels_.front().empty()) return false;
  for (const size_t position : levels_.back()) Member(position)->Flush();
  current_ = FirstLive(0);
  return true;
}

bool ManagerIterator::Pop() {
  DropResults();
  if (levels_.size() < 2) return false;
  for (const size_t position : levels_.back()) Member(position)->Pop();
  levels_.pop_back();
  if (levels_.size() >= 2) current_ = FirstLive(0);
  return true;
}

int32_t ManagerIterator::GetDepth() {
  const Level& top = levels_.back();
  return top.empty() ? 0 : Member(top.back())->GetDepth();
}

bool ManagerIterator::GetTokenValue(TokenValue* value) {
  if (!collected_) Collect();
  if (value == nullptr || Done()) return false;
  *value = results_[result_position_].first;
  return true;
}

float ManagerIterator::GetScore() {
  if (!collected_) Collect();
  return result_position_ < results_.size() ? results_[result_position_].second : 0.0f;
}

bool ManagerIterator::Done() {
  if (collected_) return result_position_ >= results_.size();
  return levels_.size() < 2 || current_ >= levels_.back().size();
}

void ManagerIterator::Next() {
  if (!collected_) Collect();
  if (result_position_ < results_.size()) ++result_position_;
}

void ManagerIterator::Reset() {
  for (const size_t position : levels_.front()) Member(position)->Reset();
  levels_.resize(1);
  current_ = 0;
  DropResults();
}

size_t ManagerIterator::FirstLive(size_t from) {
  const Level& top = levels_.back();
  while (from < top.size() && Member(top[from])->Done()) ++from;
  return from;
}

void ManagerIterator::DropResults() {
  collected_ = false;
  results_.clear();
  result_position_ = 0;
}

void ManagerIterator::Collect() {
  collected_ = true;
  results_.clear();
  result_position_ = 0;
  // Out of memory, the results gathered so far are all there is.
  UnlessOutOfMemory(false, [&] {
    CollectTopLevel();
    return true;
  });
  seen_.clear();
}

void ManagerIterator::CollectTopLevel() {
  if (levels_.size() < 2) return;
  const Level& top = levels_.back();
  while (current_ < top.size()) {
    TokenDictionaryIterator* iterator = Member(top[current_]);
    TokenValue value;
    if (iterator->GetTokenValue(&value) &&
        (keep_duplicates_ || seen_.emplace(TokenCategoryOf(value.id), value.text).second)) {
      const float score = iterator->GetScore();
      results_.emplace_back(std::move(value), score);
    }
    iterator->Next();
    if (iterator->Done()) current_ = FirstLive(current_ + 1);
  }
}

// BFSMergedIterator

BFSMergedIterator::BFSMergedIterator(
    std::vector<MemberIterator<TokenDictionaryBFSIterator>> members)
    : members_(std::move(members)), current_(members_.size()) {}

void BFSMergedIterator::Expand(const BFSExpandEdge& edge) {
  if (static_cast<int64_t>(edge.target_level) <= current_level_) {
    current_level_ = 0;
    current_ = members_.size();
  }
  const auto category = static_cast<int32_t>(edge.category);
  const auto language = static_cast<int32_t>(edge.language);
  for (MemberIterator<TokenDictionaryBFSIterator>& member : members_) {
    if (member.Accepts(category, language)) member.iterator->Expand(edge);
  }
}

void BFSMergedIterator::MoveToLevel(uint32_t level) {
  seen_.clear();
  for (MemberIterator<TokenDictionaryBFSIterator>& member : members_) {
    member.iterator->MoveToLevel(level);
  }
  current_level_ = level;
  FindAcceptable(0);
}

int32_t BFSMergedIterator::Rollback(int32_t level) {
  const bool stays = current_level_ < level;
  if (!stays) {
    current_level_ = 0;
    current_ = members_.size();
  }
  for (MemberIterator<TokenDictionaryBFSIterator>& member : members_) {
    member.iterator->Rollback(level);
  }
  return stays ? static_cast<int32_t>(current_level_) : -1;
}

void BFSMergedIterator::FindAcceptable(size_t from) {
  current_ = from;
  // Out of memory, the walk ends here.
  if (!UnlessOutOfMemory(false, [&] {
        FindAcceptableFromCurrent();
        return true;
      })) {
    current_ = members_.size();
  }
}

void BFSMergedIterator::FindAcceptableFromCurrent() {
  while (current_ < members_.size()) {
    TokenDictionaryBFSIterator* iterator = members_[current_].iterator.get();
    if (iterator->Done()) {
      ++current_;
      continue;
    }
    if (iterator->GetTokenValue(&token_)) {
      if (!IsCodePointToken(token_.id)) return;
      // The same character reached from the same start vertex through several members is one
      // token.
      uint64_t node = 0;
      std::pair<uint32_t, uint32_t> info;
      if (iterator->GetCurrentNode(&node) && iterator->GetNodeInfo(node, &info)) {
        const uint64_t key = static_cast<uint64_t>(TokenCategoryOf(token_.id)) +
                             (static_cast<uint64_t>(info.first) << 32);
        if (seen_.emplace(key, token_.text).second) return;
      }
    }
    iterator->Next();
  }
}

void BFSMergedIterator::Next() {
  if (Done()) return;
  members_[current_].iterator->Next();
  FindAcceptable(current_);
}

bool BFSMergedIterator::GetCurrentNode(uint64_t* handle) {
  if (Done() || handle == nullptr) return false;
  uint64_t member_handle = 0;
  if (!members_[current_].iterator->GetCurrentNode(&member_handle) ||
      member_handle > kMemberHandleMask) {
    return false;
  }
  *handle = member_handle | (static_cast<uint64_t>(current_) << kMemberShift);
  return true;
}

TokenDictionaryBFSIterator* BFSMergedIterator::MemberOf(uint64_t handle) const {
  const uint64_t position = handle >> kMemberShift;
  return position < members_.size() ? members_[position].iterator.get() : nullptr;
}

bool BFSMergedIterator::GetEdgePath(uint64_t handle,
                                    std::vector<std::pair<uint32_t, uint32_t>>* path) {
  TokenDictionaryBFSIterator* member = MemberOf(handle);
  return member != nullptr && member->GetEdgePath(handle & kMemberHandleMask, path);
}

bool BFSMergedIterator::GetNodeInfo(uint64_t handle, std::pair<uint32_t, uint32_t>* info) {
  TokenDictionaryBFSIterator* member = MemberOf(handle);
  return member != nullptr && member->GetNodeInfo(handle & kMemberHandleMask, info);
}

bool BFSMergedIterator::GetNodeScore(uint64_t handle, float* score) {
  TokenDictionaryBFSIterator* member = MemberOf(handle);
  return member != nullptr && member->GetNodeScore(handle & kMemberHandleMask, score);
}

bool BFSMergedIterator::GetTokenValue(TokenValue* value) {
  if (Done() || value == nullptr) return false;
  *value = token_;
  return true;
}

float BFSMergedIterator::GetScore() {
  return Done() ? 0.0f : members_[current_].iterator->GetScore();
}

void BFSMergedIterator::SetPruner(BFSPrunerInterface* pruner) {
  for (MemberIterator<TokenDictionaryBFSIterator>& member : members_) {
    member.iterator->SetPruner(pruner);
  }
}

}  // namespace i18n_input::engine::hmm
