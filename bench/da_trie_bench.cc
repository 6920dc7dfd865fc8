// The editable double-array trie: building from sorted keys, one insertion and removal as the
// user dictionary makes them while the user types, and exact look-up, on 100,000 keys.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "storage/memory_chunk.h"
#include "trie/da/da_trie.h"
#include "trie/da/da_trie_builder.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr size_t kNumKeys = 100000;

// Sorted random keys of 2 to 12 letters.
const std::vector<std::string>& Keys() {
  // Built once, on the first call. The set drops repeated draws and keeps the keys sorted, so the
  // loop ends with exactly kNumKeys distinct keys, and the fixed seed makes them the same in every
  // run.
  static const std::vector<std::string> keys = [] {
    std::mt19937 random(7);
    std::set<std::string> unique;
    while (unique.size() < kNumKeys) {
      std::string key(2 + random() % 11, 'a');
      for (char& c : key) c = static_cast<char>('a' + random() % 26);
      unique.insert(key);
    }
    return std::vector<std::string>(unique.begin(), unique.end());
  }();
  return keys;
}

std::unique_ptr<TrieInterface> Build() {
  TrieBuilderInterface::Options options;
  for (char c = 'a'; c <= 'z'; ++c) options.alphabet.push_back(static_cast<uint8_t>(c));
  MemoryChunk value;
  value.Resize(4);
  std::vector<TrieBuilderInterface::Entry> entries(Keys().size());
  for (size_t i = 0; i < entries.size(); ++i) {
    // The key strings live in the static vector of Keys(), so they outlast the build.
    entries[i].key = TextSpan(Keys()[i]);
    entries[i].values.push_back(value);
  }
  return DATrieBuilder().Build(options, &entries);
}

void BM_Build(benchmark::State& state) {
  // An iteration covers filling the options and the entries, the build itself and the destruction
  // of the trie, which is a temporary of this statement.
  for (auto _ : state) benchmark::DoNotOptimize(Build());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kNumKeys));
}
BENCHMARK(BM_Build)->Unit(benchmark::kMillisecond);

// The trie and its editor are made before the loop, so only the edits are timed, together with the
// drawing of each random key.
void BM_InsertAndRemove(benchmark::State& state) {
  auto trie = Build();
  auto editor = trie->NewEditor();
  MemoryChunk value;
  value.Resize(4);
  std::mt19937 random(11);
  std::string key;
  for (auto _ : state) {
    key.assign(2 + random() % 11, 'a');
    for (char& c : key) c = static_cast<char>('a' + random() % 26);
    editor->Insert(key.data(), key.size(), value, nullptr, nullptr);
    editor->Remove(key.data(), key.size());
  }
}
BENCHMARK(BM_InsertAndRemove);

void BM_Lookup(benchmark::State& state) {
  auto trie = Build();
  std::vector<std::string> order = Keys();
  // Sorted order would make neighbouring look-ups walk nearly the same path; shuffling spreads
  // them over the trie. The keys are those the trie was built from, so this times look-ups of
  // present keys.
  std::shuffle(order.begin(), order.end(), std::mt19937(3));
  size_t i = 0;
  for (auto _ : state) {
    uint32_t id;
    benchmark::DoNotOptimize(trie->Lookup(order[i].data(), order[i].size(), &id));
    if (++i == order.size()) i = 0;
  }
}
BENCHMARK(BM_Lookup);

}  // namespace
}  // namespace i18n_input::engine::hmm
