#include "engine/segment.h"

#include <algorithm>
#include <utility>

namespace i18n_input::engine::hmm {

namespace {

// Besides completions, the states of this type do not match their tokens whole.
constexpr int kPartialMatchStateType = 6;

}  // namespace

Segment::Segment(const SegmentBuilder& builder, const DecodingState& state)
    : source_state(&state), start(state.start), end(state.end), convertible(true) {
  state.GetOutputString(&converted_string);
  converted = builder.tracker() != nullptr && builder.tracker()->IsStateTracked(state);
  if (builder.token_builder() != nullptr) builder.token_builder()->BuildStateTokens(state, &tokens);
}

Segment::Segment(const SegmentBuilder& builder, const Range& range)
    : start(range.start), end(range.end) {
  if (builder.token_builder() != nullptr) {
    tokens.emplace_back(*builder.token_builder(), range);
  } else {
    Token token;
    token.start = range.start;
    token.end = range.end;
    tokens.push_back(std::move(token));
  }
}

bool Segment::IsTokenFullyMatched() const {
  if (!convertible || source_state == nullptr) return true;
  const int type = source_state->GetStateType();
  return type != kCompletionStateType && type != kPartialMatchStateType;
}

void TokenSequenceList::AddSequence(std::span<const DecodingState* const> sequence, float score) {
  best_score_ = sequences_.empty() ? score : std::max(best_score_, score);
  sequences_.emplace_back(sequence.begin(), sequence.end());
}

void TokenSequenceList::Clear() {
  sequences_.clear();
  best_score_ = 0.0f;
}

bool TokenSequenceList::IsFromSingleDataSource(bool allow_multi_state) const {
  bool seen = false;
  int source = -1;
  for (const TokenSequence& sequence : sequences_) {
    if (sequence.size() > 1) {
      if (allow_multi_state) continue;
      return false;
    }
    if (sequence.empty()) continue;
    const DecodingState* state = sequence.front();
    if (state == nullptr || !state->has_flag(DecodingState::kSingleSource)) return false;
    const int index = state->GetDataSourceIndex();
    if (seen && index != source) return false;
    seen = true;
    source = index;
  }
  return true;
}

int32_t TokenSequenceList::StartOf(const TokenSequence& sequence) {
  return sequence.empty() || sequence.front() == nullptr ? 0 : sequence.front()->start;
}

int32_t TokenSequenceList::EndOf(const TokenSequence& sequence) {
  return sequence.empty() || sequence.back() == nullptr ? 0 : sequence.back()->end;
}

}  // namespace i18n_input::engine::hmm
