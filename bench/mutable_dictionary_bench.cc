// Editing, saving and loading the two-trie mutable dictionary at the sizes a user dictionary
// reaches: an insertion must stay cheap as the dictionary grows, and a save or a load must not
// hold up the keyboard.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/user/mutable_dictionary_test_util.h"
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

std::vector<std::pair<std::string, std::string>> RandomPairs(size_t n, std::mt19937* random) {
  std::vector<std::pair<std::string, std::string>> pairs;
  pairs.reserve(n);
  for (size_t i = 0; i < n; ++i) pairs.emplace_back(RandomWord(random), RandomWord(random));
  return pairs;
}

std::unique_ptr<MutableDictionary> Filled(size_t n, std::mt19937* random) {
  auto dictionary = NewEmptyMutableDictionary(kUserLayout);
  DictionaryInterface::EditorPtr editor = dictionary->NewEditor();
  const MemoryChunk payload = ChunkOf(std::string("\x01\x00\x00\x00\x10\x27", 6));
  for (const auto& [key, value] : RandomPairs(n, random)) {
    editor->Insert(key, value, &payload, nullptr);
  }
  return dictionary;
}

// Inserts fresh pairs into a dictionary of range(0) entries; every batch is removed again,
// untimed, so the size stays put.
void BM_Insert(benchmark::State& state) {
  std::mt19937 random(7);
  auto dictionary = Filled(static_cast<size_t>(state.range(0)), &random);
  DictionaryInterface::EditorPtr editor = dictionary->NewEditor();
  const MemoryChunk payload = ChunkOf(std::string("\x02\x00\x00\x00\x10\x27", 6));
  constexpr size_t kBatch = 256;
  std::vector<std::pair<std::string, std::string>> batch = RandomPairs(kBatch, &random);
  size_t next = 0;
  for (auto _ : state) {
    const auto& [key, value] = batch[next];
    benchmark::DoNotOptimize(editor->Insert(key, value, &payload, nullptr));
    if (++next == kBatch) {
      state.PauseTiming();
      for (const auto& [k, v] : batch) editor->RemoveValue(k, v);
      batch = RandomPairs(kBatch, &random);
      next = 0;
      state.ResumeTiming();
    }
  }
  state.counters["entries"] = dictionary->GetNumEntries();
}
BENCHMARK(BM_Insert)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_Save(benchmark::State& state) {
  std::mt19937 random(11);
  auto dictionary = Filled(static_cast<size_t>(state.range(0)), &random);
  for (auto _ : state) {
    MemoryChunk image;
    MemoryChunkStoragePersister writer(&image);
    benchmark::DoNotOptimize(dictionary->Save(&writer));
  }
  state.counters["bytes"] = static_cast<double>(dictionary->GetSerializedSize());
}
BENCHMARK(BM_Save)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state) {
  std::mt19937 random(13);
  const MemoryChunk image =
      ChunkOf(SaveToString(*Filled(static_cast<size_t>(state.range(0)), &random)));
  for (auto _ : state) {
    MutableDictionary dictionary;
    benchmark::DoNotOptimize(dictionary.Load(image));
  }
  state.counters["bytes"] = static_cast<double>(image.size());
}
BENCHMARK(BM_Load)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace i18n_input::engine::hmm
