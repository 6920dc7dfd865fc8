// Turns the token lattice into the state lattice. The state decoder owns the state lattice and
// the path store of its states' token paths, holds the sub-state decoders that the decoder
// setting lists, and runs them vertex by vertex whenever the engine decodes from a vertex. After
// each pass it moves the best states of every vertex to the front of the vertex's list, where
// the engine's Viterbi pass takes them. It also walks the token path behind any state.
//
// A pass, as the engine drives it: truncate the state recorders at v; DecodeFrom(v); update
// the composition; FinishDecoding(v, &u); update the composition again from u unless it is
// kNoVertex.
#ifndef KEYLATTICE_DECODER_STATE_STATE_DECODER_H_
#define KEYLATTICE_DECODER_STATE_STATE_DECODER_H_

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "decoder/input/range.h"
#include "decoder/state/decoding_state.h"
#include "decoder/state/state_decoder_base.h"
#include "decoder/state/state_decoder_options.h"
#include "decoder/state/state_decoding_context.h"
#include "decoder/token/edge_path_store.h"
#include "decoder/token/lattice_path_iterator.h"
#include "lattice/viterbi_decoder.h"
#include "proto/decoder_setting.pb.h"

namespace i18n_input::engine::hmm {

class GenerationModelInterface;
class TokenBuilder;
class TokenDictionaryInterface;

// Moves the best `count` states (by the state lattice's ranking) into the first `count`
// positions, which then form a heap whose first entry is the worst of them; the other states
// follow in no particular order. Nothing when there are no more than `count` states.
void MoveBestStatesToFront(std::span<DecodingState> states, size_t count);

class StateDecoder : public LatticePathIteratorFactory<DecodingState, TokenEdge> {
 public:
  using StateViterbiDecoder = lib::viterbi::ViterbiDecoder<DecodingState>;

  // Everything is borrowed and must outlive the decoder. The generation model feeds the word
  // decoders, the completion model only the auto-completion decoder. The state lattice starts
  // empty with a limit of 0, without sub-state decoders until a setting is applied.
  StateDecoder(const TokenLattice* token_lattice, const GenerationModelInterface* generation_model,
               const GenerationModelInterface* completion_model, const SeparatorManager* separators,
               StateViterbiDecoder* viterbi_decoder,
               const ConfidentPathTracker* confident_path_tracker,
               lib::lattice::LatticeBestPathFromStartRecorder* from_start_recorder,
               lib::lattice::LatticeBestPathToEndRecorder* to_end_recorder);
  ~StateDecoder() override;
  StateDecoder(const StateDecoder&) = delete;
  StateDecoder& operator=(const StateDecoder&) = delete;

  // Empties the state lattice, takes the setting's limits and recreates the sub-state decoders
  // in the order the setting lists them.
  void ApplyDecoderSetting(const proto::DecoderSetting& setting);

  // Binds a model or dictionary and passes it to every sub-state decoder, in order.
  void SetGenerationModel(const GenerationModelInterface* model);
  void SetTokenDictionary(const TokenDictionaryInterface* dictionary);

  // One decoding pass: cuts the state lattice back to `vertex`, runs every sub-state decoder at
  // every token-lattice vertex from there to the last, and moves the best states to the front.
  void DecodeFrom(int vertex);
  // The post-pass: lets each sub-state decoder finish and writes the earliest vertex at which
  // one added states (kNoVertex for none), then reorders from there.
  void FinishDecoding(int vertex, int* first_changed_vertex);
  // Cuts the state lattice, the path store and every sub-state decoder back to `vertex`.
  void Truncate(int vertex);
  // Prunes the dead ends of the state lattice inside a range that ends at its last vertex;
  // false, with nothing changed, for any other range.
  bool PruneRange(const Range& range);

  // The token edges behind a state, its last edge first.
  LatticePathIterator<TokenEdge> GetPathIterator(const DecodingState& state) const override;

  const StateLattice& state_lattice() const { return state_lattice_; }
  const EdgePathStore& path_store() const { return path_store_; }

  // The engine sets its token builder right after building it, before it applies a setting;
  // only the confident decoder uses it.
  TokenBuilder* token_builder() const { return token_builder_; }
  void set_token_builder(TokenBuilder* token_builder) { token_builder_ = token_builder; }

  const std::vector<std::unique_ptr<StateDecoderBase>>& sub_decoders() const {
    return sub_decoders_;
  }

 private:
  std::unique_ptr<StateDecoderBase> CreateSubDecoder(const proto::SubStateDecoderSetting& setting);
  // Moves the best states of every vertex from `vertex` on to the front of its list.
  void ReorderFrom(int vertex);
  void CutBack(int vertex);
  // One past the last vertex that shows a state; 0 when none does.
  int EndOfKeptStates() const;

  const GenerationModelInterface* generation_model_;
  const GenerationModelInterface* completion_model_;
  StateViterbiDecoder* viterbi_decoder_;
  TokenBuilder* token_builder_ = nullptr;
  StateLattice state_lattice_;
  EdgePathStore path_store_;
  // Points at the lattice and path store above.
  StateDecodingContext context_;
  StateDecoderOptions options_;
  const TokenDictionaryInterface* token_dictionary_ = nullptr;
  std::vector<std::unique_ptr<StateDecoderBase>> sub_decoders_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DECODER_STATE_STATE_DECODER_H_
