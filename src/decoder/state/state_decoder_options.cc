/*
 * Copies a decoder setting into a plain struct of numbers and flags, mostly unchanged, so the
 * result does not depend on the setting's lifetime.
 */
#include "decoder/state/state_decoder_options.h"

#include <algorithm>

namespace i18n_input::engine::hmm {

StateDecoderOptions StateDecoderOptions::FromSetting(const proto::DecoderSetting& setting) {
  StateDecoderOptions options;
  // The clamp has to come before the cast to unsigned: -1 becomes 0 here, while a bare cast would
  // turn it into 4294967295.
  options.max_corrected_tokens =
      static_cast<uint32_t>(std::max(setting.max_substituted_tokens(), 0));
  options.best_states_per_vertex =
      static_cast<uint32_t>(std::max(setting.max_viterbi_states_per_vertex(), 0));
  options.max_completions = setting.max_completion_candidates();
  options.path_bonus = setting.attribute21_state_score();
  options.state_bonus = setting.transition_score_offset();
  options.beam = setting.state_beam();
  options.words_start_at_boundaries = setting.require_separator_marks();
  options.predict_without_separator = setting.predict_without_separator();
  options.skip_code_point_start_test = setting.skip_code_point_start_test();
  return options;
}

}  // namespace i18n_input::engine::hmm
