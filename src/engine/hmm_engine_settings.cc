// How the engine is built and bound to its settings and data: construction, the decoders that a
// decoder setting makes, the setting callbacks, refresh, user change and reset.
#include <new>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "config/data_manager_interface.h"
#include "config/setting_type.h"
#include "config/twiddler.h"
#include "decoder/input/input_decoder.h"
#include "decoder/input/separator_manager.h"
#include "decoder/state/ngram_viterbi_decoder_delegate.h"
#include "decoder/state/state_compatible_filter.h"
#include "decoder/state/state_decoder.h"
#include "decoder/state/state_lattice_tracker.h"
#include "decoder/token/confident_path_tracker.h"
#include "decoder/token/token_builder.h"
#include "decoder/token/token_decoder_base.h"
#include "engine/candidates/candidate_list.h"
#include "engine/candidates/prediction_candidate_list.h"
#include "engine/candidates/token_candidate_list.h"
#include "engine/candidates/token_string_provider.h"
#include "engine/composition_first_token_score_provider.h"
#include "engine/composition_manager.h"
#include "engine/hmm_engine.h"
#include "engine/segment.h"
#include "lattice/lattice_best_path_from_start_recorder.h"
#include "lattice/lattice_best_path_to_end_recorder.h"
#include "model/generation/generation_model.h"
#include "model/ngram/language_model_reader_base.h"
#include "token/dictionary/token_dictionary_manager.h"
#include "token/expander/token_expander_manager.h"

