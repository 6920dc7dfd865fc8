#include "engine/candidates/candidate_list.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <new>
#include <numeric>
#include <utility>

#include "base/logging.h"
#include "config/twiddler.h"
#include "engine/candidates/character_count.h"
#include "lattice/scored_edge_comparator.h"
#include "model/generation/contribution.h"
#include "model/generation/generation_model_interface.h"

namespace i18n_input::engine::hmm {
namespace {

// A candidate this long from the range start has its token-start bit computed whatever its
// score.
constexpr int32_t kLongCandidateVertices = 4;
// A state candidate whose channel score lies above this (about ln(1/11400)) may be highlighted
// in second place.
constexpr double kHighlightChannelScore = -9.337361557593976;
// The channel score of one input character that the first candidate does not match whole:
// ln(1/26).
constexpr float kUnmatchedCharacterScore = -3.2580965f;
// A completion in second place covering at most this many input characters must be of a
// similar length to displace a confident first candidate.
constexpr int32_t kShortCompletionCharacters = 4;
constexpr int32_t kNoLimit = 2147483647;

const std::vector<Token>& NoTokens() {
  static const std::vector<Token>* const tokens = new std::vector<Token>();
  return *tokens;
}

bool HoldsOneStateSequenceOf(const Candidate& candidate, const DecodingState* state) {
  const TokenSequenceList* list = candidate.GetTokenSequences();
  if (list == nullptr) return false;
  return std::any_of(list->sequences().begin(), list->sequences().end(),
                     [state](const TokenSequence& q) { return q.size() == 1 && q[0] == state; });
}

}  // namespace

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
    data_source_limits_.resize(static_cast<size_t>(index) + 1, kNoLimit);
  }
  data_source_limits_[index] = limit;
}

void CandidateList::ClearSeparatorRules() { separator_rules_.clear(); }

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

void CandidateList::SetSeparatorRule(int32_t language, const std::string& text) {
  try {
    separator_rules_[language] = text;
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory setting the separator rule of language " << language;
  }
}

void CandidateList::Clear() {
  candidates_.clear();
  key_index_.clear();
  token_cache_.clear();
  segment_cache_.clear();
  sequence_lists_.clear();
  range_ = {0, 0};
  highlighted_index_ = 0;
}

bool CandidateList::Fill(const Range& range) {
  if (state_lattice_ == nullptr || range.end < 0 || range.end >= state_lattice_->vertex_count()) {
    return false;
  }
  Clear();
  range_ = range;
  try {
    if (viterbi_decoder_ != nullptr) AddViterbiCandidates();
    if (twiddler_ != nullptr && !candidates_.empty()) HandToTwiddler();
    AddLatticeCandidates();
    Sort();
    LimitSequenceCandidates();
    if (!data_source_limits_.empty()) LimitByDataSource();
    LimitMultiCharacterCandidates();
    LimitCompletionCandidates();
    ApplyUserWordRule();
    if (settings_.candidate_limit > 0 &&
        candidates_.size() > static_cast<size_t>(settings_.candidate_limit)) {
      candidates_.erase(candidates_.begin() + settings_.candidate_limit, candidates_.end());
    }
    segment_cache_.resize(std::min(segment_cache_.size(), candidates_.size()));
    ApplyHighlightRule();
    ApplyConfidentFirstRule();
    ApplyVerbatimRule();
  } catch (const std::bad_alloc&) {
    Clear();
    range_ = range;
    LOG(ERROR) << "Out of memory filling the candidate list up to vertex " << range.end;
  }
  return !candidates_.empty();
}

