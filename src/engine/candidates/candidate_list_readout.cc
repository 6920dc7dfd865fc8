// What the engine reads of the candidates: texts, ranges, scores, tokens and segments, the last
// three built on first request and cached per candidate.
#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "engine/candidates/candidate_list.h"
#include "engine/candidates/character_count.h"

namespace i18n_input::engine::hmm {
namespace {

// The channel score of one input character that the first candidate does not match whole:
// ln(1/26).
constexpr float kUnmatchedCharacterScore = -3.2580965f;

// One shared empty list for getters that return by reference. It is never deleted, so references
// to it stay valid while other statics are destroyed at exit.
const std::vector<Token>& NoTokens() {
  static const std::vector<Token>* const tokens = new std::vector<Token>();
  return *tokens;
}

}  // namespace

const std::string& CandidateList::GetCandidateString(int32_t index) {
  static const std::string* const empty = new std::string();
  if (!HasCandidate(index)) return *empty;
  return TextOf(&candidates_[index]);
}

// The end is clamped to the list's range: with a range of 0 to 5, a candidate ending at vertex 7
// reports 0 to 5, and one ending at 3 reports 0 to 3.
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

// Without the full-match flag, the first candidate's channel score is replaced by a penalty per
// input character. With 3 characters and an edge score of -4 it counts as -4 - 9.774 = -13.774, so
// a candidate with edge -6 and channel -9 gets -15 + 13.774 = -1.226.
float CandidateList::GetRelativeScore(int32_t index) {
  if (!HasCandidate(index)) return 0.0f;
  const Candidate& first = candidates_[0];
  const float first_channel = first.has_flag(Candidate::kFullMatchSingleToken)
                                  ? ChannelScoreOf(first)
                                  : GetInputCharacterCount(0) * kUnmatchedCharacterScore;
  const Candidate& other = candidates_[index];
  const float relative =
      (EdgeScoreOf(other) + ChannelScoreOf(other)) - (EdgeScoreOf(first) + first_channel);
  // A candidate that beats the first one gets 0, and so does a NaN difference, for which the
  // comparison is false.
  return relative <= 0.0f ? relative : 0.0f;
}

// The index is used unchecked, so callers test HasCandidate first. An unset slot means not built
// yet, while a set but empty one is a finished result and is not rebuilt.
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
    // The slot is set only once the whole list is built, so running out of memory halfway leaves
    // it unset and the next request tries again.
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
  // Drops what precedes the first token that starts at the range start, as a state may begin
  // before the range. Token starts 0, 2, 3 with a range start of 2 become 2, 3; if none starts
  // there, all tokens stay.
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

// Counts the `true` form of the token input, while GetCandidateInputString joins the `false` form,
// so the two need not agree in length. Without a segment builder the count is 0.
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
  if (!candidate->has_text()) candidate->set_text(KeepText(BuildCandidateText(*candidate)));
  return candidate->text();
}

// Reuses the slots of texts_ in order and adds one only when all are in use. A reused slot loses
// its old text, so a pointer still held to it would read the new one.
const std::string* CandidateList::KeepText(std::string text) {
  if (texts_used_ == texts_.size()) texts_.emplace_back();
  std::string& kept = texts_[texts_used_++];
  kept.swap(text);
  return &kept;
}

std::string CandidateList::UncommittedOutputOf(const DecodingState& state) const {
  if (filter_ != nullptr) return filter_->GetUncommittedOutput(state);
  std::string output;
  state.GetOutputString(&output);
  return output;
}

std::string CandidateList::BuildCandidateText(const Candidate& candidate) {
  if (candidate.GetState() != nullptr) return UncommittedOutputOf(*candidate.GetState());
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
    // A separator goes only between neighbours of one language that has a rule. With a space as
    // the rule for language 1, "ab" and "cd" in language 1 followed by "ef" in language 2 give "ab
    // cdef".
    if (language == previous) {
      const auto rule = separator_rules_.find(language);
      if (rule != separator_rules_.end()) text += rule->second;
    }
    text += UncommittedOutputOf(*state);
    // A state may end in another language than it began with, so its last token decides what the
    // next state is compared with. A state without tokens leaves the language as it was.
    if (!tokens.empty()) previous = tokens.back().output.language;
  }
  return text;
}

}  // namespace i18n_input::engine::hmm
