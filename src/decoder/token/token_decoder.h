// The default token decoder: for every vertex of the input lattice it finds the paths of input
// edges ending there whose texts spell a key of the main token dictionary, walking the input
// lattice backwards with the path matcher guided by the token arbiter, and adds one token edge
// per token (and per expansion) to the token lattice. Registered as "TokenDecoder".
#ifndef KEYLATTICE_DECODER_TOKEN_TOKEN_DECODER_H_
#define KEYLATTICE_DECODER_TOKEN_TOKEN_DECODER_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "decoder/state/lattice_path_matcher.h"
#include "decoder/token/token_arbiter.h"
#include "decoder/token/token_decoder_base.h"

namespace i18n_input::engine::hmm {

class TokenDecoder : public TokenDecoderBase {
 public:
  static constexpr char kClassName[] = "TokenDecoder";

  using Matcher = LatticePathMatcher<InputLattice, TokenDictionaryIterator*>;

  // Collects the token edges of one vertex's search and adds them when it ends.
  class InputLatticeMatcherDelegate : public Matcher::Delegate {
   public:
    explicit InputLatticeMatcherDelegate(TokenDecoder* decoder) : decoder_(decoder) {}

    void set_tracker(const ConfidentPathTracker* tracker) { tracker_ = tracker; }

    void OnBegin() override { collected_.clear(); }
    void OnEnd() override;
    // Adds the tokens the iterator holds for the path; never stops the search.
    bool OnMatch(TokenDictionaryIterator* iterator, const Matcher::Path& path) override;

   private:
    TokenDecoder* decoder_;
    const ConfidentPathTracker* tracker_ = nullptr;
    std::vector<TokenEdge> collected_;
    // Scratch, kept from path to path.
    std::vector<int16_t> positions_;
    std::vector<TokenEdge> expansions_;
  };

  TokenDecoder(const InputLattice& input_lattice, const SeparatorManager& separators,
               LatticeBestPathToEndRecorder* first_recorder,
               LatticeBestPathToEndRecorder* second_recorder);
  ~TokenDecoder() override;

  int32_t DecodeFrom(int32_t vertex) override;
  void SetTokenDictionary(const TokenDictionaryInterface* dictionary) override;
  void SetConfidentPathTracker(const ConfidentPathTracker* tracker) override {
    delegate_->set_tracker(tracker);
  }

 private:
  std::unique_ptr<TokenArbiter> arbiter_;
  std::unique_ptr<InputLatticeMatcherDelegate> delegate_;
  std::unique_ptr<Matcher> matcher_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DECODER_TOKEN_TOKEN_DECODER_H_
