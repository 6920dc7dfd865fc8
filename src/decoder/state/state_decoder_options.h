// The decoder setting fields that the state decoder and its sub-state decoders read, copied
// when a setting is applied. Limits that cannot be negative count a negative value as 0.
#ifndef KEYLATTICE_DECODER_STATE_STATE_DECODER_OPTIONS_H_
#define KEYLATTICE_DECODER_STATE_STATE_DECODER_OPTIONS_H_

#include <cstdint>

#include "proto/decoder_setting.pb.h"

namespace i18n_input::engine::hmm {

struct StateDecoderOptions {
  // The most corrected token edges a dictionary word may contain.
  uint32_t max_corrected_tokens = 0;
  // The number of best states moved to the front of each vertex's list after a pass.
  uint32_t best_states_per_vertex = 0;
  // The most completions per pass; twice it bounds the breadth-first completion buffer.
  // Negative: no bound.
  int32_t max_completions = 0;
  // Added to the edge score of a word whose token path holds a token marked for the bonus.
  float path_bonus = 0.0f;
  // Added to the own score of every dictionary, breadth-first and completion state.
  float state_bonus = 0.0f;
  // The path beam of the dictionary and breadth-first decoders; 0 switches it off.
  float beam = 0.0f;
  // Words must start at vertex 0 or at a hard boundary.
  bool words_start_at_boundaries = false;
  // The two boundary rules of the breadth-first decoder.
  bool predict_without_separator = false;
  bool skip_code_point_start_test = true;

  static StateDecoderOptions FromSetting(const proto::DecoderSetting& setting);
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DECODER_STATE_STATE_DECODER_OPTIONS_H_
