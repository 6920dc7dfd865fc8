// What one keystroke costs the state pass over a Latin token lattice with three letter readings
// per key (the first one confident), run as the engine runs it after each key (from the new
// vertex), against the Latin fixture's words through a real generation model: the dictionary
// decoder's backward search, the breadth-first decoder's step and the confident decoder's.
#include <benchmark/benchmark.h>

#include <string>

#include "config/setting_type.h"
#include "decoder/input/separator_manager.h"
#include "decoder/state/state_decoder.h"
#include "decoder/token/confident_path_tracker.h"
#include "lattice/lattice_best_path_from_start_recorder.h"
#include "lattice/lattice_best_path_to_end_recorder.h"
#include "model/generation/generation_model.h"
#include "tests/support/decoder_fixtures.h"

namespace i18n_input::engine::hmm {
namespace {

using testing::DecoderWorld;
using testing::LanguageFixture;

class LatinStatePass {
 public:
  using SubSetting = proto::SubStateDecoderSetting;

  // The breadth-first and confident decoders read keys in reading order, the dictionary
  // decoder's search last token first.
  LatinStatePass(int states_per_vertex, SubSetting::SubStateDecoderType type)
      : fixture_(testing::LatinFixture(type == SubSetting::DICTIONARY_DECODER
                                           ? testing::WordKeyOrder::kLastTokenFirst
                                           : testing::WordKeyOrder::kReadingOrder)),
        tracker_(&tokens_) {
    world_.Enroll(fixture_);
    model_ = std::make_unique<GenerationModel>(&world_.data_manager(), &world_.setting_manager(),
                                               DecoderWorld::kOwner, DecoderWorld::kUser,
                                               kDictionaryDataSettingType);
    model_->RefreshData();
    tokens_.set_edge_limit(8);
    to_end_.Reset(states_per_vertex);
    decoder_ = std::make_unique<StateDecoder>(&tokens_, model_.get(), nullptr, &separators_,
                                              nullptr, &tracker_, &from_start_, &to_end_);
    proto::DecoderSetting setting;
    setting.set_max_state_edges_per_vertex(states_per_vertex);
    setting.set_max_viterbi_states_per_vertex(4);
    setting.set_predict_without_separator(true);
    setting.add_sub_state_decoder()->set_type(type);
    decoder_->ApplyDecoderSetting(setting);
  }

  void Clear() {
    tokens_.Clear();
    Pass(0);
  }

  // The key at `vertex`, read as the letter and its two neighbours in the alphabet.
  void Type(int vertex, char letter) {
    int reading = 0;
    for (const char c : {letter, static_cast<char>(letter == 'a' ? 'b' : letter - 1),
                         static_cast<char>(letter == 'z' ? 'y' : letter + 1)}) {
      TokenEdge edge;
      edge.start = static_cast<int16_t>(vertex - 1);
      edge.end = static_cast<int16_t>(vertex);
      edge.confident = reading == 0;
      edge.score = reading++ == 0 ? -0.1f : -2.5f;
      edge.output.id = fixture_.TokenId(std::string(1, c));
      edge.output.text = fixture_.TokenKey(std::string(1, c));
      edge.source = edge.output;
      tokens_.AddEdge(edge);
    }
    Pass(vertex);
  }

  int StateCount() const { return decoder_->state_lattice().GetEdgeCount(tokens_.GetLastVertex()); }

 private:
  void Pass(int vertex) {
    from_start_.Truncate(vertex);
    to_end_.Truncate(vertex);
    decoder_->DecodeFrom(vertex);
    int changed = 0;
    decoder_->FinishDecoding(vertex, &changed);
  }

  LanguageFixture fixture_;
  DecoderWorld world_;
  std::unique_ptr<GenerationModel> model_;
  TokenLattice tokens_;
  SeparatorManager separators_;
  ConfidentPathTracker tracker_;
  lib::lattice::LatticeBestPathFromStartRecorder from_start_;
  lib::lattice::LatticeBestPathToEndRecorder to_end_;
  std::unique_ptr<StateDecoder> decoder_;
};

// Types the text key by key; one iteration is the whole text.
void StatePassPerKey(benchmark::State& state,
                     LatinStatePass::SubSetting::SubStateDecoderType type) {
  const std::string text = std::string("thehelloworldthenhelpword").substr(0, state.range(0));
  LatinStatePass pass(32, type);
  for (auto _ : state) {
    pass.Clear();
    for (size_t i = 0; i < text.size(); ++i) pass.Type(static_cast<int>(i) + 1, text[i]);
    benchmark::DoNotOptimize(pass.StateCount());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.SetLabel("items are keystrokes");
}

void BM_DictionaryStatePassPerKey(benchmark::State& state) {
  StatePassPerKey(state, LatinStatePass::SubSetting::DICTIONARY_DECODER);
}
BENCHMARK(BM_DictionaryStatePassPerKey)->Arg(5)->Arg(25);

void BM_BFSDictionaryStatePassPerKey(benchmark::State& state) {
  StatePassPerKey(state, LatinStatePass::SubSetting::BFS_DICTIONARY_DECODER);
}
BENCHMARK(BM_BFSDictionaryStatePassPerKey)->Arg(5)->Arg(25);

void BM_ConfidentStatePassPerKey(benchmark::State& state) {
  StatePassPerKey(state, LatinStatePass::SubSetting::CONFIDENT_DECODER);
}
BENCHMARK(BM_ConfidentStatePassPerKey)->Arg(5)->Arg(25);

}  // namespace
}  // namespace i18n_input::engine::hmm
