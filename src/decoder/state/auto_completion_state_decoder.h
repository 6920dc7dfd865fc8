// Proposes whole words for the unfinished last word of the input. Once per decoding pass, after
// the Viterbi search, it reads from each of the best paths to the end of the input the text typed
// since the last character token (a prefix), looks the prefixes up in the completion model and
// turns the longer words that begin with one into completion states from the prefix's start to
// the last vertex. Typing the trigger token, whose key is "}", asks for completion explicitly:
// the prefix then ends before the trigger, and the completion state's path runs through it.
//
// The completion model answers for the states, which take no part in the Viterbi search and whose
// data source is kCompletionDataSource whatever dictionary the word came from.
#ifndef KEYLATTICE_DECODER_STATE_AUTO_COMPLETION_STATE_DECODER_H_
#define KEYLATTICE_DECODER_STATE_AUTO_COMPLETION_STATE_DECODER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/state/state_decoder_options.h"
#include "decoder/state/state_decoding_context.h"
#include "decoder/state/word_state_decoder.h"
#include "lattice/viterbi_decoder.h"
#include "model/generation/entry_data.h"
#include "model/generation/generation_model_interface.h"
#include "proto/decoder_setting.pb.h"

namespace i18n_input::engine::hmm {

class AutoCompletionStateDecoder : public WordStateDecoder {
 public:
  // The key of the token that asks for completion.
  static constexpr std::string_view kTriggerKey = "}";
  // The data source index of every completion state.
  static constexpr int kCompletionDataSource = 250;
  // How strongly a completion's edge score falls with the characters it adds.
  static constexpr float kLengthPenalty = 4.6f;

  // The context's members, the model and the Viterbi decoder are borrowed and must outlive the
  // decoder; either of the latter may be null, and then nothing is completed. Reads the most
  // completions and the state bonus of `options`, the shortest prefix and the most prefixes of
  // `setting` (a negative length or count counts as 0).
  AutoCompletionStateDecoder(const StateDecodingContext& context,
                             const GenerationModelInterface* completion_model,
                             lib::viterbi::ViterbiDecoder<DecodingState>* viterbi_decoder,
                             const StateDecoderOptions& options,
                             const proto::SubStateDecoderSetting& setting);
  ~AutoCompletionStateDecoder() override;

  void Decode(int vertex) override;
  // The completion pass: adds the completion states at the last vertex and writes that vertex;
  // kNoVertex when the decoder is off, decoding has not reached the last token vertex, or no
  // typed word is open there.
  void FinishDecoding(int vertex, int* first_changed_vertex) override;
  void Truncate(int vertex) override;
  // The completion model stays: the state decoder hands this decoder the first model only. The
  // call still tells that the engine's models may change, so the word iterator goes.
  void SetGenerationModel(const GenerationModelInterface* model) override;
  // Collects the trigger tokens of the dictionary.
  void SetTokenDictionary(const TokenDictionaryInterface* dictionary) override;

  int GetDataSourceIndex(const DecodingState& state) override;
  int GetStateType(const DecodingState& state) override;

  // The token ids whose key is the trigger key, ascending.
  const std::vector<uint32_t>& trigger_tokens() const { return trigger_tokens_; }

 private:
  // The text of one or more best paths after the completion range's low vertex.
  struct Prefix {
    enum class PathStatus : uint8_t { kNotStored, kStored, kRefused };

    // The states of the path that spell the prefix, first to last: copies in path_states_, made
    // with the prefix, since the completion states added later may move the lattice's own.
    uint32_t first_state = 0;
    uint32_t state_count = 0;
    // In prefix_texts_.
    uint32_t text_offset = 0;
    uint32_t text_length = 0;
    // The best sum of the prefix states' edge scores.
    float score = 0.0f;
    int start = 0;
    PathStatus path_status = PathStatus::kNotStored;
    uint32_t path_offset = 0;
    uint32_t path_length = 0;
  };

  // One word that begins with a prefix.
  struct Completion {
    // The prefix that produced the word first, in prefixes_.
    uint32_t prefix = 0;
    EntryData entry;
    // In words_.
    uint32_t word_offset = 0;
    uint32_t word_length = 0;
    float edge_score = 0.0f;
    float total = 0.0f;
  };

  // Whether a pass may complete at all: the decoder is on and has what it reads.
  bool IsOn() const;
  // The vertices after which the typed word begins (lo) and where its prefixes end (hi); false
  // when they are equal or decoding has not reached the last token vertex.
  bool FindCompletionRange(int* lo, int* hi);
  void CollectPrefixes(int lo, int hi);
  void CollectCompletions(GenerationModelInterface::WordIterator* words);
  // Merges the completions of one word and keeps the best ones, best first.
  void SelectCompletions();
  // Adds a completion state for each kept completion whose path can be stored.
  void AddCompletionStates(int last);
  bool StorePrefixPath(int last, Prefix* prefix);
  // The position among the token edges ending at `last` of the trigger edge that follows
  // `state`; -1 when there is none.
  int FindTriggerEdge(int last, const DecodingState& state) const;

  std::string_view TextOf(const Prefix& prefix) const {
    return std::string_view(prefix_texts_).substr(prefix.text_offset, prefix.text_length);
  }
  std::string_view WordOf(const Completion& completion) const {
    return std::string_view(words_).substr(completion.word_offset, completion.word_length);
  }

  lib::viterbi::ViterbiDecoder<DecodingState>* viterbi_decoder_;
  uint32_t min_prefix_length_;
  uint32_t max_prefixes_;
  std::vector<uint32_t> trigger_tokens_;

  // Over the completion model's members, made at the first pass after they were bound: the
  // engine unbinds the decoders before the members change.
  GenerationModelInterface::WordIteratorPtr words_iterator_;
  // Scratch of a pass, keeping its capacity from pass to pass.
  std::vector<lib::viterbi::NBestPath<DecodingState>> best_paths_;
  std::vector<DecodingState> path_states_;
  std::vector<Prefix> prefixes_;
  std::string prefix_texts_;
  std::vector<Completion> completions_;
  std::string words_;
  std::string text_;
  std::string piece_;
  std::vector<int16_t> run_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DECODER_STATE_AUTO_COMPLETION_STATE_DECODER_H_
