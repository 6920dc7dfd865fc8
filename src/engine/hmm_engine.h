// The engine behind every engine operation: it owns the whole decoding pipeline of one text
// input (input lattice, token lattice, state lattice, Viterbi search), the trackers of what the
// user fixed, the composition and the three candidate lists, and binds them to the settings and
// data items of its owner and user.
//
// The work is split by concern: hmm_engine_settings.cc builds the engine and binds settings and
// data; hmm_engine_input.cc takes input and cuts it back; hmm_engine_decoding.cc runs the
// decoding pass; hmm_engine_selection.cc applies selections; hmm_engine_readout.cc answers the
// read-only operations.
//
// Until a complete decoder setting (`apply_to_decoders`) has been applied the engine is not
// initialised: every operation that needs a decoding component refuses with its failure value.
// Once initialised it stays so, and every decoding component exists.
#ifndef KEYLATTICE_ENGINE_HMM_ENGINE_H_
#define KEYLATTICE_ENGINE_HMM_ENGINE_H_

#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>

#include "config/data_holder.h"
#include "config/setting_client.h"
#include "decoder/input/input_edge.h"
#include "decoder/input/range.h"
#include "decoder/state/decoding_state.h"
#include "engine/hmm_engine_interface.h"
#include "lattice/viterbi_decoder.h"
#include "proto/decoder_setting.pb.h"

namespace i18n_input::engine::lib::lattice {
class LatticeBestPathFromStartRecorder;
class LatticeBestPathToEndRecorder;
}  // namespace i18n_input::engine::lib::lattice

namespace i18n_input::engine::hmm {

class Candidate;
class CandidateList;
class CompositionFirstTokenScoreProvider;
class CompositionManager;
class ConfidentPathTracker;
class DataManagerInterface;
class GenerationModel;
class InputDecoder;
class LanguageModelReaderBase;
class NGramViterbiDecoderDelegate;
class PredictionCandidateList;
class SegmentBuilder;
class SeparatorManager;
class SettingManagerInterface;
class StateCompatibleFilter;
class StateDecoder;
class StateLatticeTracker;
class TokenBuilder;
class TokenCandidateList;
class TokenDecoderBase;
class TokenDictionaryManager;
class TokenExpanderManager;
class TokenStringProvider;
class Twiddler;

class HmmEngine : public HmmEngineInterface, public SettingDelegate {
 public:
  // Builds everything that needs no setting; reads no setting and no data. The managers are
  // borrowed and must outlive the engine.
  HmmEngine(std::string owner_id, std::string user_id, DataManagerInterface* data_manager,
            SettingManagerInterface* setting_manager);
  ~HmmEngine() override;
  HmmEngine(const HmmEngine&) = delete;
  HmmEngine& operator=(const HmmEngine&) = delete;

  // Settings, data and lifetime (hmm_engine_settings.cc).
  void RefreshData() override;
  void ResetUserId(const std::string& user_id) override;
  void Reset() override;
  void OnSettingChanged(SettingType type, const std::string& value) override;

  // Input (hmm_engine_input.cc) and selections (hmm_engine_selection.cc).
  int32_t Append(std::span<const ScoredInput> inputs, int32_t input_type) override;
  Range BulkInput(std::span<const SourceTokenSequence> sequences, Range range) override;
  int32_t AddInputEdge(int32_t start, int32_t end, const ScoredInput& input,
                       int32_t input_type) override;
  bool AddSeparator(int32_t position) override;
  bool RemoveSeparator(int32_t position) override;
  bool HasSeparator(int32_t position) override;
  bool SetSeparator(int32_t position, int32_t value) override;
  int32_t GetSeparator(int32_t position) override;
  bool Delete(Range range) override;
  bool SelectRange(Range range) override;
  void SuspendDecoding() override;
  void ResumeDecoding() override;
  bool SelectTokenCandidate(int32_t index) override;
  int32_t SelectTokens(std::span<const Token* const> tokens) override;
  bool FillCandidateList(Range range) override;
  bool SelectCandidate(int32_t index) override;
  bool DeleteCandidate(int32_t index) override;
  bool HighlightCandidate(int32_t index) override;
  bool FillPredictionCandidateList() override;
  bool UnconvertSegments(Range range) override;
  bool UnselectTokens(Range range) override;

