// The table logarithms against the mathematics library on the same inputs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "base/fast_log.h"

namespace i18n_input::engine {
namespace {

std::vector<float> Inputs(float low, float high) {
  std::mt19937 random(3);
  std::uniform_real_distribution<float> value(low, high);
  std::vector<float> inputs(4096);
  for (float& x : inputs) x = value(random);
  return inputs;
}

// The function is a template argument, so it is fixed at compile time and both implementations run
// through an identical loop.
template <float (*kLog)(float)>
void BM_Log(benchmark::State& state) {
  // The lower bound stays above zero, where the logarithm is finite.
  const std::vector<float> inputs = Inputs(1e-6f, 1.0f);
  for (auto _ : state) {
    float sum = 0;
    for (float x : inputs) sum += kLog(x);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * inputs.size());
}

template <float (*kLogAdd)(float, float)>
void BM_LogAdd(benchmark::State& state) {
  const std::vector<float> inputs = Inputs(-30.0f, 0.0f);
  for (auto _ : state) {
    float sum = 0;
    // Neighbouring inputs form the pairs, so 4096 inputs give 4095 calls, the number counted as
    // items below.
    for (size_t i = 0; i + 1 < inputs.size(); ++i) sum += kLogAdd(inputs[i], inputs[i + 1]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * (inputs.size() - 1));
}

float StdLog(float x) { return std::log(x); }

float StdLogAdd(float a, float b) {
  const float larger = a > b ? a : b;
  // Taking the larger term out of log(e^a + e^b) leaves an exponent that is never positive, so exp
  // cannot overflow. For a = b = 0 this gives log 2, about 0.693.
  return larger + std::log1p(std::exp(-std::fabs(a - b)));
}

BENCHMARK(BM_Log<FastLog>);
BENCHMARK(BM_Log<StdLog>);
BENCHMARK(BM_LogAdd<FastLogAdd>);
BENCHMARK(BM_LogAdd<StdLogAdd>);

}  // namespace
}  // namespace i18n_input::engine
