/*
 * Copies, prints and frees token sequences handed over in a foreign vector layout, read in place
 * as spans. The copy owns its strings, so it stays usable after the vector is deleted. Token texts
 * are reference counted, while the arrays and the vector itself are freed outright, so deletion
 * has to come last.
 */
#include "jni/bulk_input.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

namespace i18n_input::engine::hmm {
namespace {

std::span<ForeignSourceTokenSequence> Sequences(const ForeignSequenceVector& vector) {
  return ForeignElements(vector.begin, vector.end);
}

std::span<ForeignSourceToken> Tokens(const ForeignSourceTokenSequence& sequence) {
  return ForeignElements(sequence.tokens.begin, sequence.tokens.end);
}

// The view points into the token's text and holds only until that text is freed; a token without
// text reads as empty.
std::string_view TextOf(const ForeignSourceToken& token) {
  if (token.text == nullptr) return {};
  return std::string_view(token.text->bytes(), token.text->size);
}

void Release(BulkText* text) {
  if (text == nullptr) return;
  // The subtraction returns the count from before it: 2 leaves one holder, while 1 was the last
  // and frees the text.
  if (std::atomic_ref<int32_t>(text->references).fetch_sub(1, std::memory_order_acq_rel) <= 1) {
    std::free(text);
  }
}

}  // namespace

std::vector<SourceTokenSequence> ReadSourceTokenSequences(const ForeignSequenceVector& vector) {
  std::vector<SourceTokenSequence> sequences;
  sequences.reserve(Sequences(vector).size());
  for (const ForeignSourceTokenSequence& foreign : Sequences(vector)) {
    SourceTokenSequence& sequence = sequences.emplace_back();
    sequence.score = foreign.score;
    sequence.second_score = foreign.second_score;
    sequence.tokens.reserve(Tokens(foreign).size());
    for (const ForeignSourceToken& token : Tokens(foreign)) {
      sequence.tokens.push_back({std::string(TextOf(token)), token.language_id});
    }
  }
  return sequences;
}

std::string DumpSourceTokenSequences(const ForeignSequenceVector& vector) {
  std::string dump = std::to_string(Sequences(vector).size()) + " - [";
  for (const ForeignSourceTokenSequence& sequence : Sequences(vector)) {
    dump += "{[";
    const char* separator = "";
    for (const ForeignSourceToken& token : Tokens(sequence)) {
      dump += separator;
      dump += TextOf(token);
      separator = ", ";
    }
    char scores[160];
    // The separator follows the last sequence too, so a dump with sequences ends in a comma, a
    // space and the bracket.
    std::snprintf(scores, sizeof(scores), "], %8.4f, %8.4f}, ", sequence.score,
                  sequence.second_score);
    dump += scores;
  }
  dump += "]";
  return dump;
}

void DeleteSourceTokenSequences(ForeignSequenceVector* vector) {
  if (vector == nullptr) return;
  // Texts are released before the token array that points to them, and that array before the
  // sequences.
  for (ForeignSourceTokenSequence& sequence : Sequences(*vector)) {
    for (ForeignSourceToken& token : Tokens(sequence)) Release(token.text);
    std::free(sequence.tokens.begin);
  }
  std::free(vector->begin);
  std::free(vector);
}

}  // namespace i18n_input::engine::hmm
