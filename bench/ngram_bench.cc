// Transition scoring, the language-model call made for every candidate transition of the Viterbi
// search: a bigram cost from a sparse model of 1,000,000 stored pairs, read directly and through
// the composed model around it. Each benchmark counts the allocations made while it runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/allocation_counter.h"
#include "model/ngram/bigram_model_reader.h"
#include "model/ngram/composed_ngram_model_reader.h"
#include "tests/storage/image_test_util.h"
#include "tools/model/language_model_writer.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr uint32_t kWords = 10000;
constexpr uint32_t kSuccessorsPerWord = 100;
constexpr int kQueries = 1 << 14;

struct Model {
  std::string bigram_image;
  std::string composed_image;
  // Pairs to score: half of them stored, half backing off.
  std::vector<uint32_t> queries;
};

// Built on the first call and never destroyed. The fixed seed and the shared query list make both
// readers score the same pairs.
const Model& TheModel() {
  static const Model* const model = [] {
    auto* built = new Model;
    std::mt19937 random(7);
    std::uniform_int_distribution<uint32_t> word(0, kWords - 1);
    BigramTables tables;
    tables.unigrams.resize(kWords);
    tables.backoffs.resize(kWords);
    tables.successors.resize(kWords);
    std::vector<std::vector<uint32_t>> stored(kWords);
    for (uint32_t w = 0; w < kWords; ++w) {
      tables.unigrams[w] = static_cast<uint8_t>(random() % 255);
      tables.backoffs[w] = static_cast<uint8_t>(random() % 255);
      std::vector<uint32_t>& next = stored[w];
      // Each pass adds one draw, then sorts and removes duplicates, so a repeated id leaves the
      // size unchanged. The loop ends with exactly kSuccessorsPerWord distinct ids in ascending
      // order.
      while (next.size() < kSuccessorsPerWord) {
        next.push_back(word(random));
        std::sort(next.begin(), next.end());
        next.erase(std::unique(next.begin(), next.end()), next.end());
      }
      for (uint32_t id : next) {
        // The ids stay below kWords, 10,000, so the cast to 16 bits loses nothing.
        tables.successors[w].emplace_back(static_cast<uint16_t>(id),
                                          static_cast<uint8_t>(random() % 255));
      }
    }
    const std::string table = WriteWordIdTable({kWords - 1, 0, 1, 2, 3, 4}, {}, 0, nullptr);
    built->bigram_image = WriteBigramModel(table, tables);
    built->composed_image =
        WriteComposedModel(WithTypeName("BigramModel", built->bigram_image), {});
    for (int i = 0; i < kQueries; ++i) {
      const uint32_t prev = word(random);
      built->queries.push_back(prev);
      // Even turns take a stored successor of `prev`. Odd turns take any word, which is a stored
      // one by chance in only about 1 of 100 cases (100 successors among 10,000 words).
      built->queries.push_back(i % 2 == 0 ? stored[prev][random() % kSuccessorsPerWord]
                                          : word(random));
    }
    return built;
  }();
  return *model;
}

template <typename Reader>
void BM_BigramCost(benchmark::State& state) {
  const Model& model = TheModel();
  Reader reader;
  // Each reader needs its own image; the composed one wraps the same bigram image, so the
  // difference in time is the cost of the wrapping.
  const std::string& image =
      std::is_same_v<Reader, BigramModelReader> ? model.bigram_image : model.composed_image;
  if (reader.LoadModelFromBuffer(engine::testing::ChunkOf(image)) == 0) {
    state.SkipWithError("the model did not load");
    return;
  }
  size_t i = 0;
  // Read after loading, so the loader's allocations stay out. The counter reported below is the
  // total of the run, not an average per iteration.
  const uint64_t before = bench::AllocationCount();
  for (auto _ : state) {
    int order;
    benchmark::DoNotOptimize(reader.LookupNGram(&model.queries[i], 2, nullptr, &order));
    // Steps by whole pairs. The list holds 32,768 ids, an even number, so 32,766 wraps to 0 and
    // `i` always points at the first word of a pair.
    i = (i + 2) % model.queries.size();
  }
  state.counters["allocations"] = static_cast<double>(bench::AllocationCount() - before);
}

BENCHMARK_TEMPLATE(BM_BigramCost, BigramModelReader);
BENCHMARK_TEMPLATE(BM_BigramCost, ComposedNGramModelReader);

}  // namespace
}  // namespace i18n_input::engine::hmm
