// The token pass of one keystroke: decoding the vertex a key adds, and decoding the whole input
// again from its start, for the token decoders over the shared fixtures.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tests/decoder/token_decoder_harness.h"
#include "tests/support/decoder_fixtures.h"

namespace i18n_input::engine::hmm::testing {
namespace {

// Korean keystrokes of 한국 사람 하나, repeated.
std::vector<std::string> KoreanKeys(int64_t count) {
  const std::vector<std::string> cycle = {"ㅎ", "ㅏ", "ㄴ", "ㄱ", "ㅜ", "ㄱ", "ㅅ", "ㅏ",
                                          "ㄹ", "ㅏ", "ㅁ", "ㅎ", "ㅏ", "ㄴ", "ㅏ"};
  std::vector<std::string> keys;
  for (int64_t i = 0; i < count; ++i) keys.push_back(cycle[i % cycle.size()]);
  return keys;
}

// Two alternatives per position, as a keyboard's touch model gives them.
void Type(TokenDecoderHarness* harness, const std::string& key) {
  harness->input().Append(std::vector<ScoredInput>{{key, -0.1f}, {"ㅋ", -2.0f}}, kKeyedInput);
}

void BM_BFSTokenDecoderKeystroke(benchmark::State& state) {
  const LanguageFixture korean = KoreanFixture(false);
  const std::vector<std::string> keys = KoreanKeys(state.range(0));
  TokenDecoderHarness harness("BFSTokenDecoder");
  harness.decoder().SetTokenDictionary(korean.token_dictionary.get());
  for (const std::string& key : keys) {
    Type(&harness, key);
    harness.decoder().DecodeFrom(harness.input().lattice().GetLastVertex());
  }
  // Deleting the last key and typing it again: the pass of one new vertex.
  const int last = harness.input().lattice().GetLastVertex();
  for (auto _ : state) {
    harness.input().Truncate(last);
    Type(&harness, keys.back());
    benchmark::DoNotOptimize(harness.decoder().DecodeFrom(last));
  }
}
BENCHMARK(BM_BFSTokenDecoderKeystroke)->Arg(8)->Arg(32);

void BM_BFSTokenDecoderWholeInput(benchmark::State& state) {
  const LanguageFixture korean = KoreanFixture(false);
  TokenDecoderHarness harness("BFSTokenDecoder");
  harness.decoder().SetTokenDictionary(korean.token_dictionary.get());
  for (const std::string& key : KoreanKeys(state.range(0))) Type(&harness, key);
  for (auto _ : state) benchmark::DoNotOptimize(harness.decoder().DecodeFrom(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BFSTokenDecoderWholeInput)->Arg(8)->Arg(32);

// Pinyin keys of 你好 中国人 人们, repeated, one letter a position.
std::vector<std::string> PinyinKeys(int64_t count) {
  const std::string cycle = "nihaozhongguorenrenmen";
  std::vector<std::string> keys;
  for (int64_t i = 0; i < count; ++i) keys.emplace_back(1, cycle[i % cycle.size()]);
  return keys;
}

void BM_TokenDecoderKeystroke(benchmark::State& state) {
  const LanguageFixture pinyin = PinyinFixture();
  const std::vector<std::string> keys = PinyinKeys(state.range(0));
  TokenDecoderHarness harness("TokenDecoder");
  harness.decoder().SetTokenDictionary(pinyin.token_dictionary.get());
  for (const std::string& key : keys) {
    harness.input().Append(std::vector<ScoredInput>{{key, -0.1f}, {"x", -2.0f}}, kKeyedInput);
    harness.decoder().DecodeFrom(harness.input().lattice().GetLastVertex());
  }
  const int last = harness.input().lattice().GetLastVertex();
  for (auto _ : state) {
    harness.input().Truncate(last);
    harness.input().Append(std::vector<ScoredInput>{{keys.back(), -0.1f}, {"x", -2.0f}},
                           kKeyedInput);
    benchmark::DoNotOptimize(harness.decoder().DecodeFrom(last));
  }
}
BENCHMARK(BM_TokenDecoderKeystroke)->Arg(8)->Arg(32);

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
