/*
 * Holds the list's configuration and drives each fill. A fill clears the list, collects the
 * Viterbi candidates, lets the twiddler rework them, adds the lattice candidates, and then orders,
 * limits and applies the rules for the first places. Candidates are known by their place in the
 * list, and the token and segment caches use the same places, so whatever moves or cuts candidates
 * must keep the caches in step. Running out of memory during a fill leaves an empty list, not a
 * partial one.
 */
#include "engine/candidates/candidate_list.h"

#include <algorithm>
#include <new>
#include <utility>

#include "base/logging.h"
#include "model/generation/generation_model_interface.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr int32_t kNoLimit = 2147483647;

}  // namespace

// Stores the pointers without using them. Fill returns false for a null lattice and skips the
// search for a null decoder.
CandidateList::CandidateList(const StateLattice* state_lattice,
                             lib::lattice::LatticeBestPathToEndRecorder* recorder,
                             StateCompatibleFilterInterface* filter,
                             StateViterbiDecoder* viterbi_decoder,
                             const TokenBuilder* token_builder,
                             const SegmentBuilder* segment_builder)
    : state_lattice_(state_lattice),
      recorder_(recorder),
      filter_(filter),
      viterbi_decoder_(viterbi_decoder),
      token_builder_(token_builder),
      segment_builder_(segment_builder) {}

// Replaces all settings at once but leaves the candidates already listed as they are; the next
// fill works with the new values.
void CandidateList::ApplySetting(const proto::DecoderSetting& setting) {
  CandidateListSettings s;
  s.duplicate_marking = setting.duplicate_end_switch();
  s.compatible_earlier_start = setting.admit_states_before_range();
  s.early_end = setting.collect_at_every_vertex();
  s.rank_order = setting.rank_by_score();
  s.multi_character_limit = setting.max_candidates_before_trim();
  s.candidate_limit = setting.max_candidates();
  s.single_token_bonus = setting.prefer_single_token_candidates();
  s.sequence_limit = setting.max_multi_token_candidates();
  s.completion_limit = setting.max_completion_candidates();
  s.token_start = setting.check_long_candidates();
  // Zero means no threshold: it becomes the lowest float, which no finite score lies below.
  s.token_start_threshold = setting.long_candidate_score_threshold() == 0.0f
                                ? std::numeric_limits<float>::lowest()
                                : setting.long_candidate_score_threshold();
  s.non_completion_bonus = setting.non_completion_bonus();
  s.confident_swap_threshold = setting.first_swap_threshold();
  s.highlight_rule = setting.second_candidate_highlight() ==
                     proto::DecoderSetting::HIGHLIGHT_PREFERRED_SECOND_CANDIDATE;
  settings_ = s;
}

void CandidateList::ClearDataSourceLimits() { data_source_limits_.clear(); }

void CandidateList::SetDataSourceLimit(int32_t index, int32_t limit) {
  // Data sources are the members of a generation model.
  if (index < 0 || static_cast<uint32_t>(index) >= GenerationModelInterface::kMaxMembers) {
    LOG(ERROR) << "No data source " << index << " to limit";
    return;
  }
  if (data_source_limits_.size() <= static_cast<size_t>(index)) {
    // Sources skipped over get no limit: setting source 3 first makes four entries, with 0 to 2 at
    // kNoLimit.
    data_source_limits_.resize(static_cast<size_t>(index) + 1, kNoLimit);
  }
  data_source_limits_[index] = limit;
}

void CandidateList::ClearSeparatorRules() { separator_rules_.clear(); }

void CandidateList::SetSeparatorRule(int32_t language, const std::string& text) {
  try {
    separator_rules_[language] = text;
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory setting the separator rule of language " << language;
  }
}

void CandidateList::Clear() {
  candidates_.clear();
  // Only the count goes back. The strings stay and are reused, so a text reference taken before a
  // clear must not be used after it.
  texts_used_ = 0;
  key_index_.clear();
  learnt_texts_.clear();
  token_cache_.clear();
  segment_cache_.clear();
  while (!sequence_lists_.empty()) DropLastSequenceList();
  range_ = {0, 0};
  highlighted_index_ = 0;
}

bool CandidateList::Fill(const Range& range) {
  if (state_lattice_ == nullptr || range.end < 0 || range.end >= state_lattice_->vertex_count()) {
    return false;
  }
  Clear();
  // Set after Clear, which resets the range to {0, 0}.
  range_ = range;
  try {
    if (viterbi_decoder_ != nullptr) AddViterbiCandidates();
    // The twiddler gets the Viterbi candidates alone; the lattice candidates are then added to
    // whatever it left.
    if (twiddler_ != nullptr && !candidates_.empty()) HandToTwiddler();
    AddLatticeCandidates();
    // Must come before the cut to candidate_limit, which keeps the front of the list.
    SortAndLimitSequences();
    if (!data_source_limits_.empty()) LimitByDataSource();
    LimitMultiCharacterCandidates();
    LimitCompletionCandidates();
    ApplyUserWordRule();
    // A limit of 0 or less means no limit. With a limit of 3, five candidates lose their last two.
    if (settings_.candidate_limit > 0 &&
        candidates_.size() > static_cast<size_t>(settings_.candidate_limit)) {
      candidates_.erase(candidates_.begin() + settings_.candidate_limit, candidates_.end());
    }
    // A swap by the twiddler may have sized the cache for a longer list. Taking the minimum only
    // ever shrinks it; missing entries are built on first use.
    segment_cache_.resize(std::min(segment_cache_.size(), candidates_.size()));
    // The rules for the first places run last, over the candidates that the limits left.
    ApplyHighlightRule();
    ApplyConfidentFirstRule();
    ApplyVerbatimRule();
  } catch (const std::bad_alloc&) {
    Clear();
    // Clear has reset the range, so it is set again: the caller gets false and an empty list for
    // the range it asked for.
    range_ = range;
    LOG(ERROR) << "Out of memory filling the candidate list up to vertex " << range.end;
  }
  return !candidates_.empty();
}

// Moves the candidates together with their cached segments and tokens. The highlighted index is a
// place, so it stays and then shows the other candidate.
bool CandidateList::SwapCandidates(int32_t i, int32_t j) {
  const int32_t count = GetCandidateCount();
  if (i < 0 || j < 0 || i >= count || j >= count) return false;
  if (i == j) return true;
  std::swap(candidates_[i], candidates_[j]);
  // The cache may be shorter than the list, so it is grown before both places are accessed.
  if (segment_cache_.size() < candidates_.size()) segment_cache_.resize(candidates_.size());
  std::swap(segment_cache_[i], segment_cache_[j]);
  // Cached tokens move with their candidates too.
  auto ti = token_cache_.extract(i);
  // Both entries are taken out before either goes back, since insert would refuse a key still in
  // use. If only one candidate has cached tokens, its old place is left without an entry.
  auto tj = token_cache_.extract(j);
  if (!ti.empty()) {
    ti.key() = j;
    token_cache_.insert(std::move(ti));
  }
  if (!tj.empty()) {
    tj.key() = i;
    token_cache_.insert(std::move(tj));
  }
  return true;
}

}  // namespace i18n_input::engine::hmm
