#include "user/key_generator_combinations.h"

#include <algorithm>
#include <string>

#include "base/fast_log.h"
#include "base/logging.h"
#include "base/string_util.h"

namespace i18n_input::engine::hmm {
namespace {

std::string DescribeToken(const TokenValue& token) {
  return FormatString("Token id: 0x%X, language id: %d, category: %d.", token.id, token.language,
                      TokenCategoryOf(token.id));
}

}  // namespace

bool ScoredKeyLess::operator()(const ScoredKey& a, const ScoredKey& b) const {
  if (a.tokens.size() != b.tokens.size()) return a.tokens.size() < b.tokens.size();
  for (size_t i = 0; i < a.tokens.size(); ++i) {
    const TokenValue& left = a.tokens[i];
    const TokenValue& right = b.tokens[i];
    if (left.id == 0 || right.id == 0) {
      LOG(ERROR) << "Scored key contains invalid token. "
                 << "Left hand side token: " << DescribeToken(left)
                 << ", right hand side token: " << DescribeToken(right);
    }
    if (left.id != right.id) return left.id < right.id;
  }
  return false;
}

std::vector<ScoredKey> CombinationGenerator::Run(int32_t prefix_limit, int32_t tail_limit) {
  keys_.clear();
  const size_t n = primary_.size();
  if (n == 0) return {};
  const auto clamp = [n](int32_t limit) {
    return limit < 0 || static_cast<size_t>(limit) >= n ? n - 1 : static_cast<size_t>(limit);
  };
  const size_t prefix = clamp(prefix_limit);
  const size_t tail = clamp(tail_limit);
  const bool complete = alternatives_.size() == n;
  current_ = ScoredKey();
  score_sum_ = 0.0f;
  non_primary_ = 0;

  // Alternatives for the word's last tokens, primaries for the rest.
  Generate(primary_, alternatives_, 0, prefix, !complete, 0);
  if (complete) {
    // Alternatives only.
    Generate(primary_, alternatives_, n, n, false, 0);
    // Primaries for the word's last tokens, alternatives for the rest.
    if (n != 1 && tail != 0) Generate(alternatives_, primary_, 1, tail, false, 0);
  }
  return std::move(keys_);
}

void CombinationGenerator::Generate(const PositionLists& second, const PositionLists& first,
                                    size_t min_second_start, size_t prefix_end,
                                    bool previous_from_second, size_t position) {
  if (position == primary_.size()) {
    Add();
    return;
  }
  if (position < prefix_end && !previous_from_second) {
    for (const ExpandedValue& candidate : first[position]) {
      Choose(candidate, second, first, min_second_start, prefix_end, false, position);
    }
  }
  if (position < min_second_start) return;
  for (const ExpandedValue& candidate : second[position]) {
    Choose(candidate, second, first, min_second_start, prefix_end, true, position);
  }
}

void CombinationGenerator::Choose(const ExpandedValue& candidate, const PositionLists& second,
                                  const PositionLists& first, size_t min_second_start,
                                  size_t prefix_end, bool from_second, size_t position) {
  const float sum_before = score_sum_;
  current_.tokens.push_back(candidate.token);
  current_.primary_flags.push_back(candidate.primary);
  score_sum_ += candidate.score;
  if (!candidate.primary) ++non_primary_;
  Generate(second, first, min_second_start, prefix_end, from_second, position + 1);
  if (!candidate.primary) --non_primary_;
  score_sum_ = sum_before;
  current_.primary_flags.pop_back();
  current_.tokens.pop_back();
}

void CombinationGenerator::Add() {
  ScoredKey key = current_;
  key.score = FastExp(score_sum_);
  key.canonical = non_primary_ == 0;
  const ScoredKeyLess less;
  const auto place = std::lower_bound(keys_.begin(), keys_.end(), key, less);
  if (place != keys_.end() && !less(key, *place)) {
    if (key.canonical) *place = std::move(key);
    return;
  }
  keys_.insert(place, std::move(key));
}

}  // namespace i18n_input::engine::hmm
