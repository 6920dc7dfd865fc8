// The one lattice container of the engine: vertices are input positions numbered from 0, and
// every edge runs from a start vertex to a strictly later end vertex under which it is stored.
// Each vertex shows a bounded number of edges (see BoundedBestList). Beside the edges the lattice
// keeps, on every insertion, which vertices reach which, which direct edges were added and the
// smallest start of the edges ending at each vertex, so that reachability is one bit test.
//
// An edge type provides public fields `start` and `end` (16-bit signed vertices) and `score`
// (float), and ordinary copy and assignment. The comparator ranks two edges (true when the first
// ranks above the second); by default edges rank by score (ScoredEdgeComparator).
//
// Vertices are below kNoVertex (32767), which stands for no vertex. A lattice cut back and grown
// again reuses the storage of the vertices it dropped.
#ifndef KEYLATTICE_LATTICE_LATTICE_H_
#define KEYLATTICE_LATTICE_LATTICE_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "lattice/bounded_best_list.h"
#include "lattice/page_reserving_allocator.h"
#include "lattice/scored_edge_comparator.h"
#include "lattice/vertex_bit_rows.h"

namespace i18n_input::engine::lib::lattice {

// Stands for no vertex, or for the default vertex where an operation says so.
inline constexpr int kNoVertex = 32767;
// The change stamp of a vertex without edges (see Lattice::GetChangeStamp).
inline constexpr uint64_t kNoStamp = 0;
// The most edges one vertex may show: every visible position fits a signed 16-bit index.
inline constexpr uint32_t kMaxEdgesPerVertex = 32767;

// A per-vertex edge limit from a setting or caller: negative counts as 0, and the limit never
// exceeds kMaxEdgesPerVertex.
inline uint32_t ClampEdgeLimit(int64_t limit) {
  return static_cast<uint32_t>(std::clamp<int64_t>(limit, 0, kMaxEdgesPerVertex));
}

// The bounded list of the edges that end at one vertex.
template <typename Edge, typename Comparator>
using VertexEdges = BoundedBestList<Edge, Comparator, PageReservingAllocator<Edge>>;

template <typename Edge, typename Comparator = hmm::ScoredEdgeComparator>
class Lattice {
 public:
  using EdgeList = VertexEdges<Edge, Comparator>;

  Lattice() = default;
  Lattice(const Lattice&) = delete;
  Lattice& operator=(const Lattice&) = delete;

  // The number of edges a vertex may show, for the vertices whose list is created from now on.
  uint32_t edge_limit() const { return edge_limit_; }
  void set_edge_limit(int64_t limit) { edge_limit_ = ClampEdgeLimit(limit); }

  // Inserts the edge under its end vertex. False, and nothing changes, when the end is not
  // after the start, the start is negative, the end is not below kNoVertex, or memory ran out.
  bool AddEdge(const Edge& edge) {
    const int start = edge.start;
    const int end = edge.end;
    if (start < 0 || end <= start || end >= kNoVertex) return false;
    // An edge between two vertices that an edge already joins changes only the list of its end,
    // which holds its storage already: the many words read along one path of tokens come here.
    if (static_cast<size_t>(end) < lists_.size() && lists_[end] && adjacent_.Test(end, start)) {
      lists_[end]->Add(edge);
      stamps_[end] = ++last_stamp_;
      return true;
    }
    try {
      // Everything that allocates comes first, so a failure changes nothing that shows.
      if (lists_.size() <= static_cast<size_t>(end)) {
        stamps_.resize(end + 1, kNoStamp);
        lists_.resize(end + 1);
      }
      if (!lists_[end]) lists_[end] = NewList();
      GrowReachability(end);
      lists_[end]->Add(edge);
      stamps_[end] = ++last_stamp_;
    } catch (const std::bad_alloc&) {
      LOG(ERROR) << "Out of memory adding a lattice edge ending at " << end;
      return false;
    }
    vertex_count_ = std::max(vertex_count_, end + 1);
    Connect(start, end);
    return true;
  }

  // The number of edges vertex v shows; 0 past the vertex count or without a list.
  uint32_t GetEdgeCount(int v) const {
    const EdgeList* list = ListAt(v);
    return list ? list->count() : 0;
  }

