// What one keystroke costs the lattice library: the edges of a new vertex added to a lattice
// that keeps its storage across passes, and the Viterbi search over a dense state lattice, both
// from scratch and for the last vertex alone, as the engine runs it after each key.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "lattice/lattice.h"
#include "lattice/viterbi_decoder.h"

namespace i18n_input::engine::lib {
namespace {

struct BenchEdge {
  int16_t start;
  int16_t end;
  float score;
  uint32_t id;
};

// Edges of up to `span` vertices into each of `vertices` vertices, `per_vertex` of them each.
std::vector<BenchEdge> DenseEdges(int vertices, int per_vertex, int span) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> score(-12.0f, 0.0f);
  std::vector<BenchEdge> edges;
  for (int end = 1; end <= vertices; ++end) {
    for (int i = 0; i < per_vertex; ++i) {
      const int start = std::max(0, end - 1 - static_cast<int>(random() % span));
      edges.push_back({static_cast<int16_t>(start), static_cast<int16_t>(end), score(random),
                       static_cast<uint32_t>(edges.size())});
    }
  }
  return edges;
}

void BM_LatticeAddEdges(benchmark::State& state) {
  const int vertices = static_cast<int>(state.range(0));
  const std::vector<BenchEdge> edges = DenseEdges(vertices, 48, 6);
  lattice::Lattice<BenchEdge> lattice;
  lattice.set_edge_limit(32);
  for (auto _ : state) {
    lattice.Clear();
    for (const BenchEdge& edge : edges) lattice.AddEdge(edge);
    benchmark::DoNotOptimize(lattice.IsConnected(0, vertices));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(edges.size()));
}
BENCHMARK(BM_LatticeAddEdges)->Arg(16)->Arg(64);

// A bigram-like model: a transition depends on the new state and the one before it.
class BigramDelegate : public viterbi::ViterbiDecoderDelegate<BenchEdge> {
 public:
  float GetTransitionScore(const viterbi::ViterbiPath<BenchEdge>& path, uint64_t*) override {
    const viterbi::ViterbiNode<BenchEdge>* prev = path.node->prev;
    const uint32_t before = prev->state != nullptr ? prev->state->id : 0xFFFF;
    const uint32_t h = (path.node->state->id * 2654435761u) ^ (before * 40503u);
    return path.node->state->score - static_cast<float>(h % 512) * 0.01f;
  }
  int32_t GetBeamSize(int32_t vertex) override {
    return vertex < 2 ? 77 : static_cast<int32_t>(77 * (0.6 / vertex + 0.1));
  }
  bool IsValidState(const viterbi::ViterbiPath<BenchEdge>&) override { return true; }
  uint64_t GetInitialHistoryState() override { return 0; }
  bool SupportsHistoryState() override { return false; }
  int32_t GetHistoryLength() override { return 2; }
  bool IsAutoCompletionState(const BenchEdge&) override { return false; }
};

viterbi::ViterbiDecoderOptions Options(int vertices) {
  viterbi::ViterbiDecoderOptions options;
  options.maximum_vertex = vertices;
  options.nbest_size = 8;
  options.pruning_threshold = 15.0f;
  return options;
}

void BM_ViterbiWholeLattice(benchmark::State& state) {
  const int vertices = static_cast<int>(state.range(0));
  const std::vector<BenchEdge> states = DenseEdges(vertices, 24, 4);
  BigramDelegate delegate;
  viterbi::ViterbiDecoder<BenchEdge> decoder;
  decoder.Init(Options(vertices), &delegate);
  std::vector<viterbi::NBestPath<BenchEdge>> best;
  for (auto _ : state) {
    decoder.Truncate(0);
    for (const BenchEdge& s : states) decoder.Decode(s.start, s.end, &s);
    decoder.FinalizeNodeTables(vertices);
    decoder.GetNBest(vertices, &best);
    benchmark::DoNotOptimize(best.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(states.size()));
}
BENCHMARK(BM_ViterbiWholeLattice)->Arg(16)->Arg(64);

void BM_ViterbiLastVertex(benchmark::State& state) {
  const int vertices = static_cast<int>(state.range(0));
  const std::vector<BenchEdge> states = DenseEdges(vertices, 24, 4);
  BigramDelegate delegate;
  viterbi::ViterbiDecoder<BenchEdge> decoder;
  decoder.Init(Options(vertices), &delegate);
  for (const BenchEdge& s : states) decoder.Decode(s.start, s.end, &s);
  decoder.FinalizeNodeTables(vertices);
  std::vector<viterbi::NBestPath<BenchEdge>> best;
  for (auto _ : state) {
    decoder.Truncate(vertices);
    for (const BenchEdge& s : states) {
      if (s.end == vertices) decoder.Decode(s.start, s.end, &s);
    }
    decoder.FinalizeNodeTables(vertices);
    decoder.GetNBest(vertices, &best);
    benchmark::DoNotOptimize(best.data());
  }
}
BENCHMARK(BM_ViterbiLastVertex)->Arg(16)->Arg(64);

}  // namespace
}  // namespace i18n_input::engine::lib