  // Read-out (hmm_engine_readout.cc).
  Range GetDecodingRange() override;
  Range GetConvertedSegmentsRange() override;
  int32_t GetSegmentCount() override;
  const Segment* GetSegment(int32_t index) override;
  bool IsSegmentConverted(const Segment* segment) override;
  bool IsSegmentConvertible(const Segment* segment) override;
  bool IsSegmentTargeted(const Segment* segment) override;
  bool IsSegmentTokenFullyMatched(const Segment* segment) override;
  Range GetSegmentRange(const Segment* segment) override;
  std::string GetSegmentConvertedString(const Segment* segment) override;
  int32_t GetSegmentTokenCount(const Segment* segment) override;
  const Token* GetSegmentToken(const Segment* segment, int32_t index) override;
  bool IsTokenSelected(const Token* token) override;
  Range GetTokenRange(const Token* token) override;
  std::string GetTokenString(const Token* token) override;
  int32_t GetTokenInputType(const Token* token) override;
  std::string GetTokenConfidentString(const Token* token) override;
  bool IsTokenConfident(const Token* token) override;
  std::string GetTokenNormalizedString(const Token* token) override;
  int32_t GetTokenCategory(const Token* token) override;
  int32_t GetTokenLanguage(const Token* token) override;
  int32_t GetTokenInputUnitCount(const Token* token) override;
  InputUnit GetTokenInputUnit(const Token* token, int32_t index) override;
  Range GetInputUnitRange(InputUnit unit) override;
  std::string GetInputUnitString(InputUnit unit) override;
  std::string GetInputUnitConfidentString(InputUnit unit) override;
  bool IsInputUnitConfident(InputUnit unit) override;
  bool IsInputUnitEmpty(InputUnit unit) override;
  bool FillTokenCandidateList(Range range) override;
  int32_t GetTokenCandidateCount() override;
  std::string GetTokenCandidateString(int32_t index) override;
  Range GetTokenCandidateRange(int32_t index) override;
  int32_t GetCandidateCount() override;
  int32_t GetHighlightedCandidate() override;
  std::string GetCandidateString(int32_t index) override;
  int32_t GetCandidateSegmentCount(int32_t index) override;
  const Segment* GetCandidateSegment(int32_t index, int32_t segment) override;
  Range GetCandidateRange(int32_t index) override;
  int32_t GetCandidateType(int32_t index) override;
  bool IsCandidateDuplicated(int32_t index) override;
  int32_t GetCandidateTokenCount(int32_t index) override;
  const Token* GetCandidateToken(int32_t index, int32_t token) override;
  int32_t GetCandidatePrimaryDataSource(int32_t index) override;
  bool IsCandidateFromSingleDataSource(int32_t index) override;
  int32_t GetDataSourceIndex(const std::string& data_id) override;
  float GetCandidateListBaseScore() override;
  int32_t GetPredictionCandidateCount() override;
  std::string GetPredictionCandidateString(int32_t index) override;
  float GetCandidateRankingScore(int32_t index) override;
  float GetCandidateEdgeScore(int32_t index) override;
  float GetCandidateChannelScore(int32_t index) override;
  HmmEngine* GetHmmEngine() override { return this; }

  bool initialized() const { return initialized_; }
  bool suspended() const { return suspended_; }
  const proto::DecoderSetting& decoder_setting() const { return decoder_setting_; }

 private:
  using StateViterbiDecoder = lib::viterbi::ViterbiDecoder<DecodingState>;

  // Setting and data binding (hmm_engine_settings.cc).
  bool InitializeDecoders();
  void ConfigureComponents();
  void OnDecoderSettingChanged(const std::string& value);
  void OnLanguageModelSettingChanged(const std::string& value);
  void OnPredictionLanguageModelSettingChanged(const std::string& value);
  void OnTwiddlerSettingChanged(const std::string& value);
  void RefreshLanguageModelSetting();
  void RefreshPredictionLanguageModelSetting();
  void RefreshTwiddlerSetting();
  void ApplyTokenCandidateLanguages();
  void ApplyCandidateSeparatorRules();
  void ApplyCandidateLimits();
  // Lets the decoders drop every iterator over the managers' dictionaries and expanders, so that
  // a refresh of the managers may release them; `BindData` binds them again.
  void UnbindData();
  void BindData();