  // The visible edge at `index` of vertex v, or null.
  const Edge* GetEdge(int v, int64_t index) const {
    const EdgeList* list = ListAt(v);
    if (!list || index < 0 || index >= list->count()) return nullptr;
    return &list->counted()[index];
  }

  // The visible edges of vertex v, in position order; empty past the vertex count.
  std::span<const Edge> GetEdges(int v) const {
    const EdgeList* list = ListAt(v);
    return list ? list->counted() : std::span<const Edge>();
  }

  // The visible edges of vertex v for reordering or rescoring in place; the vertex's heap order
  // is given up, so the next insertion into a full list arranges it anew.
  std::span<Edge> ReorderEdges(int v) {
    const EdgeList* list = ListAt(v);
    if (!list) return std::span<Edge>();
    stamps_[v] = ++last_stamp_;
    return lists_[v]->ReorderCounted();
  }

  // A value that changes whenever what vertex v shows may have changed (an edge offered, the
  // edges reordered, the vertex dropped), so that a reader can tell that it already read these
  // edges in this order. Never repeats for one lattice; kNoStamp for a vertex without edges.
  uint64_t GetChangeStamp(int v) const { return ListAt(v) != nullptr ? stamps_[v] : kNoStamp; }

  // One more than the highest end vertex added; 0 for an empty lattice.
  int vertex_count() const { return vertex_count_; }
  // The vertex count minus one; 0 for an empty lattice.
  int16_t GetLastVertex() const {
    return static_cast<int16_t>(vertex_count_ > 0 ? vertex_count_ - 1 : 0);
  }

  // The smallest start of the edges added at vertex v; kNoVertex when none is known.
  int16_t GetSmallestStart(int v) const {
    if (v < 0 || static_cast<size_t>(v) >= smallest_start_.size()) return kNoVertex;
    return smallest_start_[v];
  }

  // Whether a path of added edges leads from `from` to `to` (true when they are equal and `to`
  // has a reachability row, and for `to` 0).
  bool IsConnected(int from, int to) const {
    if (from < 0 || to > vertex_count_ || from > to) return false;
    if (to == 0) return true;
    if (static_cast<size_t>(to) >= reach_.row_count()) return false;
    if (from == to) return true;
    return reach_.Test(to, from);
  }

  // Appends to `path` one path of visible edges from `from` to `to`, in path order. The edges of
  // each vertex are tried in position order and the first path found is taken. False, with
  // nothing appended, when there is none (or memory ran out); true at once when from equals to.
  bool FindPath(int from, int to, std::vector<const Edge*>* path) const {
    if (from == to) return true;
    if (path == nullptr || !IsConnected(from, to)) return false;
    const size_t size = path->size();
    try {
      return SearchPath(from, to, path);
    } catch (const std::bad_alloc&) {
      path->resize(size);
      LOG(ERROR) << "Out of memory finding a path to vertex " << to;
      return false;
    }
  }

  // Removes the dead ends after `start` up to `end`, the last vertex excepted: the edge list of
  // every vertex there that no longer reaches the last vertex, and the reachability of the
  // vertices that do not reach the last row. The vertex count does not change.
  void PruneRange(int start, int end);

  // Removes every vertex at or after v; nothing when v is at or past the vertex count.
  void Truncate(int v);
  void Clear() { Truncate(0); }

 private:
  const EdgeList* ListAt(int v) const {
    if (v < 0 || v >= vertex_count_ || static_cast<size_t>(v) >= lists_.size()) return nullptr;
    return lists_[v].get();
  }

  // FindPath once `to` is known to be reachable from `from`.
  bool SearchPath(int from, int to, std::vector<const Edge*>* path) const;

  std::unique_ptr<EdgeList> NewList() {
    if (spare_lists_.empty()) return std::make_unique<EdgeList>(edge_limit_);
    std::unique_ptr<EdgeList> list = std::move(spare_lists_.back());
    spare_lists_.pop_back();
    list->Reset(edge_limit_);
    return list;
  }

  // Moves the list of vertex v to the spare lists (or frees it when even that fails).
  void DropList(size_t v) {
    if (!lists_[v]) return;
    stamps_[v] = kNoStamp;
    try {
      spare_lists_.push_back(std::move(lists_[v]));
    } catch (const std::bad_alloc&) {
      lists_[v].reset();
    }
  }

