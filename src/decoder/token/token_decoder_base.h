// The token lattice and what every token decoder shares: adding token edges (to the lattice and
// to the engine's two best-path recorders), expanding matched tokens through the token
// expanders, the store of the input paths behind the edges, cutting back and pruning, and the
// decoder setting. The concrete decoders (`TokenDecoder`, `BFSTokenDecoder`) find the tokens;
// the engine creates one by name through `TokenDecoderRegisterer`.
//
// The token edges that end at a vertex are all added before any that ends at a later vertex, so
// the recorders see their edges in order.
#ifndef KEYLATTICE_DECODER_TOKEN_TOKEN_DECODER_BASE_H_
#define KEYLATTICE_DECODER_TOKEN_TOKEN_DECODER_BASE_H_

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/registerer.h"
#include "decoder/correction/auto_corrector.h"
#include "decoder/input/input_edge.h"
#include "decoder/input/range.h"
#include "decoder/input/separator_manager.h"
#include "decoder/token/confident_path_tracker.h"
#include "decoder/token/edge_path_store.h"
#include "decoder/token/lattice_path_iterator.h"
#include "decoder/token/least_initial_filter.h"
#include "decoder/token/token_edge.h"
#include "lattice/lattice_best_path_to_end_recorder.h"
#include "proto/decoder_setting.pb.h"
#include "token/dictionary/token_dictionary_interface.h"
#include "token/expander/token_expander_interface.h"
#include "token/expander/token_expander_manager.h"

namespace i18n_input::engine::hmm {

using lib::lattice::LatticeBestPathToEndRecorder;

class TokenDecoderBase : public LatticePathIteratorFactory<TokenEdge, InputEdge> {
 public:
  // The input lattice, the separators and the recorders are borrowed and must outlive the
  // decoder; either recorder may be null.
  TokenDecoderBase(const InputLattice& input_lattice, const SeparatorManager& separators,
                   LatticeBestPathToEndRecorder* first_recorder,
                   LatticeBestPathToEndRecorder* second_recorder);
  ~TokenDecoderBase() override;
  TokenDecoderBase(const TokenDecoderBase&) = delete;
  TokenDecoderBase& operator=(const TokenDecoderBase&) = delete;

  // The input edges behind a token edge, the last first.
  LatticePathIterator<InputEdge> GetPathIterator(const TokenEdge& edge) const override;

  // Rebuilds the token lattice from `vertex` to the input lattice's last vertex; returns the
  // first vertex whose token edges changed. That is `vertex`, unless the token lattice ended
  // before it (input that formed no token): then it is the old end, so that the state pass
  // starts where the states end and not beyond vertices it never saw.
  virtual int32_t DecodeFrom(int32_t vertex) = 0;
  // Forgets the token edges, paths and recorded edges that end at `vertex` or after it.
  virtual void Truncate(int32_t vertex);
  // Binds the main token dictionary (borrowed; may be null).
  virtual void SetTokenDictionary(const TokenDictionaryInterface* dictionary) = 0;
  // Binds the tracker of the user's token selections (borrowed; may be null).
  virtual void SetConfidentPathTracker(const ConfidentPathTracker* tracker) = 0;

  // Binds the token dictionary of the automatic corrector (borrowed; may be null).
  void SetCorrectorTokenDictionary(const TokenDictionaryInterface* dictionary);
  // Takes a new iterator over the manager's decoding expanders; null drops the expanders.
  void SetTokenExpanderManager(const TokenExpanderManager* manager);

  // Clears the token lattice and takes the setting's limits and switches.
  void ApplyDecoderSetting(const proto::DecoderSetting& setting);

  // Prunes the dead ends of a finished bulk input; only when `range` ends at the token
  // lattice's last vertex.
  bool PruneRange(const Range& range);

  // Adds the edge to the token lattice and records it.
  void AddTokenEdge(const TokenEdge& edge);
  // Adds the edges in order, only those that the least-initial filter keeps when there is one.
  void AddTokenEdges(std::span<const TokenEdge> edges);
  // Replaces `out` by the expansions of a matched edge; without expanders by the edge itself.
  void ExpandTokenEdge(const TokenEdge& edge, std::vector<TokenEdge>* out);

  const InputLattice& input_lattice() const { return input_lattice_; }
  const SeparatorManager& separators() const { return separators_; }
  const TokenLattice& token_lattice() const { return token_lattice_; }
  const EdgePathStore& path_store() const { return path_store_; }

 protected:
  EdgePathStore& mutable_path_store() { return path_store_; }
  void set_token_dictionary(const TokenDictionaryInterface* dictionary) {
    token_dictionary_ = dictionary;
  }
  // Cuts everything back to `vertex` through the virtual `Truncate` and returns what
  // `DecodeFrom` reports.
  int32_t BeginDecoding(int32_t vertex);
  // The automatic corrector's pass at `vertex`, after the vertex's ordinary token edges.
  void CorrectAt(int32_t vertex) {
    if (corrector_ != nullptr) corrector_->CorrectAt(vertex);
  }

 private:
  const InputLattice& input_lattice_;
  EdgePathStore path_store_;
  const SeparatorManager& separators_;
  TokenLattice token_lattice_;
  const TokenDictionaryInterface* token_dictionary_ = nullptr;
  const TokenDictionaryInterface* corrector_token_dictionary_ = nullptr;
  LatticeBestPathToEndRecorder* first_recorder_;
  LatticeBestPathToEndRecorder* second_recorder_;
  // Also record each edge's own score in the second recorder.
  bool record_score_ = false;
  TokenExpanderInterface::IteratorPtr expander_;
  std::unique_ptr<TokenEdgeFilter> filter_;
  // Let through expansions of unconfident expanded or corrected edges whose token earns a bonus.
  int32_t keep_marked_expansions_ = 0;
  // Holds pointers to the token lattice and the path store, so it goes before them.
  std::unique_ptr<AutoCorrector> corrector_;
  std::vector<bool> keep_;  // the filter's answer, kept for its capacity
};

// The registry of token decoders. Factories take the input lattice, the separators, the two
// recorders and the token decoder's own setting.
using TokenDecoderRegisterer =
    Registerer<TokenDecoderBase, const InputLattice&, const SeparatorManager&,
               LatticeBestPathToEndRecorder*, LatticeBestPathToEndRecorder*,
               const proto::TokenDecoderSetting&>;

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DECODER_TOKEN_TOKEN_DECODER_BASE_H_
