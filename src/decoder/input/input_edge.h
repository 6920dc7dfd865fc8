// The records of the input: `InputEdge`, one alternative of what was typed between two vertices of
// the input lattice; `ScoredInput`, one alternative of one keyed position as the application
// hands it in; and the bulk-input hypotheses (`SourceTokenSequence`) made outside the library.
#ifndef KEYLATTICE_DECODER_INPUT_INPUT_EDGE_H_
#define KEYLATTICE_DECODER_INPUT_INPUT_EDGE_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lattice/lattice.h"
#include "token/token_value.h"

namespace i18n_input::engine::hmm {

// Input types of an edge. Callers may pass other values; the decoders treat those as keyed input
// that is no plain key (they never continue a token through one).
// A keyed position, or the final edge of a bulk input.
inline constexpr uint32_t kKeyedInput = 0;
// One token of a bulk input.
inline constexpr uint32_t kBulkTokenInput = 1;
// An edge whose text is a target character (a handwriting column): pushed as a target token.
inline constexpr uint32_t kTargetTokenInput = 2;

struct InputEdge {
  InputEdge() = default;
  // A confident edge whose confident text is its own text.
  InputEdge(uint32_t type, std::string text, int start, int end, float score, float second_score)
      : InputEdge(true, type, text, text, start, end, score, second_score) {}
  InputEdge(bool confident, uint32_t type, std::string text, std::string confident_text, int start,
            int end, float score, float second_score)
      : start(static_cast<int16_t>(start)),
        end(static_cast<int16_t>(end)),
        score(score),
        second_score(second_score),
        confident(confident),
        input_type(type),
        text(std::move(text)),
        confident_text(std::move(confident_text)) {}
  InputEdge(bool confident, uint32_t type, std::string text, std::string confident_text, int start,
            int end, float score, float second_score, int32_t category, uint32_t language)
      : InputEdge(confident, type, std::move(text), std::move(confident_text), start, end, score,
                  second_score) {
    this->category = category;
    this->language = language;
  }

  int16_t start = 0;
  int16_t end = 0;
  // Ranking score (log domain, higher is better).
  float score = 0.0f;
  // Equal to the score for keyed and explicit edges, 0 for bulk token edges.
  float second_score = 0.0f;
  // The alternative the user most likely meant at this position.
  bool confident = false;
  uint32_t input_type = kKeyedInput;
  std::string text;
  // The text of the confident alternative at this position; "" when there is none.
  std::string confident_text;
  // The category and language the text must match in the token dictionaries.
  int32_t category = kAnyCategory;
  uint32_t language = kAnyLanguage;
};

using InputLattice = lib::lattice::Lattice<InputEdge>;

// One alternative of one input position.
struct ScoredInput {
  std::string input_string;
  float score = 0.0f;
};

// One token of a bulk-input hypothesis.
struct SourceToken {
  std::string text;
  uint32_t language = kAnyLanguage;
};

// One hypothesis of a bulk input: its tokens in order and its two scores.
struct SourceTokenSequence {
  std::vector<SourceToken> tokens;
  float score = 0.0f;
  float second_score = 0.0f;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DECODER_INPUT_INPUT_EDGE_H_