void CandidateList::AddViterbiCandidates() {
  std::vector<lib::viterbi::NBestPath<DecodingState>> paths;
  viterbi_decoder_->GetNBest(range_.end, &paths);
  for (const lib::viterbi::NBestPath<DecodingState>& path : paths) {
    const auto first = std::find_if(
        path.states.begin(), path.states.end(),
        [this](const DecodingState* s) { return s != nullptr && s->end > range_.start; });
    if (first == path.states.end()) continue;
    const DecodingState& state = **first;
    const bool admitted = state.start == range_.start ||
                          (settings_.compatible_earlier_start && state.start < range_.start &&
                           filter_ != nullptr && filter_->IsCompatible(state));
    if (!admitted) continue;
    const TokenSequence sequence(first, path.states.end());
    if (std::find(sequence.begin(), sequence.end(), nullptr) != sequence.end()) continue;
    sequence_lists_.push_back(std::make_unique<TokenSequenceList>());
    Candidate candidate(sequence_lists_.back().get());
    candidate.AddTokenSequence(sequence, path.score);
    ComputeTokenStart(&candidate,
                      candidate.GetEndVertex() - range_.start >= kLongCandidateVertices);
    if (!AddCandidate(std::move(candidate), path.score)) sequence_lists_.pop_back();
  }
}

void CandidateList::AddLatticeCandidates() {
  const int32_t first = settings_.early_end ? range_.start + 1 : range_.end;
  for (int32_t v = std::max(first, 1); v <= range_.end; ++v) {
    if (state_lattice_->GetSmallestStart(v) > range_.start ||
        !state_lattice_->IsConnected(v, range_.end)) {
      continue;
    }
    for (const DecodingState& state : state_lattice_->GetEdges(v)) {
      const int type = state.provider != nullptr ? state.GetStateType() : kDictionaryStateType;
      if (type == kCompletionStateType && v != range_.end) continue;
      if (state.start != range_.start) {
        if (state.start > range_.start || !settings_.compatible_earlier_start) continue;
        if (filter_ == nullptr || !filter_->IsCompatible(state)) continue;
      }
      Candidate candidate(static_cast<uint32_t>(type), &state);
      ComputeTokenStart(&candidate,
                        candidate.GetEndVertex() - range_.start >= kLongCandidateVertices);
      AddCandidate(std::move(candidate), 0.0f);
    }
  }
}

void CandidateList::ComputeTokenStart(Candidate* candidate, bool long_enough) {
  if (!settings_.token_start || token_builder_ == nullptr) return;
  if (!long_enough && !(candidate->ranking_score() > settings_.token_start_threshold)) return;
  const bool start = candidate->IsSequence()
                         ? token_builder_->IsTokenStartOnPath(range_.start, candidate->GetStates())
                         : token_builder_->IsTokenStart(range_.start, *candidate->GetState());
  candidate->set_flag(Candidate::kTokenStart, start);
}

uint16_t CandidateList::GetCandidateKey(Candidate* candidate) {
  const DecodingState* state = candidate->GetState();
  uint16_t key = 0;
  if (state != nullptr && state->start == range_.start && state->GetOutputKey(&key)) return key;
  return WordFingerprint(TextOf(candidate));
}

