// A token decoder with everything it reads: the input decoder, the separators, the engine's two
// token recorders and a tracker, configured as the engine configures them.
#ifndef KEYLATTICE_TESTS_DECODER_TOKEN_DECODER_HARNESS_H_
#define KEYLATTICE_TESTS_DECODER_TOKEN_DECODER_HARNESS_H_

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "decoder/input/input_decoder.h"
#include "decoder/input/separator_manager.h"
#include "decoder/token/confident_path_tracker.h"
#include "decoder/token/token_decoder_base.h"
#include "tools/token/forward_token_dictionary_writer.h"

namespace i18n_input::engine::hmm::testing {

// A token dictionary with a breadth-first walk, of any language: token 1 under "a", 2 and 3
// under "ab", 4 under "b".
inline std::unique_ptr<TokenDictionaryInterface> ForwardDictionary() {
  ForwardTokenDictionaryContents contents;
  contents.metadata.set_category(0);
  contents.metadata.set_language(kAnyLanguage);
  contents.tokens = {{"a", 1, 0, 1}, {"ab", 2, 0, 2}, {"ab", 3, 0, 2}, {"b", 4, 0, 1}};
  return LoadedForwardTokenDictionary(contents);
}

// One visible token edge: (start, end, output token id).
using TokenSpan = std::tuple<int, int, uint32_t>;

class TokenDecoderHarness {
 public:
  // A decoder created by name through the registry.
  explicit TokenDecoderHarness(const std::string& name,
                               const proto::TokenDecoderSetting& token_setting = {})
      : decoder_(TokenDecoderRegisterer::Create(name, input_.lattice(), separators_, &first_,
                                                &second_, token_setting)),
        tracker_(decoder_ != nullptr ? &decoder_->token_lattice() : nullptr) {
    Apply(Setting());
  }

  // A setting with roomy limits.
  static proto::DecoderSetting Setting() {
    proto::DecoderSetting setting;
    setting.set_max_input_vertices(64);
    setting.set_max_input_edges_per_vertex(8);
    setting.set_max_token_edges_per_vertex(16);
    return setting;
  }

  void Apply(const proto::DecoderSetting& setting) {
    input_.ApplyDecoderSetting(setting);
    first_.Reset(setting.max_token_edges_per_vertex());
    second_.Reset(setting.max_token_edges_per_vertex());
    if (decoder_ != nullptr) decoder_->ApplyDecoderSetting(setting);
  }

  // Appends one position of confident keys and decodes from the new vertex.
  int Type(const std::vector<std::string>& keys, float score = -0.5f) {
    std::vector<ScoredInput> inputs;
    for (const std::string& key : keys) inputs.push_back({key, score});
    const int v = input_.Append(inputs, kKeyedInput);
    decoder_->DecodeFrom(v);
    return v;
  }
  void TypeEach(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) Type({key});
  }

  // The visible token edges ending at v, in position order.
  std::vector<TokenSpan> SpansAt(int v) const {
    std::vector<TokenSpan> spans;
    for (const TokenEdge& edge : decoder_->token_lattice().GetEdges(v)) {
      spans.emplace_back(edge.start, edge.end, edge.output.id);
    }
    return spans;
  }
  // The edge at v from `start` whose output id is `id`, or null.
  const TokenEdge* Find(int start, int v, uint32_t id) const {
    for (const TokenEdge& edge : decoder_->token_lattice().GetEdges(v)) {
      if (edge.start == start && edge.output.id == id) return &edge;
    }
    return nullptr;
  }
  // The texts of the input edges behind a token edge, in reading order.
  std::vector<std::string> InputTexts(const TokenEdge& edge) const {
    std::vector<std::string> texts;
    for (auto it = decoder_->GetPathIterator(edge); !it.Done(); it.Next()) {
      texts.insert(texts.begin(), it.edge().text);
    }
    return texts;
  }

  InputDecoder& input() { return input_; }
  SeparatorManager& separators() { return separators_; }
  LatticeBestPathToEndRecorder& first() { return first_; }
  LatticeBestPathToEndRecorder& second() { return second_; }
  ConfidentPathTracker& tracker() { return tracker_; }
  TokenDecoderBase& decoder() { return *decoder_; }
  bool created() const { return decoder_ != nullptr; }

 private:
  InputDecoder input_;
  SeparatorManager separators_;
  LatticeBestPathToEndRecorder first_;
  LatticeBestPathToEndRecorder second_;
  std::unique_ptr<TokenDecoderBase> decoder_;
  ConfidentPathTracker tracker_;
};

}  // namespace i18n_input::engine::hmm::testing

#endif  // KEYLATTICE_TESTS_DECODER_TOKEN_DECODER_HARNESS_H_
