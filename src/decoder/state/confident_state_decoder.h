// Turns what the user made certain into one state per vertex. The decoder reads only confident
// token edges (tokens the user selected or typed with certainty) and makes, at each vertex, at
// most one confident state, spanning from the last hard word boundary before the vertex to the
// vertex. The state is preferably a word of the generation model, found by a breadth-first
// iterator fed with the confident edges; failing that, the bare sequence of confident tokens
// along the best chain of confident edges. Confident states rank above all others, so what the
// user fixed survives every per-vertex limit.
//
// The decoder keeps the boundaries of its last path: when the input is cut back it rebuilds the
// tail after the last boundary and replaces its states in place.
#ifndef KEYLATTICE_DECODER_STATE_CONFIDENT_STATE_DECODER_H_
#define KEYLATTICE_DECODER_STATE_CONFIDENT_STATE_DECODER_H_

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "decoder/state/bfs_state_walk.h"
#include "decoder/state/state_decoder_base.h"
#include "decoder/state/state_decoding_context.h"
#include "model/generation/generation_model_interface.h"
#include "proto/decoder_setting.pb.h"

namespace i18n_input::engine::hmm {

class TokenBuilder;

class ConfidentStateDecoder : public StateDecoderBase {
 public:
  // The data source of a state made of the typed tokens alone; reported as -1.
  static constexpr uint32_t kInputDataSource = 0x3fff;
  // The channel score of every confident state made of the typed tokens, and the own score
  // that the recorders learn of every confident state.
  static constexpr float kConfidentScore = -80.0f;

  // The context's members, the model and the token builder are borrowed and must outlive the
  // decoder; the model and the builder may be null.
  ConfidentStateDecoder(const StateDecodingContext& context,
                        const GenerationModelInterface* generation_model,
                        TokenBuilder* token_builder, const proto::SubStateDecoderSetting& setting);
  ~ConfidentStateDecoder() override;

  // The confident state ending at `vertex`.
  void Decode(int vertex) override;
  void FinishDecoding(int vertex, int* first_changed_vertex) override;
  // Forgets everything from `vertex` on; then, unless the setting says otherwise, decodes the
  // vertices after the last boundary again and replaces their confident states in place.
  void Truncate(int vertex) override;
  // New iterators over the model, which must then be fed from the first vertices.
  void SetGenerationModel(const GenerationModelInterface* model) override;
  void SetTokenDictionary(const TokenDictionaryInterface* dictionary) override;

  // The model's best word for the state's joined tokens; else the words of its single tokens,
  // or the typed input, as the setting says.
  bool GetOutputString(const DecodingState& state, std::string* out) override;
  // A confident state has no key.
  bool GetOutputKey(const DecodingState& state, uint16_t* out) override;
  int GetDataSourceIndex(const DecodingState& state) override;
  int GetStateType(const DecodingState& state) override;

 private:
  // A rebuild replaces the states it makes and reads only edges after the last boundary.
  enum class Mode { kNormal, kRebuild };

  // The best chain of confident edges to a vertex.
  struct ChainEnd {
    static constexpr uint32_t kNoEdge = 0xffffffffu;
    // The chain's last edge, by position among the token edges ending at the vertex.
    uint32_t edge = kNoEdge;
    float score = 0.0f;
    // The chain's edges whose second token carries the bonus bit (bit 21).
    uint32_t marked = 0;
  };

  void DecodeAt(int vertex, Mode mode);
  void Forget(int vertex);
  void Expand(int vertex, int boundary, Mode mode);
  // Makes the vertex's state, if any, and adds it (or, in a rebuild, puts it in place).
  void AddState(int vertex, int boundary, Mode mode);
  bool MakeModelState(int vertex, int boundary, DecodingState* state);
  bool MakeInputState(int vertex, int boundary, DecodingState* state);
  // Puts the starts of the state's token edges in the boundary list.
  void TakeBoundaries(const DecodingState& state);
  // Whether the edge's token alone is a word of the model; its word goes to `word` when given.
  bool FormsWord(const TokenEdge& edge, std::string* word);
  uint64_t NextId(uint32_t data_source);

  bool OutputOfJoinedTokens(const std::vector<const TokenEdge*>& edges, std::string* out);
  bool OutputOfSingleTokens(const std::vector<const TokenEdge*>& edges, std::string* out);
  bool OutputOfInput(const std::vector<const TokenEdge*>& edges, std::string* out) const;

  const StateDecodingContext context_;
  const GenerationModelInterface* generation_model_ = nullptr;
  TokenBuilder* token_builder_;
  // Kept only to know whether there is one.
  const TokenDictionaryInterface* token_dictionary_ = nullptr;
  BFSIteratorKind iterator_kind_;
  // Keeps the best chains and falls back to them.
  bool input_fallback_;
  // Outputs the typed input rather than the words of single tokens.
  bool input_text_output_;
  // Looks words up in the model.
  bool use_model_;
  // Rebuilds the tail after a truncation.
  bool rebuild_;
  std::set<int32_t> allowed_languages_;
  DecodeFromStartRule start_rule_;
  GenerationModelInterface::TokenIteratorPtr token_iterator_;
  GenerationModelInterface::BFSIteratorPtr bfs_iterator_;
  // By vertex.
  std::vector<ChainEnd> chains_;
  uint64_t state_counter_ = 0;
  // The starts of the edges of the last confident path, increasing; never empty.
  std::deque<int32_t> boundaries_;

  // Scratch of the model state: the path of the current node and that of the best record.
  BFSStatePath path_;
  BFSStatePath best_path_;
  std::vector<int16_t> run_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DECODER_STATE_CONFIDENT_STATE_DECODER_H_
