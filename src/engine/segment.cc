/*
 * Turns a decoding state or a bare stretch of input into a segment with its tokens, and collects
 * the scored state sequences of a candidate. Both segment constructors get their tokens through
 * the builder's token builder, if it has one. In the sequence list, Clear moves old sequences to a
 * spare pool and AddSequence takes its storage from there, so the pool outlives a Clear.
 */
#include "engine/segment.h"

#include <algorithm>
#include <new>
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
    // An input stretch has one token even without a token builder, where a state segment would
    // have none.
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
  TokenSequence copy;
  if (!spare_sequences_.empty()) {
    copy = std::move(spare_sequences_.back());
    spare_sequences_.pop_back();
  }
  copy.assign(sequence.begin(), sequence.end());
  sequences_.push_back(std::move(copy));
  // The first score is taken as it is, since the 0 left by Clear would beat negative ones: -5 then
  // -3 gives -3.
  best_score_ = sequences_.size() == 1 ? score : std::max(best_score_, score);
}

void TokenSequenceList::Clear() {
  try {
    while (!sequences_.empty()) {
      spare_sequences_.push_back(std::move(sequences_.back()));
      sequences_.pop_back();
    }
  } catch (const std::bad_alloc&) {
    // Not kept, then: the rest is freed.
  }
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
    // The seen flag, not the -1, marks the first source found: indexes 2, 2 pass and 2, 3 fail,
    // while a list with nothing to compare passes.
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
