// What a keystroke costs through the whole engine, as the application drives it: each key is
// appended and decoded at once (token pass, state pass, Viterbi search, composition), then the
// conversion candidates of the whole input are filled. One engine per script, from the factory,
// over the engine worlds of the tests.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/utf8.h"
#include "decoder/input/input_edge.h"
#include "engine/hmm_engine_interface.h"
#include "tests/support/engine_fixtures.h"

namespace i18n_input::engine::hmm {
namespace {

using testing::EngineWorld;

struct Script {
  EngineWorld (*world)();
  const char* text;
};

const Script kScripts[] = {
    {&testing::PinyinEngineWorld, "nihaozhongguorenmen"},
    {&testing::LatinEngineWorld, "hellotheworld"},
    {&testing::KoreanEngineWorld, "ㅎㅏㄴㄱㅜㄱㅅㅏㄹㅏㅁ"},
};

std::vector<ScoredInput> KeysOf(const std::string& text) {
  std::vector<std::string> characters;
  SplitUTF8Chars(text.data(), static_cast<int32_t>(text.size()), &characters);
  std::vector<ScoredInput> keys;
  for (const std::string& character : characters) keys.push_back({character, 0.0f});
  return keys;
}

// Arg 0: the script (0 pinyin, 1 Latin, 2 Korean).
void BM_TypeKeyByKey(benchmark::State& state) {
  const Script& script = kScripts[state.range(0)];
  EngineWorld world = script.world();
  auto engine = world.CreateEngine();
  const std::vector<ScoredInput> keys = KeysOf(script.text);
  for (auto _ : state) {
    engine->Reset();
    for (const ScoredInput& key : keys) benchmark::DoNotOptimize(engine->Append({&key, 1}, 0));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
  state.SetLabel(script.text);
}
BENCHMARK(BM_TypeKeyByKey)->DenseRange(0, 2);

// Filling the conversion list over the whole typed input, and reading every candidate's text.
void BM_FillCandidateList(benchmark::State& state) {
  const Script& script = kScripts[state.range(0)];
  EngineWorld world = script.world();
  auto engine = world.CreateEngine();
  for (const ScoredInput& key : KeysOf(script.text)) engine->Append({&key, 1}, 0);
  int64_t candidates = 0;
  for (auto _ : state) {
    if (!engine->FillCandidateList({0, HmmEngineInterface::kDefaultVertex})) {
      state.SkipWithError("no candidates");
      break;
    }
    for (int32_t i = 0; i < engine->GetCandidateCount(); ++i) {
      benchmark::DoNotOptimize(engine->GetCandidateString(i));
    }
    candidates += engine->GetCandidateCount();
  }
  state.counters["candidates"] =
      benchmark::Counter(static_cast<double>(candidates), benchmark::Counter::kAvgIterations);
  state.SetLabel(script.text);
}
BENCHMARK(BM_FillCandidateList)->DenseRange(0, 2);

}  // namespace
}  // namespace i18n_input::engine::hmm
