// Editing, saving and loading the single-trie mutable dictionary at the sizes a user dictionary
// reaches, with keys and values drawn from one vocabulary so that many strings serve both roles.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bench/mutable_dictionary_bench_util.h"
#include "tests/user/single_trie_test_util.h"
#include "user/single_trie_mutable_dictionary.h"

namespace i18n_input::engine::hmm {
namespace {

const MutableLayout kUserLayout{6, 0, false, true};

// Pairs of words drawn from a fixed vocabulary.
class PairSource {
 public:
  PairSource(size_t vocabulary, uint32_t seed) : random_(seed) {
    words_.reserve(vocabulary);
    for (size_t i = 0; i < vocabulary; ++i) {
      const int length = std::uniform_int_distribution<int>(2, 10)(random_);
      std::string word;
      for (int j = 0; j < length; ++j) {
        word += static_cast<char>('a' + std::uniform_int_distribution<int>(0, 25)(random_));
      }
      words_.push_back(std::move(word));
    }
  }

  StringPairs Pairs(size_t n) {
    std::uniform_int_distribution<size_t> pick(0, words_.size() - 1);
    StringPairs pairs;
    pairs.reserve(n);
    for (size_t i = 0; i < n; ++i) pairs.emplace_back(words_[pick(random_)], words_[pick(random_)]);
    return pairs;
  }

 private:
  std::mt19937 random_;
  std::vector<std::string> words_;
};

std::unique_ptr<SingleTrieMutableDictionary> Filled(size_t n, PairSource* source) {
  auto dictionary = NewEmptySingleTrie(kUserLayout);
  DictionaryInterface::EditorPtr editor = dictionary->NewEditor();
  const MemoryChunk payload = FilledPayload();
  for (const auto& [key, value] : source->Pairs(n)) editor->Insert(key, value, &payload, nullptr);
  return dictionary;
}

// Pairs that the dictionary does not hold yet, none twice.
StringPairs FreshPairs(const SingleTrieMutableDictionary& dictionary, size_t n,
                       PairSource* source) {
  std::set<std::pair<std::string, std::string>> fresh;
  MemoryChunk payload;
  while (fresh.size() < n) {
    for (auto& pair : source->Pairs(n - fresh.size())) {
      if (!dictionary.FindPayload(pair.first, pair.second, &payload)) fresh.insert(std::move(pair));
    }
  }
  return {fresh.begin(), fresh.end()};
}

// Inserts new pairs into a dictionary of range(0) entries. With range(1) set, the words come from
// a vocabulary of half as many words as entries, so that strings take part in several entries and
// in both roles; else nearly every word is new.
void BM_SingleTrieInsert(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  PairSource source(state.range(1) != 0 ? n / 2 + 1 : n * 4, 7);
  auto dictionary = Filled(n, &source);
  DictionaryInterface::EditorPtr editor = dictionary->NewEditor();
  TimeInsertions(state, editor.get(),
                 [&] { return FreshPairs(*dictionary, kInsertionBatch, &source); });
  state.counters["entries"] = dictionary->GetNumEntries();
}
BENCHMARK(BM_SingleTrieInsert)
    ->ArgsProduct({{1000, 100000}, {0, 1}})
    ->ArgNames({"entries", "shared"})
    ->Unit(benchmark::kMicrosecond);

void BM_SingleTrieSave(benchmark::State& state) {
  PairSource source(static_cast<size_t>(state.range(0)) / 2, 11);
  TimeSaves(state, *Filled(static_cast<size_t>(state.range(0)), &source));
}
BENCHMARK(BM_SingleTrieSave)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SingleTrieLoad(benchmark::State& state) {
  PairSource source(static_cast<size_t>(state.range(0)) / 2, 13);
  TimeLoads(state, *Filled(static_cast<size_t>(state.range(0)), &source));
}
BENCHMARK(BM_SingleTrieLoad)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace i18n_input::engine::hmm
