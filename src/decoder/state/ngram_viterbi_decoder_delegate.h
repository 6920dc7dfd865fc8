// The scoring model of the Viterbi search over decoding states. A transition mixes the state's
// own channel score with the n-gram language model's probability of the state's word after the
// words before it on the path (a log-domain linear interpolation with weight w on the channel
// side), and adds the state's edge and bonus scores. Without a language model a transition is the
// state's edge plus channel score. The delegate also gives the search its beam per vertex, its
// history length and whether the model offers packed history states, and rejects the model's
// excluded word.
#ifndef KEYLATTICE_DECODER_STATE_NGRAM_VITERBI_DECODER_DELEGATE_H_
#define KEYLATTICE_DECODER_STATE_NGRAM_VITERBI_DECODER_DELEGATE_H_

#include <cstdint>
#include <vector>

#include "decoder/state/decoding_state.h"
#include "lattice/viterbi_decoder_delegate.h"
#include "model/ngram/language_model_reader_base.h"
#include "proto/decoder_setting.pb.h"

namespace i18n_input::engine::hmm {

class NGramViterbiDecoderDelegate : public lib::viterbi::ViterbiDecoderDelegate<DecodingState> {
 public:
  using Path = lib::viterbi::ViterbiPath<DecodingState>;

  // The bounds of the channel weight.
  static constexpr float kMinWeight = 0.0001f;
  static constexpr float kMaxWeight = 0.9999f;

  NGramViterbiDecoderDelegate();
  NGramViterbiDecoderDelegate(const NGramViterbiDecoderDelegate&) = delete;
  NGramViterbiDecoderDelegate& operator=(const NGramViterbiDecoderDelegate&) = delete;

  // Takes the base beam and the channel weight (clamped to [kMinWeight, kMaxWeight]; NaN counts
  // as the lower bound) from the decoder setting.
  void ApplyDecoderSetting(const proto::DecoderSetting& setting);

  // Binds the model (not owned), or with null unbinds it. The Viterbi search must be reset
  // afterwards, since its history length and mode follow the model.
  void SetLanguageModel(const LanguageModelReaderBase* model);

  float GetTransitionScore(const Path& path, uint64_t* next_history) override;
  // The base beam at vertices 0 and 1; beyond, beam * (0.6 / vertex + 0.1), truncated.
  int32_t GetBeamSize(int32_t vertex) override;
  bool IsValidState(const Path& path) override;
  uint64_t GetInitialHistoryState() override;
  bool SupportsHistoryState() override;
  int32_t GetHistoryLength() override;
  bool IsAutoCompletionState(const DecodingState& state) override;

  float weight() const { return weight_; }
  float log_weight() const { return log_weight_; }
  float log_complement_weight() const { return log_complement_weight_; }

 private:
  // The model's score of the path's last state after the states before it.
  float LookupPath(const Path& path);

  float weight_ = kMinWeight;
  float log_weight_;
  float log_complement_weight_;
  int32_t beam_ = 0;
  const LanguageModelReaderBase* model_ = nullptr;  // not owned
  std::vector<uint32_t> word_ids_;  // scratch: the ids handed to the model, `order_` entries
  int32_t order_ = 1;
  uint32_t sentence_begin_id_ = 0xFFFFFFFF;
  // The model's answer for the word last asked of IsValidState, until another model is bound.
  bool distinct_memo_valid_ = false;
  uint32_t distinct_memo_word_ = 0;
  bool distinct_memo_ = false;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DECODER_STATE_NGRAM_VITERBI_DECODER_DELEGATE_H_
