// The merged record of one word that the generation model's iterators hand to the state decoders:
// what the main, secondary and user dictionaries say about the word, and the score that mixes
// them. Every score field holds `kNoScore` until some dictionary supplies it.
#ifndef KEYLATTICE_MODEL_GENERATION_ENTRY_DATA_H_
#define KEYLATTICE_MODEL_GENERATION_ENTRY_DATA_H_

#include <cstdint>

namespace i18n_input::engine::hmm {

struct EntryData {
  // The score that no dictionary supplied.
  static constexpr float kNoScore = -100.0f;
  // The id of no entry.
  static constexpr uint64_t kNoId = ~uint64_t{0};

  // Generation-model id of the contribution that set the record.
  uint64_t id = kNoId;
  // Breadth-first iterators: the merged node the record was last taken from.
  uint64_t node_id = 0;
  // Of the winning main contribution, or the user-word attribute.
  uint32_t attribute = 0;
  uint32_t second_attribute = 0;
  // Of the winning main contribution.
  float entry_score = 0.0f;
  float value_score = kNoScore;
  float user_score = kNoScore;
  // Key mode: the user dictionary's entry score.
  float user_entry_score = kNoScore;
  float secondary_score = kNoScore;
  // Key mode: the best secondary entry score.
  float secondary_entry_score = kNoScore;
  // The interpolated score.
  float score = kNoScore;
  // Breadth-first iterators: the score of the node the record was last taken from.
  float node_score = 0.0f;
  // The flag bytes of all contributions, ORed.
  uint32_t flags = 0;
  // Member index of the last user-dictionary contribution; selects the interpolator.
  int32_t user_dictionary_index = -1;
  // Cleared once two members contributed.
  uint8_t single_source = 1;
  // The key was matched whole, not only as a prefix.
  uint8_t complete = 1;
  // Of the member of the last contribution.
  uint8_t read_only = 1;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_MODEL_GENERATION_ENTRY_DATA_H_
