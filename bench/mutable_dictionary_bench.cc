// Editing, saving and loading the two-trie mutable dictionary at the sizes a user dictionary
// reaches: an insertion must stay cheap as the dictionary grows, and a save or a load must not
// hold up the keyboard.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/mutable_dictionary_bench_util.h"
#include "user/mutable_dictionary.h"

namespace i18n_input::engine::hmm {
namespace {

const MutableLayout kUserLayout{6, 0, false, true, "VariableValueLengthTrie", 0};

std::string RandomWord(std::mt19937* random) {
  const int length = std::uniform_int_distribution<int>(2, 10)(*random);
  std::string word;
  for (int i = 0; i < length; ++i) {
    word += static_cast<char>('a' + std::uniform_int_distribution<int>(0, 25)(*random));
  }
  return word;
}

StringPairs RandomPairs(size_t n, std::mt19937* random) {
  StringPairs pairs;
  pairs.reserve(n);
  for (size_t i = 0; i < n; ++i) pairs.emplace_back(RandomWord(random), RandomWord(random));
  return pairs;
}

std::unique_ptr<MutableDictionary> Filled(size_t n, std::mt19937* random) {
  auto dictionary = NewEmptyMutableDictionary(kUserLayout);
  DictionaryInterface::EditorPtr editor = dictionary->NewEditor();
  const MemoryChunk payload = FilledPayload();
  for (const auto& [key, value] : RandomPairs(n, random)) {
    editor->Insert(key, value, &payload, nullptr);
  }
  return dictionary;
}

// Inserts fresh pairs into a dictionary of range(0) entries.
void BM_Insert(benchmark::State& state) {
  std::mt19937 random(7);
  auto dictionary = Filled(static_cast<size_t>(state.range(0)), &random);
  DictionaryInterface::EditorPtr editor = dictionary->NewEditor();
  TimeInsertions(state, editor.get(), [&] { return RandomPairs(kInsertionBatch, &random); });
  state.counters["entries"] = dictionary->GetNumEntries();
}
BENCHMARK(BM_Insert)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_Save(benchmark::State& state) {
  std::mt19937 random(11);
  TimeSaves(state, *Filled(static_cast<size_t>(state.range(0)), &random));
}
BENCHMARK(BM_Save)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state) {
  std::mt19937 random(13);
  TimeLoads(state, *Filled(static_cast<size_t>(state.range(0)), &random));
}
BENCHMARK(BM_Load)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace i18n_input::engine::hmm
