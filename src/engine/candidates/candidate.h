// One conversion candidate: a single state of the state lattice, or whole paths of states from
// the Viterbi search (a token-sequence candidate) that all spell the same text. Candidates borrow
// their states, a sequence candidate its `TokenSequenceList`, and their texts from the candidate
// list that made them; they are valid until that list is next cleared or filled.
#ifndef KEYLATTICE_ENGINE_CANDIDATES_CANDIDATE_H_
#define KEYLATTICE_ENGINE_CANDIDATES_CANDIDATE_H_

#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "decoder/state/decoding_state.h"
#include "engine/segment.h"

namespace i18n_input::engine::hmm {

// Candidate types beyond the state types of decoding_state.h.
inline constexpr uint32_t kSequenceCandidateType = 1;
// A sequence candidate every sequence of which ends in a completion state.
inline constexpr uint32_t kCompletionSequenceCandidateType = 6;

class Candidate {
 public:
  // Flag bits.
  static constexpr uint8_t kTokenStart = 0x01;  // begins on a token boundary at the range start
  static constexpr uint8_t kCorrected = 0x02;
  static constexpr uint8_t kFullMatchSingleToken = 0x04;

  static constexpr float kNoRankingScore = -1000.0f;
  static constexpr int32_t kNoSequenceLength = 2147483647;

  // A state candidate of `type`.
  Candidate(uint32_t type, const DecodingState* state)
      : type_(type),
        state_(state),
        ranking_score_(state->score + state->bonus_score),
        sequence_length_(1) {
    set_flag(kCorrected, state->has_flag(DecodingState::kCorrected));
    set_flag(kFullMatchSingleToken, state->has_flag(DecodingState::kReadOnly));
  }
  // A sequence candidate over the list (borrowed), ranked by what it already holds.
  explicit Candidate(TokenSequenceList* sequences);

  // Adds a sequence of states, or the one-state sequence of `state` scored by its own score.
  // Sequence candidates only.
  void AddTokenSequence(std::span<const DecodingState* const> sequence, float score);
  void AddTokenSequence(const TokenSequence& sequence, float score) {
    AddTokenSequence(std::span<const DecodingState* const>(sequence), score);
  }
  void AddState(const DecodingState& state);

  bool IsSequence() const { return sequences_ != nullptr; }
  uint32_t type() const { return type_; }
  // Null for the other kind.
  const DecodingState* GetState() const { return state_; }
  const TokenSequenceList* GetTokenSequences() const { return sequences_; }
  // The states the candidate shows: its state, or its first sequence; empty when it has none.
  // Valid while the candidate and its sequences are unchanged.
  std::span<const DecodingState* const> GetStates() const;

  // The start of its state, or of the first state of its first sequence; the end of its state,
  // or of the last state of its first sequence.
  int32_t GetStartVertex() const {
    return state_ != nullptr ? state_->start : SequenceStartVertex();
  }
  int32_t GetEndVertex() const { return state_ != nullptr ? state_->end : SequenceEndVertex(); }

  // The data source of its state, or (for a sequence candidate of sequence length 1) of the
  // state of its first one-state sequence; -1 otherwise.
  int GetPrimaryDataSource() const;
  bool IsFromSingleDataSource(bool allow_multi_state) const;
  // Its state, or a state of one of its one-state sequences, was scored by a user dictionary.
  bool IsUserWord() const;
  // The class that decides which of two duplicates survives.
  int GetSortClass() const;
  // The class points of the rank order.
  int GetClassPoints(bool single_token_bonus, bool non_completion_bonus, bool confident) const;
  bool IsCompletion() const;
  // The text is one UTF-8 character, judged by its lead byte.
  bool IsSingleCharacter() const;

  bool has_flag(uint8_t flag) const { return (flags_ & flag) != 0; }
  void set_flag(uint8_t flag, bool on) { flags_ = on ? (flags_ | flag) : (flags_ & ~flag); }
  float ranking_score() const { return ranking_score_; }
  // Nothing in the list scores it: always 0.
  float second_score() const { return second_score_; }
  int32_t sequence_length() const { return sequence_length_; }

  // Built by the candidate list on first use, and kept there: the candidate borrows it.
  bool has_text() const { return text_ != nullptr; }
  // "" until the text is built.
  const std::string& text() const { return text_ != nullptr ? *text_ : NoText(); }
  void set_text(const std::string* text) { text_ = text; }

  // Shares its text with a candidate of another end vertex; set by the list's duplicate
  // marking, and moves with the candidate when the list is ordered.
  bool duplicated() const { return duplicated_; }
  void set_duplicated(bool duplicated) { duplicated_ = duplicated; }

 private:
  static const std::string& NoText();
  // The corrected bit and the type of a sequence candidate, from its sequences.
  void UpdateType();
  // GetStartVertex and GetEndVertex of a sequence candidate.
  int32_t SequenceStartVertex() const;
  int32_t SequenceEndVertex() const;

  // Null until built: most candidates of a fill are never spelled. Borrowed, so that a
  // candidate is a plain record that the list copies cheaply as it merges and orders them.
  const std::string* text_ = nullptr;
  uint32_t type_ = 0;
  const DecodingState* state_ = nullptr;
  TokenSequenceList* sequences_ = nullptr;
  float ranking_score_ = kNoRankingScore;
  float second_score_ = 0.0f;
  int32_t sequence_length_ = kNoSequenceLength;
  uint8_t flags_ = 0;
  bool duplicated_ = false;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_ENGINE_CANDIDATES_CANDIDATE_H_
