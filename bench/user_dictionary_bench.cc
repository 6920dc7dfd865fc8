// Learning, saving and loading a user dictionary at the sizes a user reaches: a committed word
// must be stored at once however much was learned before, and a save or a load must not hold up
// the keyboard.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/user/user_dictionary_test_util.h"
#include "user/user_dictionary.h"

namespace i18n_input::engine::hmm::testing {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

std::string RandomWord(std::mt19937* random) {
  const int length = std::uniform_int_distribution<int>(2, 10)(*random);
  std::string word;
  for (int i = 0; i < length; ++i) {
    word += static_cast<char>('a' + std::uniform_int_distribution<int>(0, 25)(*random));
  }
  return word;
}

Pairs RandomPairs(size_t n, std::mt19937* random) {
  Pairs pairs;
  pairs.reserve(n);
  for (size_t i = 0; i < n; ++i) pairs.emplace_back(RandomWord(random), RandomWord(random));
  return pairs;
}

const char* ClassOf(const benchmark::State& state) {
  return kUserDictionaryClasses[state.range(1)];
}

std::unique_ptr<UserDictionary> Filled(const char* class_name, size_t n, std::mt19937* random) {
  std::unique_ptr<UserDictionary> dictionary = NewEmptyUserDictionary(class_name);
  for (const auto& [key, value] : RandomPairs(n, random)) {
    dictionary->AddCount(key, value, 1, true, false, 0);
  }
  return dictionary;
}

// Learns fresh words in a dictionary of range(0) entries; every batch is deleted again, untimed,
// so that the size stays put. Each size runs the same number of insertions: learning and
// deleting fragments the trie's free units, so a run whose length the timer chose would measure
// a faster build in a more fragmented dictionary than a slower one.
void BM_AddCount(benchmark::State& state) {
  std::mt19937 random(7);
  auto dictionary = Filled(ClassOf(state), static_cast<size_t>(state.range(0)), &random);
  constexpr size_t kBatch = 256;
  Pairs batch = RandomPairs(kBatch, &random);
  size_t next = 0;
  for (auto _ : state) {
    const auto& [key, value] = batch[next];
    benchmark::DoNotOptimize(dictionary->AddCount(key, value, 1, true, false, 0));
    if (++next == kBatch) {
      state.PauseTiming();
      for (const auto& [k, v] : batch) dictionary->InsertOrUpdate(k, v, 0, false, true, false, 0);
      batch = RandomPairs(kBatch, &random);
      next = 0;
      state.ResumeTiming();
    }
  }
  state.counters["entries"] = dictionary->GetNumEntries();
}
constexpr int64_t kAddCountIterations = 256 * 100;
BENCHMARK(BM_AddCount)
    ->ArgsProduct({{1000, 100000}, {0, 1}})
    ->ArgNames({"entries", "single_trie"})
    ->Iterations(kAddCountIterations)
    ->Unit(benchmark::kMicrosecond);

void BM_Save(benchmark::State& state) {
  std::mt19937 random(11);
  auto dictionary = Filled(ClassOf(state), static_cast<size_t>(state.range(0)), &random);
  for (auto _ : state) {
    MemoryChunk file;
    MemoryChunkStoragePersister writer(&file);
    benchmark::DoNotOptimize(dictionary->Save(&writer));
  }
  state.counters["bytes"] = static_cast<double>(dictionary->GetSerializedSize());
}
BENCHMARK(BM_Save)
    ->ArgsProduct({{100000}, {0, 1}})
    ->ArgNames({"entries", "single_trie"})
    ->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state) {
  std::mt19937 random(13);
  const MemoryChunk file =
      ChunkOf(SaveToString(*Filled(ClassOf(state), static_cast<size_t>(state.range(0)), &random)));
  for (auto _ : state) {
    std::unique_ptr<UserDictionary> dictionary = NewUserDictionary(ClassOf(state));
    benchmark::DoNotOptimize(dictionary->Load(file));
  }
  state.counters["bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_Load)
    ->ArgsProduct({{100000}, {0, 1}})
    ->ArgNames({"entries", "single_trie"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
