// What the user may type next: completions of the word being typed and next words after the
// committed words. It works on committed input only (a chain of single input edges of the
// committed input type). Next words come from the prediction language model and must be words of
// the generation model; completions come from the generation model alone. Each text is offered
// once with its best score, at most kMaxPredictions of them, best first.
#ifndef KEYLATTICE_ENGINE_CANDIDATES_PREDICTION_CANDIDATE_LIST_H_
#define KEYLATTICE_ENGINE_CANDIDATES_PREDICTION_CANDIDATE_LIST_H_

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/hash.h"
#include "decoder/input/input_edge.h"
#include "decoder/input/separator_manager.h"
#include "decoder/state/decoding_state.h"
#include "lattice/lattice_best_path_from_start_recorder.h"
#include "lattice/viterbi_decoder.h"
#include "model/generation/generation_model_interface.h"
#include "model/ngram/lm_base.h"
#include "proto/decoder_setting.pb.h"

namespace i18n_input::engine::hmm {

class PredictionCandidateList {
 public:
  using StateViterbiDecoder = lib::viterbi::ViterbiDecoder<DecodingState>;

  static constexpr int kMaxPredictions = 20;

  struct Prediction {
    float score = 0.0f;
    std::string text;
  };

  // Words typed before, oldest first, and the score of reaching them.
  struct Context {
    std::vector<std::string> words;
    float score = 0.0f;
  };

  // Everything is borrowed.
  PredictionCandidateList(const InputLattice* input_lattice, StateViterbiDecoder* viterbi_decoder,
                          const GenerationModelInterface* generation_model,
                          const SeparatorManager* separators,
                          const lib::lattice::LatticeBestPathFromStartRecorder* recorder);

  // Takes the context flag (contexts from the Viterbi search) and empties the list.
  void ApplySetting(const proto::DecoderSetting& setting);
  // The model of next words, borrowed; may be null.
  void SetLanguageModel(const LMBase* language_model) { language_model_ = language_model; }
  void Clear();

  // Predicts for the input. False, with an empty list, when it is not committed input.
  bool Fill();

  int32_t GetCount() const { return static_cast<int32_t>(predictions_.size()); }
  // "" outside the list.
  std::string GetString(int32_t index) const;
  const std::vector<Prediction>& predictions() const { return predictions_; }

 private:
  bool IsCommittedInput() const;
  void AddPrediction(const std::string& text, float score);
  void PredictNextWords();
  void PredictCompletions();
  std::vector<Context> GetTypedContexts(int max_words) const;
  std::vector<Context> GetViterbiContexts(int max_words) const;
  // The single input edge ending at `vertex`; false when there is not exactly one, or it is not
  // of the committed input type.
  bool CommittedEdgeAt(int vertex, const InputEdge** edge) const;
  // The recorder's best score from vertex 0; 0 without a recorder.
  float BestScoreTo(int vertex) const;

  const InputLattice* input_lattice_;
  StateViterbiDecoder* viterbi_decoder_;
  const LMBase* language_model_ = nullptr;
  const GenerationModelInterface* generation_model_;
  const SeparatorManager* separators_;
  const lib::lattice::LatticeBestPathFromStartRecorder* recorder_;
  bool context_flag_ = true;
  std::vector<Prediction> predictions_;
  std::unordered_map<std::string, int32_t, engine::hash<std::string>> text_index_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_ENGINE_CANDIDATES_PREDICTION_CANDIDATE_LIST_H_
