// The timing loops that the benchmarks of both mutable dictionaries share.
#ifndef KEYLATTICE_BENCH_MUTABLE_DICTIONARY_BENCH_UTIL_H_
#define KEYLATTICE_BENCH_MUTABLE_DICTIONARY_BENCH_UTIL_H_

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "tests/user/mutable_dictionary_test_util.h"

namespace i18n_input::engine::hmm {

using StringPairs = std::vector<std::pair<std::string, std::string>>;

// Payloads of the user dictionaries' width: the one of the filled entries, the one inserted.
inline MemoryChunk FilledPayload() { return ChunkOf(std::string("\x01\x00\x00\x00\x10\x27", 6)); }
inline MemoryChunk InsertedPayload() { return ChunkOf(std::string("\x02\x00\x00\x00\x10\x27", 6)); }

// The pairs that one batch of timed insertions inserts.
inline constexpr size_t kInsertionBatch = 256;

// Times one insertion an iteration, of the pairs of `next_batch()`, pairs that the dictionary does
// not hold; each batch is removed again, untimed, so the size stays put.
template <typename NextBatch>
void TimeInsertions(benchmark::State& state, DictionaryInterface::Editor* editor,
                    NextBatch next_batch) {
  const MemoryChunk payload = InsertedPayload();
  StringPairs batch = next_batch();
  size_t next = 0;
  for (auto _ : state) {
    const auto& [key, value] = batch[next];
    benchmark::DoNotOptimize(editor->Insert(key, value, &payload, nullptr));
    if (++next == batch.size()) {
      state.PauseTiming();
      for (const auto& [k, v] : batch) editor->RemoveValue(k, v);
      batch = next_batch();
      next = 0;
      state.ResumeTiming();
    }
  }
}

template <typename Dictionary>
void TimeSaves(benchmark::State& state, const Dictionary& dictionary) {
  for (auto _ : state) {
    MemoryChunk image;
    MemoryChunkStoragePersister writer(&image);
    benchmark::DoNotOptimize(dictionary.Save(&writer));
  }
  state.counters["bytes"] = static_cast<double>(dictionary.GetSerializedSize());
}

template <typename Dictionary>
void TimeLoads(benchmark::State& state, const Dictionary& saved) {
  const MemoryChunk image = ChunkOf(SaveToString(saved));
  for (auto _ : state) {
    Dictionary dictionary;
    benchmark::DoNotOptimize(dictionary.Load(image));
  }
  state.counters["bytes"] = static_cast<double>(image.size());
}

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_BENCH_MUTABLE_DICTIONARY_BENCH_UTIL_H_
