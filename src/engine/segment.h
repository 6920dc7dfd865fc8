// A segment is one piece of the conversion the engine shows: a decoding state (a word or phrase
// of the state lattice) or, for a tail that no state covers, a bare stretch of input, together
// with the tokens that make it up. The composition manager keeps the row of segments of the
// composition, and the conversion candidate list builds the same records for its candidates.
//
// Segments borrow the state they show and the input edges of their tokens: they are valid until
// the lattices next change.
#ifndef KEYLATTICE_ENGINE_SEGMENT_H_
#define KEYLATTICE_ENGINE_SEGMENT_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "decoder/input/range.h"
#include "decoder/state/decoding_state.h"
#include "decoder/state/state_lattice_tracker.h"
#include "decoder/token/token.h"
#include "decoder/token/token_builder.h"

namespace i18n_input::engine::hmm {

// What a segment is built from: the tracker tells whether the user fixed its state, the token
// builder makes its tokens. Both are borrowed.
class SegmentBuilder {
 public:
  SegmentBuilder(const StateLatticeTracker* tracker, const TokenBuilder* token_builder)
      : tracker_(tracker), token_builder_(token_builder) {}

  const StateLatticeTracker* tracker() const { return tracker_; }
  const TokenBuilder* token_builder() const { return token_builder_; }

 private:
  const StateLatticeTracker* tracker_;
  const TokenBuilder* token_builder_;
};

struct Segment {
  Segment() = default;
  // The segment of a state: convertible, with the state's text and the tokens of its path.
  Segment(const SegmentBuilder& builder, const DecodingState& state);
  // An input stretch: no state, not convertible, one token over the input path of the range.
  Segment(const SegmentBuilder& builder, const Range& range);

  Range range() const { return {start, end}; }
  // False only for a state segment whose state is a completion (type 4) or of type 6.
  bool IsTokenFullyMatched() const;

  std::vector<Token> tokens;
  // Null for an input stretch.
  const DecodingState* source_state = nullptr;
  int32_t start = 0;
  int32_t end = 0;
  // The state-lattice tracker holds the source state: the user fixed it.
  bool converted = false;
  bool convertible = false;
  // The source state's output; "" for an input stretch.
  std::string converted_string;
  // No operation sets it.
  bool targeted = false;
};

// A sequence of states in path order, as the Viterbi decoder and the tracker speak of paths.
using TokenSequence = StateLatticeTracker::StatePath;

// The state sequences of one conversion candidate made of whole paths: every sequence spells the
// candidate's text.
class TokenSequenceList {
 public:
  // Appends a copy of the sequence; the best score is the highest score added.
  void AddSequence(std::span<const DecodingState* const> sequence, float score);
  void AddSequence(const TokenSequence& sequence, float score) {
    AddSequence(std::span<const DecodingState* const>(sequence), score);
  }
  // Empties the list, which keeps its memory for the next sequences.
  void Clear();

  // Whether every one-state sequence has a state from a single data source, and all of them
  // the same one. A sequence of more states fails the test unless `allow_multi_state`, which
  // skips it.
  bool IsFromSingleDataSource(bool allow_multi_state) const;

  const std::vector<TokenSequence>& sequences() const { return sequences_; }
  bool empty() const { return sequences_.empty(); }
  float best_score() const { return best_score_; }

  // A sequence's first state's start and last state's end; 0 for an empty one.
  static int32_t StartOf(const TokenSequence& sequence);
  static int32_t EndOf(const TokenSequence& sequence);

 private:
  std::vector<TokenSequence> sequences_;
  // The storage of cleared sequences, for the next ones.
  std::vector<TokenSequence> spare_sequences_;
  float best_score_ = 0.0f;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_ENGINE_SEGMENT_H_