  // Sizes the rows and tables that an edge ending at `end` touches.
  void GrowReachability(int end) {
    if (smallest_start_.size() <= static_cast<size_t>(end)) {
      smallest_start_.resize(end + 1, kNoVertex);
    }
    reach_.GrowRows(end + 1);
    reach_.GrowRow(end, end);
    adjacent_.GrowRows(end + 1);
    adjacent_.GrowRow(end, end);
  }

  // Records the edge (start, end) in the smallest-start table and the bit rows. Reachability is
  // propagated only here: vertices after `end` do not learn of paths through this edge.
  void Connect(int start, int end) {
    smallest_start_[end] = std::min<int16_t>(smallest_start_[end], static_cast<int16_t>(start));
    if (adjacent_.Test(end, start)) return;
    reach_.MergeRowInto(start, end);
    reach_.Set(end, start);
    adjacent_.Set(end, start);
  }

  std::vector<std::unique_ptr<EdgeList>> lists_;        // by end vertex; null without edges
  std::vector<std::unique_ptr<EdgeList>> spare_lists_;  // dropped lists, kept for reuse
  std::vector<uint64_t> stamps_;                        // by end vertex, beside lists_
  uint64_t last_stamp_ = kNoStamp;
  VertexBitRows reach_;
  VertexBitRows adjacent_;
  std::vector<int16_t> smallest_start_;
  int vertex_count_ = 0;
  uint32_t edge_limit_ = 0;
};

template <typename Edge, typename Comparator>
bool Lattice<Edge, Comparator>::SearchPath(int from, int to, std::vector<const Edge*>* path) const {
  // A depth-first search back from `to`, without recursion. Each frame is a vertex and the next
  // of its edges to try; a vertex from which no path led back is not searched again, which
  // keeps the walk linear in the edges and does not change which path is found first.
  struct Frame {
    int vertex;
    uint32_t next;
  };
  std::vector<Frame> stack{{to, 0}};
  std::vector<bool> dead(static_cast<size_t>(to) + 1, false);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const std::span<const Edge> edges = GetEdges(frame.vertex);
    bool descended = false;
    while (frame.next < edges.size()) {
      const int s = edges[frame.next++].start;
      if (s < from || dead[s] || !IsConnected(from, s)) continue;
      if (s == from) {
        // Found: the stack holds the path from `to` back to here.
        const size_t first = path->size();
        for (const Frame& f : stack) path->push_back(&GetEdges(f.vertex)[f.next - 1]);
        std::reverse(path->begin() + first, path->end());
        return true;
      }
      stack.push_back({s, 0});
      descended = true;
      break;
    }
    if (!descended) {
      dead[frame.vertex] = true;
      stack.pop_back();
    }
  }
  return false;
}

template <typename Edge, typename Comparator>
void Lattice<Edge, Comparator>::PruneRange(int start, int end) {
  const int last = GetLastVertex();
  const int list_end = static_cast<int>(std::min<int64_t>(int64_t{end} + 1, last));
  for (int v = std::max(start, -1) + 1; v < list_end; ++v) {
    if (static_cast<size_t>(v) < lists_.size() && !IsConnected(v, last)) DropList(v);
  }
  const int n = static_cast<int>(reach_.row_count()) - 1;
  const int row_end = static_cast<int>(std::min<int64_t>(int64_t{end} + 1, n));
  for (int v = std::max(start, -1) + 1; v < row_end; ++v) {
    if (!reach_.Test(n, v)) {
      reach_.ClearRow(v);
      adjacent_.ClearRow(v);
      smallest_start_[v] = kNoVertex;
    }
  }
}

template <typename Edge, typename Comparator>
void Lattice<Edge, Comparator>::Truncate(int v) {
  v = std::max(v, 0);
  if (v >= vertex_count_) return;
  const size_t keep = static_cast<size_t>(v);
  for (size_t u = keep; u < lists_.size(); ++u) DropList(u);
  lists_.resize(std::min(lists_.size(), keep));
  stamps_.resize(lists_.size());
  reach_.CutRows(keep);
  adjacent_.CutRows(keep);
  if (smallest_start_.size() > keep) smallest_start_.resize(keep);
  vertex_count_ = v;
}

}  // namespace i18n_input::engine::lib::lattice

#endif  // KEYLATTICE_LATTICE_LATTICE_H_