bool CandidateList::AddCandidate(Candidate candidate, float score) {
  const uint16_t key = GetCandidateKey(&candidate);
  std::vector<int32_t>& entries = key_index_[key];
  std::vector<int32_t> duplicates;
  // Oldest first, then from the newest back.
  for (size_t n = 0; n < entries.size(); ++n) {
    const int32_t index = n == 0 ? entries[0] : entries[entries.size() - n];
    Candidate& existing = candidates_[index];
    if (!candidate.IsSequence() && HoldsOneStateSequenceOf(existing, candidate.GetState())) {
      return false;
    }
    if (TextOf(&candidate) != TextOf(&existing)) continue;
    const int d = existing.GetSortClass() - candidate.GetSortClass();
    const auto confident_partial = [](const Candidate& c) {
      return c.type() == kConfidentStateType && !c.has_flag(Candidate::kFullMatchSingleToken);
    };
    if (candidate.GetEndVertex() == existing.GetEndVertex()) {
      if (d < 0) {
        const bool full_match = existing.has_flag(Candidate::kFullMatchSingleToken);
        const bool keep_full_match = confident_partial(candidate);
        Overwrite(&existing, std::move(candidate));
        if (keep_full_match) existing.set_flag(Candidate::kFullMatchSingleToken, full_match);
        return true;
      }
      if (d == 0) return MergeCandidate(&existing, std::move(candidate), score);
      if (confident_partial(existing)) {
        existing.set_flag(Candidate::kFullMatchSingleToken,
                          candidate.has_flag(Candidate::kFullMatchSingleToken));
      }
      return false;
    }
    if (settings_.duplicate_marking) {
      duplicates.push_back(index);
      continue;
    }
    if (d < 0 || (d == 0 && CompareCandidates(candidate, existing, settings_.single_token_bonus))) {
      Overwrite(&existing, std::move(candidate));
      return true;
    }
    return false;
  }
  for (int32_t index : duplicates) candidates_[index].set_duplicated(true);
  if (!duplicates.empty()) candidate.set_duplicated(true);
  entries.push_back(static_cast<int32_t>(candidates_.size()));
  candidates_.push_back(std::move(candidate));
  return true;
}

void CandidateList::Overwrite(Candidate* existing, Candidate candidate) {
  const bool duplicated = existing->duplicated();
  *existing = std::move(candidate);
  if (duplicated) existing->set_duplicated(true);
}

bool CandidateList::MergeCandidate(Candidate* existing, Candidate candidate, float score) {
  if (existing->IsSequence()) {
    if (candidate.IsSequence()) {
      const std::span<const DecodingState* const> states = candidate.GetStates();
      existing->AddTokenSequence(TokenSequence(states.begin(), states.end()), score);
    } else {
      existing->AddState(*candidate.GetState());
    }
    return false;
  }
  if (candidate.ranking_score() > existing->ranking_score()) {
    Overwrite(existing, std::move(candidate));
    return true;
  }
  return false;
}

void CandidateList::HandToTwiddler() {
  for (Candidate& candidate : candidates_) TextOf(&candidate);
  std::vector<Token> tokens;
  BuildCandidateTokens(candidates_.front(), &tokens);
  std::string input;
  for (const Token& token : tokens) input += token.GetInputString(true);
  const Range range = range_;
  try {
    twiddler_->Twiddle(input, this);
  } catch (const std::exception& e) {
    LOG(ERROR) << "The twiddler failed: " << e.what();
  }
  range_ = range;
  // The twiddler may have reordered or edited the list: index it anew, and drop whatever it had
  // built, which the candidates still to come may change.
  token_cache_.clear();
  segment_cache_.clear();
  key_index_.clear();
  for (size_t i = 0; i < candidates_.size(); ++i) {
    key_index_[GetCandidateKey(&candidates_[i])].push_back(static_cast<int32_t>(i));
  }
}

// Ordering.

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
  const float best = recorder_ != nullptr ? recorder_->GetBestScore(candidate.GetEndVertex()) : 0;
  return candidate.ranking_score() + best;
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

void CandidateList::Sort() {
  // Each candidate's keys are computed once; the order of candidates equal in both is left to
  // the sort.
  struct Keyed {
    int32_t primary;
    float secondary;
    size_t index;
  };
  const bool f = settings_.single_token_bonus;
  std::vector<Keyed> keyed;
  keyed.reserve(candidates_.size());
  for (size_t i = 0; i < candidates_.size(); ++i) {
    const Candidate& c = candidates_[i];
    if (settings_.rank_order) {
      const int32_t points = c.GetEndVertex() >= range_.end
                                 ? c.GetClassPoints(f, settings_.non_completion_bonus, true)
                                 : 0;
      keyed.push_back({points, RankScoreOf(c), i});
    } else {
      keyed.push_back({CoverageOf(c, f), c.ranking_score(), i});
    }
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.primary != b.primary) return a.primary > b.primary;
    return ScoreRanksAbove(a.secondary, b.secondary);
  });
  std::vector<Candidate> sorted;
  sorted.reserve(candidates_.size());
  for (const Keyed& k : keyed) sorted.push_back(std::move(candidates_[k.index]));
  candidates_ = std::move(sorted);
  key_index_.clear();
  segment_cache_.clear();
  token_cache_.clear();
}