  // Input (hmm_engine_input.cc), the decoding pass (hmm_engine_decoding.cc) and selections
  // (hmm_engine_selection.cc).
  int32_t GetLastVertex() const;
  int32_t GetLastStateVertex() const;
  int32_t GetLastTokenVertex() const;
  bool IsValidVertex(int32_t vertex) const;
  bool IsValidRange(const Range& range) const;
  static Range ResolveRange(Range range, int32_t default_vertex);
  int32_t ResolvePosition(int32_t position) const;
  bool AtMaximumVertex() const;
  // Lowers the first vertex whose state pass is outstanding to `vertex`.
  void RecordPendingStateVertex(int32_t vertex);
  // Runs the state pass that suspended or token-only decoding left out (and, while suspended,
  // the token pass before it).
  void RunPendingStatePass();
  void ResetToVertex(int32_t vertex);
  void FlushPendingBulkRange();
  void PruneBulkRange(const Range& range);
  void DecodeIfNotSuspended(int32_t vertex);
  void DecodeFrom(int32_t vertex);
  void DecodeStatesFrom(int32_t vertex);
  // Re-decodes after a token selection changed at `vertex`.
  void RedecodeAfterTokenSelection(int32_t vertex);
  void UpdateCompositions(int32_t vertex);
  void RunViterbi(int32_t from, int32_t to);
  bool UpdateCompositionFromBestState(int32_t vertex);
  int32_t FindConfidentStateIndex(int32_t vertex);
  bool PreviewCandidatePath(const Candidate& candidate);
  bool IsCandidateIndexValid(int32_t index) const;

  // The result of `operation`, or `failure` when memory runs out; the input is then dropped, so
  // that no lattice is left half cut back.
  template <typename Result, typename Operation>
  Result Guarded(const char* what, Result failure, Operation operation) {
    try {
      return operation();
    } catch (const std::bad_alloc&) {
      RecoverFromOutOfMemory(what);
      return failure;
    }
  }
  void RecoverFromOutOfMemory(const char* what);

  const std::string owner_id_;
  proto::DecoderSetting decoder_setting_;
  DataManagerInterface* const data_manager_;
  SettingManagerInterface* const setting_manager_;
  std::unique_ptr<SettingClient> setting_client_;
  std::unique_ptr<TokenDictionaryManager> token_dictionary_manager_;
  std::unique_ptr<TokenDictionaryManager> corrector_token_dictionary_manager_;
  std::unique_ptr<TokenExpanderManager> token_expander_manager_;
  DataRef<LanguageModelReaderBase> language_model_;
  DataRef<LanguageModelReaderBase> prediction_language_model_;
  std::unique_ptr<InputDecoder> input_decoder_;
  std::unique_ptr<SeparatorManager> separators_;
  std::unique_ptr<lib::lattice::LatticeBestPathToEndRecorder> token_recorder_;
  std::unique_ptr<lib::lattice::LatticeBestPathToEndRecorder> second_token_recorder_;
  std::unique_ptr<TokenDecoderBase> token_decoder_;
  std::unique_ptr<ConfidentPathTracker> confident_path_tracker_;
  std::unique_ptr<GenerationModel> generation_model_;
  std::unique_ptr<lib::lattice::LatticeBestPathFromStartRecorder> from_start_recorder_;
  std::unique_ptr<lib::lattice::LatticeBestPathToEndRecorder> state_recorder_;
  std::unique_ptr<NGramViterbiDecoderDelegate> ngram_delegate_;
  std::unique_ptr<StateViterbiDecoder> viterbi_decoder_;
  std::unique_ptr<GenerationModel> completion_generation_model_;
  std::unique_ptr<StateDecoder> state_decoder_;
  std::unique_ptr<StateLatticeTracker> state_tracker_;
  std::unique_ptr<TokenBuilder> token_builder_;
  std::unique_ptr<SegmentBuilder> segment_builder_;
  std::unique_ptr<StateCompatibleFilter> state_filter_;
  DataRef<Twiddler> twiddler_;
  std::unique_ptr<CandidateList> candidate_list_;
  std::unique_ptr<TokenStringProvider> token_string_provider_;
  std::unique_ptr<CompositionFirstTokenScoreProvider> composition_score_provider_;
  std::unique_ptr<TokenCandidateList> token_candidate_list_;
  std::unique_ptr<CompositionManager> composition_manager_;
  std::unique_ptr<PredictionCandidateList> prediction_list_;
  // First vertex whose state pass is still outstanding; beyond the last vertex when none is.
  int32_t pending_state_vertex_ = 0;
  // First state-lattice vertex from which the Viterbi search must run again.
  int32_t viterbi_start_vertex_ = 0;
  // Start vertex of the last bulk input still open for pruning; -1 for none.
  int32_t pending_bulk_start_ = -1;
  bool initialized_ = false;
  bool suspended_ = false;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_ENGINE_HMM_ENGINE_H_
