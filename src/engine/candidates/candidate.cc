/*
 * Ranks, classifies and reads a candidate that holds either one state or a borrowed list of
 * sequences, never both. For a sequence candidate the constructor takes in what the list holds,
 * and later additions update the same score, shortest length, flags and type. Accessors try the
 * state first and then fall back to the list, where the first sequence stands for the candidate's
 * states and vertices. The sort class and class points are worked out on demand from that stored
 * type, length and flags.
 */
#include "engine/candidates/candidate.h"

#include <algorithm>

#include "base/utf8.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr int kConfidentSortClass = 4096;
constexpr int kUncorrectedSortClass = 256;

// The mean keeps a long path from gaining by its length alone: bonuses 2 and 4 give 3, as a single
// bonus of 3 does.
float MeanBonusScore(std::span<const DecodingState* const> sequence) {
  if (sequence.empty()) return 0.0f;
  float sum = 0.0f;
  for (const DecodingState* state : sequence) sum += state->bonus_score;
  return sum / static_cast<float>(sequence.size());
}

bool HoldsFlag(const TokenSequence& sequence, uint8_t flag) {
  return std::any_of(sequence.begin(), sequence.end(),
                     [flag](const DecodingState* state) { return state->has_flag(flag); });
}

// The state of a one-state sequence of the list that has the flag; null when none has.
const DecodingState* OneStateSequenceWith(const TokenSequenceList& list, uint8_t flag) {
  for (const TokenSequence& sequence : list.sequences()) {
    if (sequence.size() == 1 && sequence.front()->has_flag(flag)) return sequence.front();
  }
  return nullptr;
}

}  // namespace

Candidate::Candidate(TokenSequenceList* sequences)
    : type_(kSequenceCandidateType), sequences_(sequences) {
  // An empty list leaves the score at -1000 and the length at its maximum, so that the first added
  // sequence can replace both.
  if (sequences->empty()) return;
  ranking_score_ = MeanBonusScore(sequences->sequences().front()) + sequences->best_score();
  for (const TokenSequence& sequence : sequences->sequences()) {
    sequence_length_ = std::min<int32_t>(sequence_length_, static_cast<int32_t>(sequence.size()));
  }
  UpdateType();
  set_flag(kFullMatchSingleToken,
           OneStateSequenceWith(*sequences, DecodingState::kReadOnly) != nullptr);
}

void Candidate::AddTokenSequence(std::span<const DecodingState* const> sequence, float score) {
  // A state candidate has no list and stays unchanged.
  if (sequences_ == nullptr) return;
  sequences_->AddSequence(sequence, score);
  // The bonus is the new sequence's own while the score is the list's best, read after the add.
  // The maximum means that an addition can raise the ranking but never lower it.
  ranking_score_ = std::max(ranking_score_, MeanBonusScore(sequence) + sequences_->best_score());
  sequence_length_ = std::min<int32_t>(sequence_length_, static_cast<int32_t>(sequence.size()));
  UpdateType();
  // Once set, the flag stays set, and only a one-state sequence can set it.
  if (!has_flag(kFullMatchSingleToken) && sequence.size() == 1) {
    set_flag(kFullMatchSingleToken, sequence.front()->has_flag(DecodingState::kReadOnly));
  }
}

void Candidate::AddState(const DecodingState& state) {
  // The span views this local pointer and is good only during the call; the state itself must
  // outlive the candidate.
  const DecodingState* const one = &state;
  AddTokenSequence({&one, 1}, state.score);
}

void Candidate::UpdateType() {
  // Starts as set, so that one visited sequence without a corrected state clears it. The
  // constructor returns early for an empty list, which would come out here as a corrected
  // completion.
  set_flag(kCorrected, true);
  for (const TokenSequence& sequence : sequences_->sequences()) {
    if (has_flag(kCorrected)) set_flag(kCorrected, HoldsFlag(sequence, DecodingState::kCorrected));
    if (sequence.empty() || !sequence.back()->IsAutoCompletion()) {
      type_ = kSequenceCandidateType;
      return;
    }
  }
  type_ = kCompletionSequenceCandidateType;
}

std::span<const DecodingState* const> Candidate::GetStates() const {
  // The span points at the member itself, so it must not be kept while the candidate list reorders
  // or drops its candidates.
  if (state_ != nullptr) return {&state_, 1};
  if (sequences_ == nullptr || sequences_->empty()) return {};
  return sequences_->sequences().front();
}

int32_t Candidate::SequenceStartVertex() const {
  if (sequences_ == nullptr || sequences_->empty()) return 0;
  return TokenSequenceList::StartOf(sequences_->sequences().front());
}

int32_t Candidate::SequenceEndVertex() const {
  if (sequences_ == nullptr || sequences_->empty()) return 0;
  return TokenSequenceList::EndOf(sequences_->sequences().front());
}

int Candidate::GetPrimaryDataSource() const {
  if (state_ != nullptr) return state_->GetDataSourceIndex();
  // The stored length is the shortest one added, so 1 means that some sequence has one state,
  // though not necessarily the first.
  if (sequences_ == nullptr || sequence_length_ != 1) return -1;
  for (const TokenSequence& sequence : sequences_->sequences()) {
    if (sequence.size() == 1) return sequence.front()->GetDataSourceIndex();
  }
  return -1;
}

bool Candidate::IsFromSingleDataSource(bool allow_multi_state) const {
  if (state_ != nullptr) return state_->has_flag(DecodingState::kSingleSource);
  return sequences_ != nullptr && sequences_->IsFromSingleDataSource(allow_multi_state);
}

bool Candidate::IsUserWord() const {
  if (state_ != nullptr) return state_->has_flag(DecodingState::kUserWord);
  return sequences_ != nullptr &&
         OneStateSequenceWith(*sequences_, DecodingState::kUserWord) != nullptr;
}

bool Candidate::IsCompletion() const {
  return type_ == kCompletionStateType || type_ == kCompletionSequenceCandidateType;
}

int Candidate::GetSortClass() const {
  if (IsCompletion()) return 0;
  // Being confident outweighs being uncorrected: confident gives 4352 uncorrected and 4096
  // corrected, other types 256 and 0, the last shared with completions.
  return (type_ == kConfidentStateType ? kConfidentSortClass : 0) +
         (has_flag(kCorrected) ? 0 : kUncorrectedSortClass);
}

int Candidate::GetClassPoints(bool single_token_bonus, bool non_completion_bonus,
                              bool confident) const {
  // A state candidate also has length 1 but gets no single-token bonus. With all switches on, a
  // confident state on a token boundary gets 1 + 2 + 2 + 3 = 8 points.
  int points = single_token_bonus && IsSequence() && sequence_length_ == 1 ? 2 : 1;
  if (has_flag(kTokenStart)) points += 2;
  if (!IsCompletion() && non_completion_bonus) points += 2;
  if (type_ == kConfidentStateType && confident) points += 3;
  return points;
}

const std::string& Candidate::NoText() {
  // Never freed, so references to it stay valid even during static destruction.
  static const std::string* const kNoText = new std::string();
  return *kNoText;
}

bool Candidate::IsSingleCharacter() const {
  const std::string& text = this->text();
  // Text that is not built yet also reads as empty, so the caller must have it spelt before
  // asking.
  if (text.empty()) return false;
  return text.size() == static_cast<size_t>(UTF8LengthOfLeadByte(text.front()));
}

}  // namespace i18n_input::engine::hmm
