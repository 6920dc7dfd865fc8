// The bounded list of edges that end at one lattice vertex. It shows at most `limit` edges. Until
// it first holds limit + 1 edges the visible ones are in insertion order; from then on they are
// the best `limit` edges ever offered, kept as a heap whose first entry is the worst of them,
// and the entry at position `limit` is a spare slot holding the edge last evicted or refused.
#ifndef KEYLATTICE_LATTICE_VERTEX_EDGES_H_
#define KEYLATTICE_LATTICE_VERTEX_EDGES_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace i18n_input::engine::lib::lattice {

template <typename Edge, typename Comparator>
class VertexEdges {
 public:
  // An empty list that shows up to `limit` edges; storage for limit + 1 is reserved at once.
  explicit VertexEdges(uint32_t limit) { Reset(limit); }

  // Empties the list for a new limit, keeping its storage when that is large enough.
  void Reset(uint32_t limit) {
    edges_.clear();
    edges_.reserve(size_t{limit} + 1);
    limit_ = limit;
    heap_ordered_ = false;
  }

  // Offers an edge: kept while there is room, afterwards only when it ranks above the worst
  // kept edge, which it displaces. Copies the edge before anything changes, so a failed copy
  // leaves the list as it was.
  void Add(const Edge& edge) {
    Edge copy = edge;
    const size_t capacity = size_t{limit_} + 1;
    if (edges_.size() == capacity && !heap_ordered_) {
      std::make_heap(edges_.begin(), edges_.begin() + limit_, Comparator());
      heap_ordered_ = true;
    }
    if (edges_.size() < capacity) {
      edges_.push_back(std::move(copy));
      heap_ordered_ = false;
      if (edges_.size() == capacity) {
        std::make_heap(edges_.begin(), edges_.end(), Comparator());
        if (edges_.size() > 1) std::pop_heap(edges_.begin(), edges_.end(), Comparator());
        heap_ordered_ = true;
      }
      return;
    }
    if (!Comparator()(copy, edges_[0])) return;
    // The worst kept edge goes to the spare slot, the newcomer takes its place and sinks.
    edges_[limit_] = std::move(edges_[0]);
    edges_[0] = std::move(copy);
    SiftDown(0);
  }

  uint32_t limit() const { return limit_; }
  uint32_t visible_count() const {
    return static_cast<uint32_t>(std::min<size_t>(edges_.size(), limit_));
  }
  std::span<const Edge> visible() const { return {edges_.data(), visible_count()}; }

  // The visible edges for reordering or rescoring in place. The list then no longer counts as
  // a heap, and the next insertion into a full list arranges it anew.
  std::span<Edge> ReorderVisible() {
    heap_ordered_ = false;
    return {edges_.data(), visible_count()};
  }

 private:
  // Restores the heap over the first limit_ entries after entry i ranked too high.
  void SiftDown(size_t i) {
    const size_t n = limit_;
    const Comparator ranks_above;
    for (;;) {
      size_t worst = i;
      const size_t left = 2 * i + 1;
      const size_t right = left + 1;
      if (left < n && ranks_above(edges_[worst], edges_[left])) worst = left;
      if (right < n && ranks_above(edges_[worst], edges_[right])) worst = right;
      if (worst == i) return;
      std::swap(edges_[i], edges_[worst]);
      i = worst;
    }
  }

  std::vector<Edge> edges_;
  uint32_t limit_ = 0;
  bool heap_ordered_ = false;
};

}  // namespace i18n_input::engine::lib::lattice

#endif  // KEYLATTICE_LATTICE_VERTEX_EDGES_H_
