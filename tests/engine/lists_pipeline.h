// The decoders of one engine from the input to the Viterbi search, over a decoder fixture, with
// the segments, the composition and the three candidate lists wired to them as the engine wires
// them. A key is decoded as the engine's decoding pass decodes it.
#ifndef KEYLATTICE_TESTS_ENGINE_LISTS_PIPELINE_H_
#define KEYLATTICE_TESTS_ENGINE_LISTS_PIPELINE_H_

#include <memory>
#include <string>
#include <vector>

#include "config/data_holder.h"
#include "decoder/state/ngram_viterbi_decoder_delegate.h"
#include "decoder/state/state_compatible_filter.h"
#include "decoder/state/state_decoder.h"
#include "decoder/state/state_lattice_tracker.h"
#include "decoder/token/token_builder.h"
#include "engine/candidates/candidate_list.h"
#include "engine/candidates/prediction_candidate_list.h"
#include "engine/candidates/token_candidate_list.h"
#include "engine/candidates/token_string_provider.h"
#include "engine/composition_first_token_score_provider.h"
#include "engine/composition_manager.h"
#include "engine/segment.h"
#include "lattice/lattice_best_path_from_start_recorder.h"
#include "lattice/lattice_best_path_to_end_recorder.h"
#include "model/generation/generation_model.h"
#include "model/ngram/language_model_reader_base.h"
#include "proto/decoder_setting.pb.h"
#include "tests/decoder/token_decoder_harness.h"
#include "tests/support/decoder_fixtures.h"

namespace i18n_input::engine::hmm::testing {

// The pinyin setting: the dictionary decoder over a trie of reversed syllables, a Viterbi search
// of 5 best paths.
proto::DecoderSetting PinyinListSetting();

class ListsPipeline {
 public:
  // The fixture's data is enrolled in `world` before the pipeline is built over it; `setting`
  // configures every part.
  ListsPipeline(const LanguageFixture& fixture, DecoderWorld* world,
                const proto::DecoderSetting& setting, const std::string& token_decoder);
  ~ListsPipeline();

  // One position of keys, decoded through to the composition; returns the new vertex.
  int Type(const std::vector<std::string>& keys, float score = -0.5f);
  void TypeEach(const std::string& keys);
  // An explicit edge of one input type from the last vertex to a new one; decoded.
  int AddEdge(const std::string& text, uint32_t input_type);
  // An edge of committed text (input type 2).
  int Commit(const std::string& text) { return AddEdge(text, kTargetTokenInput); }
  // The state pass from a vertex, as the engine runs it.
  void DecodeStatesFrom(int vertex);
  // The Viterbi search over from .. to and the composition from the best path.
  void UpdateCompositions(int vertex);
  // Cuts every part back so that `vertex` is the last vertex kept + 1.
  void ResetToVertex(int vertex);

  // The texts of the composition's segments.
  std::vector<std::string> CompositionTexts() const;

  InputDecoder& input() { return tokens_.input(); }
  SeparatorManager& separators() { return tokens_.separators(); }
  TokenDecoderBase& token_decoder() { return tokens_.decoder(); }
  const TokenLattice& token_lattice() { return tokens_.decoder().token_lattice(); }
  StateDecoder& state_decoder() { return *state_decoder_; }
  const StateLattice& state_lattice() const { return state_decoder_->state_lattice(); }
  StateLatticeTracker& tracker() { return *tracker_; }
  StateCompatibleFilter& filter() { return *filter_; }
  lib::viterbi::ViterbiDecoder<DecodingState>& viterbi() { return viterbi_; }
  TokenBuilder& token_builder() { return *token_builder_; }
  SegmentBuilder& segment_builder() { return *segment_builder_; }
  CandidateList& candidates() { return *candidates_; }
  TokenStringProvider& token_strings() { return *token_strings_; }
  CompositionFirstTokenScoreProvider& composition_score() { return composition_score_; }
  TokenCandidateList& token_candidates() { return *token_candidates_; }
  CompositionManager& composition() { return *composition_; }
  PredictionCandidateList& predictions() { return *predictions_; }
  lib::lattice::LatticeBestPathToEndRecorder& state_to_end() { return state_to_end_; }
  GenerationModel& generation_model() { return *model_; }
  const proto::DecoderSetting& setting() const { return setting_; }

 private:
  void RunViterbi(int from, int to);

  proto::DecoderSetting setting_;
  std::unique_ptr<GenerationModel> model_;
  std::unique_ptr<GenerationModel> prediction_model_;
  DataRef<LanguageModelReaderBase> language_model_;
  TokenDecoderHarness tokens_;
  lib::lattice::LatticeBestPathFromStartRecorder from_start_;
  lib::lattice::LatticeBestPathToEndRecorder state_to_end_;
  NGramViterbiDecoderDelegate delegate_;
  lib::viterbi::ViterbiDecoder<DecodingState> viterbi_;
  std::unique_ptr<StateDecoder> state_decoder_;
  std::unique_ptr<StateLatticeTracker> tracker_;
  std::unique_ptr<TokenBuilder> token_builder_;
  std::unique_ptr<SegmentBuilder> segment_builder_;
  std::unique_ptr<StateCompatibleFilter> filter_;
  std::unique_ptr<CandidateList> candidates_;
  std::unique_ptr<TokenStringProvider> token_strings_;
  CompositionFirstTokenScoreProvider composition_score_;
  std::unique_ptr<TokenCandidateList> token_candidates_;
  std::unique_ptr<CompositionManager> composition_;
  std::unique_ptr<PredictionCandidateList> predictions_;
  int viterbi_start_vertex_ = 0;
};

}  // namespace i18n_input::engine::hmm::testing

#endif  // KEYLATTICE_TESTS_ENGINE_LISTS_PIPELINE_H_
