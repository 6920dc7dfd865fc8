#include "tools/storage/perfect_hash_writer.h"

#include <numeric>
#include <set>

#include "base/hash.h"
#include "tools/storage/bit_vector_writer.h"
#include "tools/storage/image_bytes.h"

namespace i18n_input::engine {
namespace {

constexpr int kSeedsToTry = 1000;

// The graph of one seed: a vertex per position (n on each side), an edge per key between its
// two positions. A key can have a position of its own exactly when every component is a tree,
// and then g is found by walking each tree from its root.
class KeyGraph {
 public:
  KeyGraph(const std::vector<std::string>& keys, uint64_t seed, uint32_t n) : n_(n) {
    for (const std::string& key : keys) {
      const uint64_t h = MurmurHash64A(key.data(), static_cast<int>(key.size()), seed);
      edges_.push_back({(h & 0xFFFFFFFF) % n, (h >> 32) % n + n});
    }
  }

  // Fills g and the chosen position of each key; false when the graph has a cycle.
  bool Solve(std::vector<bool>* g, std::vector<uint64_t>* chosen) const {
    const uint64_t vertices = uint64_t{2} * n_;
    std::vector<uint64_t> parent(vertices);
    std::iota(parent.begin(), parent.end(), 0);
    auto root = [&](uint64_t v) {
      while (parent[v] != v) v = parent[v] = parent[parent[v]];
      return v;
    };
    std::vector<std::vector<uint64_t>> incident(vertices);
    for (uint64_t e = 0; e < edges_.size(); ++e) {
      const uint64_t a = root(edges_[e].left), b = root(edges_[e].right);
      if (a == b) return false;
      parent[a] = b;
      incident[edges_[e].left].push_back(e);
      incident[edges_[e].right].push_back(e);
    }
    g->assign(vertices, false);
    chosen->assign(edges_.size(), 0);
    std::vector<bool> seen(vertices, false);
    std::vector<uint64_t> stack;
    for (uint64_t start = 0; start < vertices; ++start) {
      if (seen[start]) continue;
      seen[start] = true;
      stack.push_back(start);
      while (!stack.empty()) {
        const uint64_t u = stack.back();
        stack.pop_back();
        for (uint64_t e : incident[u]) {
          const uint64_t v = edges_[e].left == u ? edges_[e].right : edges_[e].left;
          if (seen[v]) continue;
          seen[v] = true;
          // The key takes the child position: the right one needs g to differ, the left the same.
          (*chosen)[e] = v;
          (*g)[v] = (*g)[u] != (v >= n_);
          stack.push_back(v);
        }
      }
    }
    return true;
  }

 private:
  struct Edge {
    uint64_t left;
    uint64_t right;
  };
  uint32_t n_;
  std::vector<Edge> edges_;
};

}  // namespace

std::string WritePerfectHashImage(uint64_t seed, uint32_t n, const std::vector<bool>& g,
                                  const std::vector<bool>& used) {
  std::string image;
  AppendLittleEndian<uint64_t>(&image, seed);
  AppendLittleEndian<uint32_t>(&image, n);
  AppendLittleEndian<uint32_t>(&image, 0);
  image += SizedField(hmm::WriteBitVector(g, 0, 32));
  image += SizedField(hmm::WriteBitVector(used, hmm::kBitVectorRank, 32));
  return image;
}

bool BuildPerfectHash(const std::vector<std::string>& keys, uint64_t first_seed,
                      PerfectHashBuild* out) {
  if (std::set<std::string>(keys.begin(), keys.end()).size() != keys.size()) return false;
  // With fewer keys than positions on a side the graph is a forest for about half the seeds.
  const uint32_t n = static_cast<uint32_t>(keys.size() + keys.size() / 4 + 1);
  for (int attempt = 0; attempt < kSeedsToTry; ++attempt) {
    const uint64_t seed = first_seed + attempt;
    std::vector<bool> g;
    std::vector<uint64_t> chosen;
    if (!KeyGraph(keys, seed, n).Solve(&g, &chosen)) continue;
    std::vector<bool> used(uint64_t{2} * n, false);
    for (uint64_t p : chosen) used[p] = true;
    std::vector<uint32_t> rank(used.size() + 1, 0);
    for (uint64_t i = 0; i < used.size(); ++i) rank[i + 1] = rank[i] + used[i];
    out->indices.clear();
    for (uint64_t p : chosen) out->indices.push_back(rank[p]);
    out->image = WritePerfectHashImage(seed, n, g, used);
    return true;
  }
  return false;
}

}  // namespace i18n_input::engine
