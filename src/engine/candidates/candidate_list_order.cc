// The order of a filled list, the limits cut from it and the rules about its first places.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/candidates/candidate_list.h"
#include "engine/candidates/candidate_order_key.h"
#include "engine/candidates/character_count.h"
#include "lattice/scored_edge_comparator.h"

namespace i18n_input::engine::hmm {
namespace {

// A state candidate whose channel score lies above this (about ln(1/11400)) may be highlighted
// in second place.
constexpr double kHighlightChannelScore = -9.337361557593976;
// A completion in second place covering at most this many input characters must be of a
// similar length to displace a confident first candidate.
constexpr int32_t kShortCompletionCharacters = 4;

}  // namespace

bool CandidateList::RanksBefore(const Candidate& a, const Candidate& b, bool single_token_bonus,
                                bool non_completion_bonus, bool confident) {
  const auto points = [&](const Candidate& c) {
    return c.GetEndVertex() >= range_.end
               ? c.GetClassPoints(single_token_bonus, non_completion_bonus, confident)
               : 0;
  };
  const int pa = points(a);
  const int pb = points(b);
  if (pa != pb) return pa > pb;
  return ScoreRanksAbove(RankScoreOf(a), RankScoreOf(b));
}

bool CandidateList::CoversBefore(const Candidate& a, const Candidate& b,
                                 bool single_token_bonus) const {
  const int32_t ca = CoverageOf(a, single_token_bonus);
  const int32_t cb = CoverageOf(b, single_token_bonus);
  if (ca != cb) return ca > cb;
  return ScoreRanksAbove(a.ranking_score(), b.ranking_score());
}

float CandidateList::RankScoreOf(const Candidate& candidate) {
  return candidate.ranking_score() + BestScoreFrom(candidate.GetEndVertex());
}

float CandidateList::BestScoreFrom(int32_t end) {
  return recorder_ != nullptr ? recorder_->GetBestScore(end) : 0.0f;
}

int32_t CandidateList::CoverageOf(const Candidate& candidate, bool single_token_bonus) const {
  int32_t covered = std::min(candidate.GetEndVertex(), range_.end) - range_.start;
  if (single_token_bonus && candidate.IsSequence() && candidate.sequence_length() == 1) ++covered;
  return covered;
}

bool CandidateList::CompareCandidates(const Candidate& a, const Candidate& b,
                                      bool single_token_bonus) {
  return settings_.rank_order
             ? RanksBefore(a, b, single_token_bonus, settings_.non_completion_bonus, true)
             : CoversBefore(a, b, single_token_bonus);
}

void CandidateList::SortAndLimitSequences() {
  // Each candidate's keys are computed once; the order of candidates equal in both is left to
  // the sort.
  const bool f = settings_.single_token_bonus;
  sort_keys_.clear();
  // Candidates of one end vertex mostly come together: the best score from the last end read is
  // kept (`RankScoreOf` with fewer reads).
  int32_t best_end = 0;
  float best = 0.0f;
  for (size_t i = 0; i < candidates_.size(); ++i) {
    const Candidate& c = candidates_[i];
    if (settings_.rank_order) {
      const int32_t end = c.GetEndVertex();
      const int32_t points =
          end >= range_.end ? c.GetClassPoints(f, settings_.non_completion_bonus, true) : 0;
      if (i == 0 || end != best_end) {
        best = BestScoreFrom(end);
        best_end = end;
      }
      sort_keys_.push_back(
          {CandidateOrderKey(points, c.ranking_score() + best), static_cast<uint32_t>(i)});
    } else {
      sort_keys_.push_back(
          {CandidateOrderKey(CoverageOf(c, f), c.ranking_score()), static_cast<uint32_t>(i)});
    }
  }
  std::sort(sort_keys_.begin(), sort_keys_.end(),
            [](const SortKey& a, const SortKey& b) { return a.key > b.key; });
  // The sequence limit walks the list in its new order: the candidates it drops are left behind
  // here instead of being erased from the sorted list, which would move every one after them.
  int64_t sequences = 0;
  sorted_.clear();
  sorted_.reserve(sort_keys_.size());
  for (const SortKey& k : sort_keys_) {
    Candidate& c = candidates_[k.index];
    if (c.IsSequence() && ++sequences > settings_.sequence_limit && c.sequence_length() > 1) {
      continue;
    }
    sorted_.push_back(std::move(c));
  }
  candidates_.swap(sorted_);
  sorted_.clear();
  key_index_.clear();
  learnt_texts_.clear();
  segment_cache_.clear();
  token_cache_.clear();
}

// Limits.

void CandidateList::LimitByDataSource() {
  constexpr size_t kMinCandidates = 16;
  if (candidates_.size() < kMinCandidates) return;
  std::vector<int64_t> counts(data_source_limits_.size(), 0);
  std::erase_if(candidates_, [&](const Candidate& c) {
    const int source = c.GetPrimaryDataSource();
    if (source < 0 || static_cast<size_t>(source) >= counts.size()) return false;
    if (counts[source] >= data_source_limits_[source]) return true;
    ++counts[source];
    return false;
  });
}

void CandidateList::LimitMultiCharacterCandidates() {
  const int64_t limit = std::max(settings_.multi_character_limit, 0);
  if (static_cast<int64_t>(candidates_.size()) <= limit) return;
  int64_t seen = 0;
  size_t cut = candidates_.size();
  for (size_t i = 0; i < candidates_.size(); ++i) {
    Candidate& c = candidates_[i];
    if (c.IsSequence()) continue;
    TextOf(&c);
    if (!c.IsSingleCharacter() && ++seen > limit) {
      cut = i;
      break;
    }
  }
  if (cut == candidates_.size()) return;
  std::vector<Candidate> removed;
  for (size_t i = cut + 1; i < candidates_.size(); ++i) {
    TextOf(&candidates_[i]);
    if (candidates_[i].IsSingleCharacter()) removed.push_back(std::move(candidates_[i]));
  }
  candidates_.erase(candidates_.begin() + static_cast<std::ptrdiff_t>(cut), candidates_.end());
  for (Candidate& c : removed) candidates_.push_back(std::move(c));
}

void CandidateList::LimitCompletionCandidates() {
  if (settings_.completion_limit < 0) return;
  int64_t count = 0;
  std::erase_if(candidates_, [&](const Candidate& c) {
    return c.IsCompletion() && ++count > settings_.completion_limit;
  });
}

// Rules for the first places.

void CandidateList::ApplyUserWordRule() {
  if (candidates_.size() < 2) return;
  if (!candidates_[0].IsUserWord() && candidates_[1].IsUserWord() &&
      CompareCandidates(candidates_[1], candidates_[0], false)) {
    SwapCandidates(0, 1);
  }
}

void CandidateList::ApplyHighlightRule() {
  if (!settings_.highlight_rule || candidates_.size() < 2) return;
  const Candidate& first = candidates_[0];
  const Candidate& second = candidates_[1];
  if (first.has_flag(Candidate::kFullMatchSingleToken) || second.IsSequence()) return;
  if (!(static_cast<double>(second.GetState()->channel_score) > kHighlightChannelScore)) return;
  if (RanksBefore(second, first, settings_.single_token_bonus, settings_.non_completion_bonus,
                  false)) {
    highlighted_index_ = 1;
  }
}

void CandidateList::ApplyConfidentFirstRule() {
  if (!(settings_.confident_swap_threshold < 0.0f) || candidates_.size() < 2) return;
  const Candidate& first = candidates_[0];
  if (first.type() != kConfidentStateType || first.has_flag(Candidate::kFullMatchSingleToken)) {
    return;
  }
  if (candidates_[1].IsCompletion()) {
    const int32_t covered = GetInputCharacterCount(1);
    if (covered <= kShortCompletionCharacters) {
      const int32_t length = CountCharacters(TextOf(&candidates_[1]));
      if (std::abs(static_cast<double>(length) - covered) > covered / 2.0) return;
    }
  }
  if (GetRelativeScore(1) > settings_.confident_swap_threshold) SwapCandidates(0, 1);
}

void CandidateList::ApplyVerbatimRule() {
  if (candidates_.size() < 2) return;
  const Candidate& second = candidates_[1];
  if (second.type() != kConfidentStateType || !second.has_flag(Candidate::kFullMatchSingleToken)) {
    return;
  }
  // A typed word that covers less of the range than the first candidate doesn't stand for the
  // same input: a sentence of exactly typed words would otherwise yield to its first word, since
  // the separators between the words are in its text but not in its input.
  if (second.GetEndVertex() < candidates_[0].GetEndVertex()) return;
  if (GetCandidateInputString(0) != TextOf(&candidates_[0]) &&
      GetCandidateInputString(1) == TextOf(&candidates_[1])) {
    SwapCandidates(0, 1);
  }
}

}  // namespace i18n_input::engine::hmm