namespace i18n_input::engine::hmm {
namespace {

using lib::lattice::LatticeBestPathFromStartRecorder;
using lib::lattice::LatticeBestPathToEndRecorder;

// The setting types the engine watches, in the order its client reads them.
constexpr SettingType kWatchedSettingTypes[] = {kDecoderSettingType, kLanguageModelIdsSettingType,
                                                kTwiddlerIdsSettingType, kExtraDataIdsSettingType,
                                                kPredictionLanguageModelIdsSettingType};

constexpr char kNotInitializedMessage[] =
    "Engine not initialized. Check whether decoder settings are specified completely.";

// The first id of a serialized data id list; "" when there is none. Logs `failure` when the
// bytes don't parse.
std::string FirstDataId(const std::string& value, const char* failure) {
  std::vector<std::string> ids;
  if (!ParseDataIdList(value, &ids)) LOG(ERROR) << failure;
  return ids.empty() ? std::string() : ids.front();
}

}  // namespace

HmmEngine::HmmEngine(std::string owner_id, std::string user_id, DataManagerInterface* data_manager,
                     SettingManagerInterface* setting_manager)
    : owner_id_(std::move(owner_id)),
      data_manager_(data_manager),
      setting_manager_(setting_manager) {
  setting_client_ = std::make_unique<SettingClient>(setting_manager_, owner_id_, user_id,
                                                    kWatchedSettingTypes, this);
  token_dictionary_manager_ = std::make_unique<TokenDictionaryManager>(
      data_manager_, setting_manager_, owner_id_, user_id, /*corrector=*/false);
  corrector_token_dictionary_manager_ = std::make_unique<TokenDictionaryManager>(
      data_manager_, setting_manager_, owner_id_, user_id, /*corrector=*/true);
  token_expander_manager_ =
      std::make_unique<TokenExpanderManager>(data_manager_, setting_manager_, owner_id_, user_id);
  input_decoder_ = std::make_unique<InputDecoder>();
  separators_ = std::make_unique<SeparatorManager>();
  token_recorder_ = std::make_unique<LatticeBestPathToEndRecorder>();
  second_token_recorder_ = std::make_unique<LatticeBestPathToEndRecorder>();
  generation_model_ = std::make_unique<GenerationModel>(data_manager_, setting_manager_, owner_id_,
                                                        user_id, kDictionaryDataSettingType);
  from_start_recorder_ = std::make_unique<LatticeBestPathFromStartRecorder>();
  state_recorder_ = std::make_unique<LatticeBestPathToEndRecorder>();
  ngram_delegate_ = std::make_unique<NGramViterbiDecoderDelegate>();
  viterbi_decoder_ = std::make_unique<StateViterbiDecoder>();
  completion_generation_model_ = std::make_unique<GenerationModel>(
      data_manager_, setting_manager_, owner_id_, user_id, kCompletionDictionaryDataSettingType);
  composition_score_provider_ = std::make_unique<CompositionFirstTokenScoreProvider>();
  prediction_list_ = std::make_unique<PredictionCandidateList>(
      &input_decoder_->lattice(), viterbi_decoder_.get(), completion_generation_model_.get(),
      separators_.get(), from_start_recorder_.get());
}

// Members go in the reverse order of their declaration: every borrower before what it borrows.
HmmEngine::~HmmEngine() = default;

// ---------------------------------------------------------------------------------------------
// The decoders of a decoder setting

bool HmmEngine::InitializeDecoders() {
  const proto::TokenDecoderSetting& token_setting = decoder_setting_.token_decoder();
  // An unknown name has written the registry's failed check; the previous decoders stay, and an
  // engine that had none stays not initialised.
  std::unique_ptr<TokenDecoderBase> token_decoder = TokenDecoderRegisterer::CreateByNameOrAlias(
      token_setting.decoder_name(), input_decoder_->lattice(), *separators_, token_recorder_.get(),
      second_token_recorder_.get(), token_setting);
  if (token_decoder == nullptr) return false;

  // Borrowers go first, so that none outlives what it borrows.
  composition_manager_.reset();
  token_candidate_list_.reset();
  token_string_provider_.reset();
  candidate_list_.reset();
  state_filter_.reset();
  segment_builder_.reset();
  token_builder_.reset();
  state_tracker_.reset();
  state_decoder_.reset();
  confident_path_tracker_.reset();
  token_decoder_ = std::move(token_decoder);

  const TokenLattice& token_lattice = token_decoder_->token_lattice();
  confident_path_tracker_ = std::make_unique<ConfidentPathTracker>(&token_lattice);
  state_decoder_ = std::make_unique<StateDecoder>(
      &token_lattice, generation_model_.get(), completion_generation_model_.get(),
      separators_.get(), viterbi_decoder_.get(), confident_path_tracker_.get(),
      from_start_recorder_.get(), state_recorder_.get());
  state_tracker_ = std::make_unique<StateLatticeTracker>(&state_decoder_->state_lattice());
  token_builder_ = std::make_unique<TokenBuilder>(
      &input_decoder_->lattice(), &token_lattice, token_decoder_.get(), state_decoder_.get(),
      confident_path_tracker_.get(), token_dictionary_manager_.get());
  state_decoder_->set_token_builder(token_builder_.get());
  segment_builder_ = std::make_unique<SegmentBuilder>(state_tracker_.get(), token_builder_.get());
  state_filter_ = std::make_unique<StateCompatibleFilter>(state_tracker_.get());
  candidate_list_ = std::make_unique<CandidateList>(
      &state_decoder_->state_lattice(), state_recorder_.get(), state_filter_.get(),
      viterbi_decoder_.get(), token_builder_.get(), segment_builder_.get());
  // A twiddler bound before the list existed goes to the new list.
  candidate_list_->SetTwiddler(twiddler_.get());
  candidate_list_->SetStateOutputCache(state_filter_->output_cache());
  token_string_provider_ = std::make_unique<TokenStringProvider>(token_decoder_.get());
  token_candidate_list_ = std::make_unique<TokenCandidateList>(
      &token_lattice, token_decoder_.get(), token_string_provider_.get(), token_recorder_.get(),
      composition_score_provider_.get());
  composition_manager_ = std::make_unique<CompositionManager>(
      &input_decoder_->lattice(), &state_decoder_->state_lattice(), viterbi_decoder_.get(),
      state_tracker_.get(), segment_builder_.get(), composition_score_provider_.get());
  token_decoder_->SetConfidentPathTracker(confident_path_tracker_.get());
  return true;
}

void HmmEngine::ConfigureComponents() {
  const proto::DecoderSetting& setting = decoder_setting_;
  // The components below clear their own lattices; nothing may keep pointers into them.
  if (initialized_) ResetToVertex(0);
  input_decoder_->ApplyDecoderSetting(setting);
  token_recorder_->Reset(setting.max_token_edges_per_vertex());
  second_token_recorder_->Reset(setting.max_token_edges_per_vertex());
  token_decoder_->ApplyDecoderSetting(setting);
  state_recorder_->Reset(setting.max_state_edges_per_vertex());
  ngram_delegate_->ApplyDecoderSetting(setting);
  lib::viterbi::ViterbiDecoderOptions options;
  options.maximum_vertex = setting.max_input_vertices();
  options.nbest_size = setting.viterbi_nodes_per_vertex();
  options.transition_bonus = setting.transition_score_offset();
  options.pruning_threshold = setting.viterbi_prune_margin();
  options.keep_nbest = setting.viterbi_keep_top_nodes();
  viterbi_decoder_->Init(options, ngram_delegate_.get());
  state_decoder_->ApplyDecoderSetting(setting);
  state_tracker_->Reset(setting.max_state_edges_per_vertex());
  candidate_list_->ApplySetting(setting);
  prediction_list_->ApplySetting(setting);
  initialized_ = true;
}

// ---------------------------------------------------------------------------------------------
// Setting callbacks

void HmmEngine::OnSettingChanged(SettingType type, const std::string& value) {
  try {
    switch (type) {
      case kDecoderSettingType:
        OnDecoderSettingChanged(value);
        break;
      case kLanguageModelIdsSettingType:
        OnLanguageModelSettingChanged(value);
        break;
      case kTwiddlerIdsSettingType:
        OnTwiddlerSettingChanged(value);
        break;
      case kPredictionLanguageModelIdsSettingType:
        OnPredictionLanguageModelSettingChanged(value);
        break;
      default:
        break;
    }
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory applying setting type " << type;
  }
}

void HmmEngine::OnDecoderSettingChanged(const std::string& value) {
  proto::DecoderSetting setting;
  if (!setting.ParseFromString(value)) {
    LOG(ERROR) << "Parse decoder setting failed.";
    return;
  }
  decoder_setting_.Swap(&setting);
  const bool decoders_ready = initialized_ || InitializeDecoders();
  if (decoders_ready && decoder_setting_.apply_to_decoders()) ConfigureComponents();
  ApplyTokenCandidateLanguages();
  ApplyCandidateSeparatorRules();
}

void HmmEngine::ApplyTokenCandidateLanguages() {
  if (token_candidate_list_ == nullptr) return;
  const auto& languages = decoder_setting_.excluded_token_candidate_languages();
  token_candidate_list_->SetLanguages(std::vector<int32_t>(languages.begin(), languages.end()));
}

void HmmEngine::ApplyCandidateSeparatorRules() {
  if (candidate_list_ == nullptr) return;
  candidate_list_->ClearSeparatorRules();
  for (const auto& rule : decoder_setting_.candidate_separator_rule()) {
    candidate_list_->SetSeparatorRule(rule.input_type(), rule.separator());
  }
}

void HmmEngine::ApplyCandidateLimits() {
  candidate_list_->ClearDataSourceLimits();
  for (const auto& entry : decoder_setting_.candidate_limit()) {
    const uint32_t index = generation_model_->GetDictionaryIndex(entry.data_id());
    if (index == GenerationModelInterface::kNoDictionaryIndex) continue;
    candidate_list_->SetDataSourceLimit(static_cast<int32_t>(index), entry.limit());
  }
}

// Each holder below is handed on before the previous one is released, so no borrower ever
// holds a released model.
void HmmEngine::OnLanguageModelSettingChanged(const std::string& value) {
  if (decoder_setting_.viterbi_nodes_per_vertex() == 0) return;
  const std::string id = FirstDataId(value, "Parsing language model setting failed.");
  DataRef<LanguageModelReaderBase> model =
      id.empty() ? DataRef<LanguageModelReaderBase>() : data_manager_->GetLanguageModel(id);
  ngram_delegate_->SetLanguageModel(model.get());
  viterbi_decoder_->Reset();
  language_model_ = std::move(model);
}

void HmmEngine::OnPredictionLanguageModelSettingChanged(const std::string& value) {
  const std::string id = FirstDataId(value, "Parsing prediction language model setting failed.");
  DataRef<LanguageModelReaderBase> model =
      id.empty() ? DataRef<LanguageModelReaderBase>() : data_manager_->GetLanguageModel(id);
  prediction_list_->SetLanguageModel(model.get());
  prediction_list_->Clear();
  prediction_language_model_ = std::move(model);
}

void HmmEngine::OnTwiddlerSettingChanged(const std::string& value) {
  const std::string id = FirstDataId(value, "Parsing twiddler setting failed.");
  DataRef<Twiddler> twiddler = id.empty() ? DataRef<Twiddler>() : data_manager_->GetTwiddler(id);
  // Without a decoder setting there is no list yet; it takes the twiddler when it is built.
  if (candidate_list_ != nullptr) candidate_list_->SetTwiddler(twiddler.get());
  twiddler_ = std::move(twiddler);
}

void HmmEngine::RefreshLanguageModelSetting() {
  if (decoder_setting_.viterbi_nodes_per_vertex() == 0) return;
  if (language_model_ && !language_model_.withdrawn()) return;
  const std::string* value = setting_client_->GetSetting(kLanguageModelIdsSettingType);
  if (value == nullptr) {
    LOG(ERROR) << "Unable to get language model data setting";
    return;
  }
  OnLanguageModelSettingChanged(*value);
}

void HmmEngine::RefreshPredictionLanguageModelSetting() {
  if (prediction_language_model_ && !prediction_language_model_.withdrawn()) return;
  const std::string* value = setting_client_->GetSetting(kPredictionLanguageModelIdsSettingType);
  if (value != nullptr) OnPredictionLanguageModelSettingChanged(*value);
}

void HmmEngine::RefreshTwiddlerSetting() {
  if (twiddler_ && !twiddler_.withdrawn()) return;
  const std::string* value = setting_client_->GetSetting(kTwiddlerIdsSettingType);
  if (value != nullptr) OnTwiddlerSettingChanged(*value);
}

// ---------------------------------------------------------------------------------------------
// Refresh, user change and reset

void HmmEngine::UnbindData() {
  if (token_decoder_ != nullptr) {
    token_decoder_->SetTokenDictionary(nullptr);
    token_decoder_->SetCorrectorTokenDictionary(nullptr);
    token_decoder_->SetTokenExpanderManager(nullptr);
  }
  if (state_decoder_ != nullptr) {
    state_decoder_->SetTokenDictionary(nullptr);
    state_decoder_->SetGenerationModel(nullptr);
  }
}

void HmmEngine::BindData() {
  token_decoder_->SetTokenDictionary(token_dictionary_manager_.get());
  state_decoder_->SetTokenDictionary(token_dictionary_manager_.get());
  token_decoder_->SetCorrectorTokenDictionary(corrector_token_dictionary_manager_.get());
  token_decoder_->SetTokenExpanderManager(token_expander_manager_.get());
  state_decoder_->SetGenerationModel(generation_model_.get());
}

void HmmEngine::RefreshData() {
  try {
    Reset();
    setting_client_->Refresh();
    if (!initialized_) {
      LOG(ERROR) << kNotInitializedMessage;
      return;
    }
    // The managers may release what the decoders iterate over; the decoders let go first, and
    // are bound again to whatever the managers hold afterwards (also when nothing changed, so
    // that decoders built by this refresh are bound too).
    UnbindData();
    token_dictionary_manager_->RefreshData();
    corrector_token_dictionary_manager_->RefreshData();
    RefreshLanguageModelSetting();
    RefreshPredictionLanguageModelSetting();
    RefreshTwiddlerSetting();
    token_expander_manager_->RefreshData();
    generation_model_->RefreshData();
    completion_generation_model_->RefreshData();
    BindData();
    ApplyCandidateLimits();
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory refreshing the engine";
  }
}

void HmmEngine::ResetUserId(const std::string& user_id) {
  try {
    // The states and iterators of the old user's dictionaries go before the dictionaries do.
    if (initialized_) ResetToVertex(0);
    UnbindData();
    token_expander_manager_->ResetUserId(user_id);
    generation_model_->ResetUserId(user_id);
    completion_generation_model_->ResetUserId(user_id);
    setting_client_->ChangeUser(user_id);
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory switching the engine to another user";
  }
  RefreshData();
}

void HmmEngine::Reset() {
  if (!initialized_) return;
  suspended_ = false;
  Guarded("resetting the engine", false, [&] {
    ResetToVertex(0);
    generation_model_->UpdateUserDictionaryWeights();
    completion_generation_model_->UpdateUserDictionaryWeights();
    return true;
  });
}

}  // namespace i18n_input::engine::hmm
