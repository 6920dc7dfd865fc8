// The slot table under the load of a user dictionary: many short value lists, each growing and
// shrinking by one value at a time, so that the free list fills with short runs that a first fit
// has to pass over.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "storage/p_table.h"

namespace i18n_input::engine {
namespace {

// range(0) lists of 1 to 8 values, made by growing them in turns, with every fourth value taken
// out again so that the table is full of holes.
struct Lists {
  explicit Lists(int64_t n) : random(5) {
    table.Init();
    ranges.resize(static_cast<size_t>(n));
    for (SlotRange& range : ranges) table.AllocateValue(1, &range);
    for (int round = 0; round < 8; ++round) {
      for (SlotRange& range : ranges) {
        table.InsertAt(2, range.length, &range);
        if (random() % 4 == 0) table.RemoveAt(0, &range);
      }
    }
  }

  SlotRange& Pick() { return ranges[random() % ranges.size()]; }

  PTable table;
  std::vector<SlotRange> ranges;
  std::mt19937 random;
};

// One value added to a random list and one taken out of another, so that the sizes stay put.
void BM_InsertAndRemove(benchmark::State& state) {
  Lists lists(state.range(0));
  for (auto _ : state) {
    SlotRange& grown = lists.Pick();
    benchmark::DoNotOptimize(lists.table.InsertAt(3, grown.length, &grown));
    SlotRange& shrunk = lists.Pick();
    if (shrunk.length > 1) benchmark::DoNotOptimize(lists.table.RemoveAt(0, &shrunk));
  }
  state.counters["slots"] = lists.table.slot_count();
}
BENCHMARK(BM_InsertAndRemove)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace i18n_input::engine