// Limits.

void CandidateList::LimitSequenceCandidates() {
  int64_t count = 0;
  std::erase_if(candidates_, [&](const Candidate& c) {
    if (!c.IsSequence()) return false;
    ++count;
    return count > settings_.sequence_limit && c.sequence_length() > 1;
  });
}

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

bool CandidateList::SwapCandidates(int32_t i, int32_t j) {
  const int32_t count = GetCandidateCount();
  if (i < 0 || j < 0 || i >= count || j >= count) return false;
  if (i == j) return true;
  std::swap(candidates_[i], candidates_[j]);
  if (segment_cache_.size() < candidates_.size()) segment_cache_.resize(candidates_.size());
  std::swap(segment_cache_[i], segment_cache_[j]);
  // Cached tokens move with their candidates too.
  auto ti = token_cache_.extract(i);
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

// Read-out.

const std::string& CandidateList::GetCandidateString(int32_t index) {
  static const std::string* const empty = new std::string();
  if (!HasCandidate(index)) return *empty;
  return TextOf(&candidates_[index]);
}

Range CandidateList::GetCandidateRange(int32_t index) const {
  if (!HasCandidate(index)) return kFailedRange;
  return {range_.start, std::min(range_.end, candidates_[index].GetEndVertex())};
}

float CandidateList::GetCandidateEdgeScore(int32_t index) const {
  if (!HasCandidate(index)) return 0.0f;
  return EdgeScoreOf(candidates_[index]);
}

float CandidateList::GetCandidateChannelScore(int32_t index) const {
  if (!HasCandidate(index)) return 0.0f;
  return ChannelScoreOf(candidates_[index]);
}

float CandidateList::EdgeScoreOf(const Candidate& candidate) const {
  float sum = 0.0f;
  for (const DecodingState* state : candidate.GetStates()) sum += state->edge_score;
  return sum;
}

float CandidateList::ChannelScoreOf(const Candidate& candidate) const {
  float sum = 0.0f;
  for (const DecodingState* state : candidate.GetStates()) sum += state->channel_score;
  return sum;
}

float CandidateList::GetRelativeScore(int32_t index) {
  if (!HasCandidate(index)) return 0.0f;
  const Candidate& first = candidates_[0];
  const float first_channel = first.has_flag(Candidate::kFullMatchSingleToken)
                                  ? ChannelScoreOf(first)
                                  : GetInputCharacterCount(0) * kUnmatchedCharacterScore;
  const Candidate& other = candidates_[index];
  const float relative =
      (EdgeScoreOf(other) + ChannelScoreOf(other)) - (EdgeScoreOf(first) + first_channel);
  return relative <= 0.0f ? relative : 0.0f;
}

const std::vector<Segment>& CandidateList::SegmentsOf(int32_t index) {
  if (segment_cache_.size() < candidates_.size()) segment_cache_.resize(candidates_.size());
  std::optional<std::vector<Segment>>& cached = segment_cache_[index];
  if (!cached) {
    std::vector<Segment> segments;
    if (segment_builder_ != nullptr) {
      for (const DecodingState* state : candidates_[index].GetStates()) {
        segments.emplace_back(*segment_builder_, *state);
      }
    }
    cached = std::move(segments);
  }
  return *cached;
}

int32_t CandidateList::GetCandidateSegmentCount(int32_t index) {
  if (!HasCandidate(index)) return 0;
  try {
    return static_cast<int32_t>(SegmentsOf(index).size());
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory building the segments of candidate " << index;
    return 0;
  }
}

const Segment* CandidateList::GetCandidateSegment(int32_t index, int32_t segment) {
  if (!HasCandidate(index)) return nullptr;
  try {
    const std::vector<Segment>& segments = SegmentsOf(index);
    if (segment < 0 || static_cast<size_t>(segment) >= segments.size()) return nullptr;
    return &segments[segment];
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory building the segments of candidate " << index;
    return nullptr;
  }
}

void CandidateList::BuildCandidateTokens(const Candidate& candidate,
                                         std::vector<Token>* tokens) const {
  if (token_builder_ == nullptr) return;
  for (const DecodingState* state : candidate.GetStates()) {
    token_builder_->BuildStateTokens(*state, tokens);
  }
  const auto first = std::find_if(tokens->begin(), tokens->end(),
                                  [this](const Token& t) { return t.start == range_.start; });
  if (first != tokens->end()) tokens->erase(tokens->begin(), first);
}

const std::vector<Token>& CandidateList::GetCandidateTokens(int32_t index) {
  if (!HasCandidate(index)) return NoTokens();
  try {
    auto it = token_cache_.find(index);
    if (it == token_cache_.end()) {
      std::vector<Token> tokens;
      BuildCandidateTokens(candidates_[index], &tokens);
      it = token_cache_.emplace(index, std::move(tokens)).first;
    }
    return it->second;
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory building the tokens of candidate " << index;
    return NoTokens();
  }
}

int32_t CandidateList::GetCandidateTokenCount(int32_t index) {
  return static_cast<int32_t>(GetCandidateTokens(index).size());
}

const Token* CandidateList::GetCandidateToken(int32_t index, int32_t token) {
  const std::vector<Token>& tokens = GetCandidateTokens(index);
  if (token < 0 || static_cast<size_t>(token) >= tokens.size()) return nullptr;
  return &tokens[token];
}

std::string CandidateList::GetCandidateInputString(int32_t index) {
  std::string input;
  if (!HasCandidate(index)) return input;
  for (const Segment& segment : SegmentsOf(index)) {
    for (const Token& token : segment.tokens) input += token.GetInputString(false);
  }
  return input;
}

int32_t CandidateList::GetInputCharacterCount(int32_t index) {
  if (!HasCandidate(index)) return 0;
  int32_t count = 0;
  for (const Segment& segment : SegmentsOf(index)) {
    for (const Token& token : segment.tokens) count += CountCharacters(token.GetInputString(true));
  }
  return count;
}

// Texts.

const std::string& CandidateList::TextOf(Candidate* candidate) {
  if (!candidate->has_text()) candidate->set_text(BuildCandidateText(*candidate));
  return candidate->text();
}

std::string CandidateList::UncommittedOutputOf(const DecodingState& state) const {
  if (filter_ != nullptr) return filter_->GetUncommittedOutput(state);
  std::string output;
  state.GetOutputString(&output);
  return output;
}

std::string CandidateList::BuildCandidateText(const Candidate& candidate) {
  std::string text;
  if (!candidate.IsSequence() || separator_rules_.empty() || token_builder_ == nullptr) {
    for (const DecodingState* state : candidate.GetStates()) text += UncommittedOutputOf(*state);
    return text;
  }
  int32_t previous = kAnyLanguage;
  std::vector<Token> tokens;
  for (const DecodingState* state : candidate.GetStates()) {
    tokens.clear();
    token_builder_->BuildStateTokens(*state, &tokens);
    const int32_t language = tokens.empty() ? kAnyLanguage : tokens.front().output.language;
    if (language == previous) {
      const auto rule = separator_rules_.find(language);
      if (rule != separator_rules_.end()) text += rule->second;
    }
    text += UncommittedOutputOf(*state);
    if (!tokens.empty()) previous = tokens.back().output.language;
  }
  return text;
}

}  // namespace i18n_input::engine::hmm
