// Finds the words of the generation model that can be read along paths of the token lattice
// ending at a vertex. For each vertex it searches backwards through the token lattice,
// extending a token iterator of the model by each token edge's text; wherever the iterator holds
// words, each word becomes a dictionary state from the path's start to the vertex.
//
// `T13nDictionaryStateDecoder` is the same decoder for dictionaries whose stored words mark
// transliteration points with "%": its states show the words without them.
#ifndef KEYLATTICE_DECODER_STATE_DICTIONARY_STATE_DECODER_H_
#define KEYLATTICE_DECODER_STATE_DICTIONARY_STATE_DECODER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "decoder/state/lattice_path_matcher.h"
#include "decoder/state/state_decoder_options.h"
#include "decoder/state/state_decoding_context.h"
#include "decoder/state/word_state_decoder.h"
#include "model/generation/generation_model_interface.h"

namespace i18n_input::engine::hmm {

// Decides which token edges extend a word's path: the path may not cross a hard boundary met
// earlier in the search, hold more corrected tokens than allowed, fall out of the beam, or
// contradict the user's token selections, and the word's key must go on in the dictionary.
class StateArbiter final
    : public LatticeTraverseArbiter<TokenEdge, GenerationModelInterface::TokenIterator*> {
 public:
  // Borrows the model, separators and tracker (the latter two may be null); builds its own
  // exact-match token iterator.
  StateArbiter(const GenerationModelInterface* model, const SeparatorManager* separators,
               const ConfidentPathTracker* confident_path_tracker, uint32_t max_corrected_tokens,
               float beam);

  void Reset() override;
  // Inline: the search tries every edge of a vertex, and most are refused by the tests here.
  bool Forward(const TokenEdge& edge) override {
    if (!iterator_ || edge.start < boundary_) return false;
    // A hard boundary, once met, holds for the rest of the search.
    if (edge.start > boundary_ && separators_ != nullptr &&
        separators_->IsHardBoundary(edge.start)) {
      boundary_ = edge.start;
    }
    // The tests that follow only refuse, so the ones that refuse most edges go first.
    if (!may_extend_) return false;
    if (!edge.output.text.empty() &&
        !MayExtendWith(static_cast<unsigned char>(edge.output.text[0]))) {
      return false;
    }
    return ExtendBy(edge);
  }
  void Backward() override;
  bool GetIterator(GenerationModelInterface::TokenIterator** out) override;

 private:
  // One accepted edge of the current path.
  struct Step {
    bool corrected = false;
    // The path's score up to and including this edge, and the edge's start; kept only while
    // the beam is on.
    float score = 0.0f;
    int16_t start = 0;
  };

  float PathScore() const { return steps_.empty() ? 0.0f : steps_.back().score; }
  // The path's score once `edge` is on it.
  float PathScoreWith(const TokenEdge& edge) const { return PathScore() + edge.score; }
  // The rest of Forward: the path's other limits, then the iterator.
  [[gnu::noinline]] bool ExtendBy(const TokenEdge& edge);
  // Grows the best table to cover vertex `end`; false when memory runs out.
  [[gnu::noinline]] bool GrowBest(int end);
  // Takes `edge`, which the iterator has just been extended by, onto the path. Out of line, and
  // what it needs of the edge it reads again: most edges tried are refused by the iterator, and
  // their path through `Forward` keeps little across that call.
  [[gnu::noinline]] bool Accept(const TokenEdge& edge);
  // False when the iterator can't go on with a text that begins with `byte`. Most edges tried
  // are refused so, and this tells it without a walk down the members.
  bool MayExtendWith(unsigned char byte) {
    if (next_bytes_here_ == nullptr) return AskNextBytes(byte);
    return !next_bytes_here_->known || next_bytes_here_->bytes.test(byte);
  }
  // MayExtendWith once the iterator is asked for the bytes it may go on with at the current
  // depth.
  [[gnu::noinline]] bool AskNextBytes(unsigned char byte);

  GenerationModelInterface::TokenIteratorPtr iterator_;
  const SeparatorManager* separators_;
  const ConfidentPathTracker* confident_path_tracker_;
  uint32_t max_corrected_tokens_;
  uint32_t corrected_count_ = 0;
  // The largest start vertex met so far in this search that is a hard boundary.
  int boundary_ = 0;
  float beam_;
  std::vector<Step> steps_;
  // The depth at which the iterator was last handed out.
  size_t matched_depth_ = 0;
  // Per vertex, the best score of a matched path that reached it (beam only).
  std::vector<float> best_;
  // What the iterator said of its next bytes at each depth of the current path. An entry holds
  // while the path keeps the steps above it, since the iterator is back where it was then.
  struct NextBytes {
    bool asked = false;
    bool known = false;
    ByteSet bytes;
  };
  std::vector<NextBytes> next_bytes_;
  // The entry of the current depth once it was asked for; null before.
  const NextBytes* next_bytes_here_ = nullptr;
  bool may_extend_ = true;
};

// The arbiter's own type, so that the search calls it directly.
using StateMatcher =
    LatticePathMatcher<TokenLattice, GenerationModelInterface::TokenIterator*, StateArbiter>;

class DictionaryStateDecoder : public WordStateDecoder {
 public:
  // The context's members are borrowed and must outlive the decoder; so must the model.
  DictionaryStateDecoder(const StateDecodingContext& context,
                         const GenerationModelInterface* generation_model,
                         const StateDecoderOptions& options);
  ~DictionaryStateDecoder() override;

  // The search for the words ending at `vertex`.
  void Decode(int vertex) override;
  void FinishDecoding(int vertex, int* first_changed_vertex) override;
  void Truncate(int vertex) override;
  void SetGenerationModel(const GenerationModelInterface* model) override;

  int GetStateType(const DecodingState& state) override;

 private:
  class TokenLatticeMatcherDelegate;

  std::unique_ptr<TokenLatticeMatcherDelegate> delegate_;
  std::unique_ptr<StateArbiter> arbiter_;
  std::unique_ptr<StateMatcher> matcher_;
};

class T13nDictionaryStateDecoder : public DictionaryStateDecoder {
 public:
  using DictionaryStateDecoder::DictionaryStateDecoder;

  // The stored word with every "%" removed.
  bool GetOutputString(const DecodingState& state, std::string* out) override;
  // The key of that text, so that a word equal to another once its "%" signs are gone is
  // spotted as a duplicate of it.
  bool GetOutputKey(const DecodingState& state, uint16_t* out) override;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DECODER_STATE_DICTIONARY_STATE_DECODER_H_
