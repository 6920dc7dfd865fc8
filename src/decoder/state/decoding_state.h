// A decoding state is one word hypothesis of the state lattice: a word of a generation model read
// along a path of token edges, from a start vertex to a later end vertex. The state decoder that
// made a state also answers questions about it (its text, a key to spot duplicates, its data
// source and its type) through `StateInfoProviderInterface`.
//
// The token path of a state is a run of token-edge positions in the path store row of its end
// vertex (see EdgePathStore): the state names the run by a 24-bit offset and an 8-bit length.
#ifndef KEYLATTICE_DECODER_STATE_DECODING_STATE_H_
#define KEYLATTICE_DECODER_STATE_DECODING_STATE_H_

#include <cstdint>
#include <string>

#include "lattice/scored_edge_comparator.h"

namespace i18n_input::engine::hmm {

struct DecodingState;

// State types; the candidate types of states follow them.
inline constexpr int kDictionaryStateType = 2;  // a dictionary word
inline constexpr int kCompletionStateType = 4;  // a word that continues beyond the typed input
inline constexpr int kConfidentStateType = 7;   // the word the user's selected tokens spell
// Stands for a provider whose states differ in type.
inline constexpr int kVaryingStateType = -1;

// What the state decoder that made a state says about it.
class StateInfoProviderInterface {
 public:
  virtual ~StateInfoProviderInterface() = default;

  // The text the state stands for.
  virtual bool GetOutputString(const DecodingState& state, std::string* out) = 0;
  // A 16-bit key of that text, used to spot duplicates.
  virtual bool GetOutputKey(const DecodingState& state, uint16_t* out) = 0;
  // The dictionary (data source) the word came from, -1 for none.
  virtual int GetDataSourceIndex(const DecodingState& state) = 0;
  // One of the state types above.
  virtual int GetStateType(const DecodingState& state) = 0;

  // The type of every state of this provider, or kVaryingStateType when it asks each state.
  // The state lattice ranks states by type on every insertion, so a provider that knows its one
  // type spares it a virtual call a comparison.
  int fixed_state_type() const { return fixed_state_type_; }

 protected:
  StateInfoProviderInterface() = default;
  // `fixed_state_type` must be what GetStateType answers for every state.
  explicit StateInfoProviderInterface(int fixed_state_type) : fixed_state_type_(fixed_state_type) {}

 private:
  int fixed_state_type_ = kVaryingStateType;
};

struct DecodingState {
  // Flag bits.
  static constexpr uint8_t kSingleSource = 0x01;  // the word came from one data source
  static constexpr uint8_t kUserWord = 0x02;      // a user dictionary scored the word
  static constexpr uint8_t kViterbi = 0x04;       // the state takes part in the Viterbi search
  static constexpr uint8_t kComplete = 0x08;      // the key was matched whole, not as a prefix
  static constexpr uint8_t kReadOnly = 0x10;      // the word's dictionary is read-only
  static constexpr uint8_t kCorrected = 0x20;     // the token path holds a correction edge

  // The generation-model id of the word (the confident decoder keeps its own id form).
  uint64_t id = 0;
  // The state decoder that made the state; not owned.
  StateInfoProviderInterface* provider = nullptr;
  uint8_t flags = 0;
  // The first attribute is the word's language-model word id.
  uint32_t attribute = 0;
  uint32_t second_attribute = 0;
  // The state's run in the path store row of `end`.
  uint32_t path_offset : 24 = 0;
  uint32_t path_length : 8 = 0;
  int16_t start = 0;
  int16_t end = 0;
  // Token path score plus the word's entry score and bonuses.
  float edge_score = 0.0f;
  // The word's generation-model score.
  float channel_score = 0.0f;
  // Ranking score: the best path score from vertex 0 to `start` plus the state's own score.
  float score = 0.0f;
  // Added to every Viterbi transition into the state.
  float bonus_score = 0.0f;

  bool has_flag(uint8_t flag) const { return (flags & flag) != 0; }
  bool feeds_viterbi() const { return has_flag(kViterbi); }

  // The provider's answers for this state; false, or 0 for the type, without a provider.
  bool GetOutputString(std::string* out) const;
  bool GetOutputKey(uint16_t* out) const;
  int GetDataSourceIndex() const;
  // Inline: the state lattice ranks states by type on every insertion.
  int GetStateType() const {
    if (provider == nullptr) return 0;
    const int fixed = provider->fixed_state_type();
    return fixed != kVaryingStateType ? fixed : provider->GetStateType(*this);
  }
  bool IsAutoCompletion() const { return GetStateType() == kCompletionStateType; }
  bool IsConfident() const { return GetStateType() == kConfidentStateType; }
};

// The ranking of states in the state lattice: a confident state ranks above any other, and
// otherwise the higher score ranks above (strictly; a NaN score ranks below every number).
inline bool RanksAbove(const DecodingState& a, const DecodingState& b) {
  // The states of one provider that names its one type are of one type, so their scores alone
  // decide: the lists and heaps of the state lattice mostly compare such states.
  const bool one_type =
      a.provider == b.provider &&
      (a.provider == nullptr || a.provider->fixed_state_type() != kVaryingStateType);
  if (!one_type) {
    const bool a_confident = a.IsConfident();
    const bool b_confident = b.IsConfident();
    if (a_confident != b_confident) return a_confident;
  }
  return ScoreRanksAbove(a.score, b.score);
}

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DECODER_STATE_DECODING_STATE_H_
