/*
 * Scores the search's transitions and answers its questions about beam, history and valid states,
 * using one bound language model and a channel weight kept together with its logarithms. The
 * setting and the model are stored independently, so they may arrive in either order. Scoring also
 * writes a scratch id buffer and validity checks write a one-word memo, so threads can't share an
 * instance without locking.
 */
#include "decoder/state/ngram_viterbi_decoder_delegate.h"

#include <algorithm>
#include <cmath>

#include "base/fast_log.h"

namespace i18n_input::engine::hmm {
// The logarithms start out matching the initial `weight_`, so the mixture is defined before a
// setting arrives.
NGramViterbiDecoderDelegate::NGramViterbiDecoderDelegate()
    : log_weight_(static_cast<float>(std::log(double{kMinWeight}))),
      log_complement_weight_(static_cast<float>(std::log(double{1.0f - kMinWeight}))) {}

void NGramViterbiDecoderDelegate::ApplyDecoderSetting(const proto::DecoderSetting& setting) {
  // A setting that names no beam has the schema's default.
  beam_ = setting.ngram_beam_size();
  const double weight = setting.ngram_weight();
  // NaN needs its own test: it compares false with both bounds and would reach the last branch.
  // Keeping the weight off 0 and 1 keeps both logarithms finite.
  if (std::isnan(weight) || weight < kMinWeight) {
    weight_ = kMinWeight;
  } else if (weight > kMaxWeight) {
    weight_ = kMaxWeight;
  } else {
    weight_ = setting.ngram_weight();
  }
  log_weight_ = static_cast<float>(std::log(double{weight_}));
  log_complement_weight_ = static_cast<float>(std::log(double{1.0f - weight_}));
}

void NGramViterbiDecoderDelegate::SetLanguageModel(const LanguageModelReaderBase* model) {
  model_ = model;
  distinct_memo_valid_ = false;
  if (model_ == nullptr) {
    order_ = 1;
    return;
  }
  // At least 1, so `LookupPath` has a slot for the current word.
  order_ = std::max(model_->GetOrder(), 1);
  word_ids_.resize(order_);
  sentence_begin_id_ = model_->GetSentenceBeginId();
}

float NGramViterbiDecoderDelegate::LookupPath(const Path& path) {
  // The last `order_` words of the path, oldest first, preceded by sentence-begin ids when the
  // path is shorter. The search scores a transition by at most path.length states.
  const int32_t words = std::clamp(path.length, 1, order_);
  int32_t filled = 0;
  for (const lib::viterbi::ViterbiNode<DecodingState>* node = path.node;
       filled < words && node != nullptr && node->state != nullptr; node = node->prev) {
    word_ids_[order_ - 1 - filled] = node->state->attribute;
    ++filled;
  }
  // With order 3 and a path holding the single word w, the ids become {begin, begin, w}.
  std::fill(word_ids_.begin(), word_ids_.begin() + (order_ - filled), sentence_begin_id_);
  return model_->LookupNGram(word_ids_.data(), order_, nullptr, nullptr);
}

float NGramViterbiDecoderDelegate::GetTransitionScore(const Path& path, uint64_t* next_history) {
  const DecodingState& state = *path.node->state;
  if (model_ == nullptr) return state.edge_score + state.channel_score;
  const float model_score =
      next_history != nullptr
          ? model_->LookupNGramWithHistory(&path.history, state.attribute, next_history, nullptr)
          : LookupPath(path);
  // In plain probabilities the middle term is log(w * e^channel + (1 - w) * e^model); the edge and
  // bonus scores stay outside the mixture and count in full.
  return state.edge_score +
         FastLogAdd(state.channel_score + log_weight_, model_score + log_complement_weight_) +
         state.bonus_score;
}

int32_t NGramViterbiDecoderDelegate::GetBeamSize(int32_t vertex) {
  if (vertex < 2) return beam_;
  // A base beam of 50 gives 50 * 0.25 = 12.5, so 12, at vertex 4; far along, the factor nears 0.1.
  return static_cast<int32_t>(beam_ * (0.6 / vertex + 0.1));
}

bool NGramViterbiDecoderDelegate::IsValidState(const Path& path) {
  if (model_ == nullptr) return true;
  // The search asks it of one state after each of the paths it extends.
  const uint32_t word = path.node->state->attribute;
  // The flag is tested too, because the memo's initial word 0 could otherwise pass for an answer.
  if (!distinct_memo_valid_ || distinct_memo_word_ != word) {
    distinct_memo_word_ = word;
    distinct_memo_ = model_->IsDistinctWord(word);
    distinct_memo_valid_ = true;
  }
  return distinct_memo_;
}

uint64_t NGramViterbiDecoderDelegate::GetInitialHistoryState() {
  return model_ != nullptr ? model_->GetSentenceStartHistory() : 0;
}

bool NGramViterbiDecoderDelegate::SupportsHistoryState() {
  return model_ != nullptr && model_->SupportsPackedHistory();
}

int32_t NGramViterbiDecoderDelegate::GetHistoryLength() { return order_; }

bool NGramViterbiDecoderDelegate::IsAutoCompletionState(const DecodingState& state) {
  return state.IsAutoCompletion();
}

}  // namespace i18n_input::engine::hmm
