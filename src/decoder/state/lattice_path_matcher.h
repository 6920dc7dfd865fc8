// Reads text backwards along the paths of a lattice that end at one vertex. The matcher walks
// the lattice depth first towards earlier vertices; an arbiter decides which edge may extend
// the current path and holds the dictionary iterator that the path's texts extend; a delegate
// receives every path for which the arbiter hands out its iterator. Every path the arbiter
// accepts is visited, deepest first and in position order, and every prefix of every path (each
// a suffix of the text ending at the vertex) is offered to the arbiter's iterator.
//
//   LatticePathMatcher<TokenLattice, Iterator*> matcher(&lattice, &delegate, &arbiter);
//   matcher.Search(vertex);
#ifndef KEYLATTICE_DECODER_STATE_LATTICE_PATH_MATCHER_H_
#define KEYLATTICE_DECODER_STATE_LATTICE_PATH_MATCHER_H_

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

// Decides which edges extend the current path. Each `Backward` takes back the last edge that
// `Forward` accepted; a search that the delegate stops leaves the rest to the next `Reset`.
template <typename Edge, typename Iterator>
class LatticeTraverseArbiter {
 public:
  virtual ~LatticeTraverseArbiter() = default;
  // Hands out the iterator when the current path's text holds something for the delegate.
  virtual bool GetIterator(Iterator* out) = 0;
  // Extends the current path by the edge; false, with nothing changed, when it may not.
  virtual bool Forward(const Edge& edge) = 0;
  // Takes the last accepted edge back.
  virtual void Backward() = 0;
  // Starts a new search with an empty path.
  virtual void Reset() = 0;
};

// `Arbiter` is the arbiter interface, or a final class of it that the search then calls directly.
template <
    typename Lattice, typename Iterator,
    typename Arbiter = LatticeTraverseArbiter<
        std::remove_cvref_t<decltype(*std::declval<const Lattice&>().GetEdge(0, 0))>, Iterator>>
class LatticePathMatcher {
 public:
  using Edge = std::remove_cvref_t<decltype(*std::declval<const Lattice&>().GetEdge(0, 0))>;

  // One edge of a path: the edge at `index` of the lattice's list of edges ending at `vertex`.
  // Element 0 ends at the search's vertex; element k + 1 ends where element k starts.
  struct PathElement {
    uint32_t vertex = 0;
    uint32_t index = 0;
  };
  using Path = std::vector<PathElement>;

  class Delegate {
   public:
    virtual ~Delegate() = default;
    virtual void OnBegin() = 0;
    virtual void OnEnd() = 0;
    // A path whose text the iterator holds something for; false stops the search.
    virtual bool OnMatch(Iterator iterator, const Path& path) = 0;
  };

  // Lattice, delegate and arbiter are borrowed.
  LatticePathMatcher(const Lattice* lattice, Delegate* delegate, Arbiter* arbiter)
      : lattice_(lattice), delegate_(delegate), arbiter_(arbiter) {}

  // Visits the paths ending at `vertex`; nothing, not even the delegate's `OnBegin`, when the
  // vertex is not in the lattice.
  void Search(int vertex) {
    if (vertex < 0 || vertex >= lattice_->vertex_count()) return;
    delegate_->OnBegin();
    path_.clear();
    arbiter_->Reset();
    if (PushFirst(vertex, 0)) {
      // Each push goes to an earlier vertex and each backtrack to a later position, so the
      // walk ends.
      while (!path_.empty()) {
        Iterator iterator{};
        if (arbiter_->GetIterator(&iterator) && !delegate_->OnMatch(iterator, path_)) break;
        if (PushFirst(TopEdge().start, 0)) continue;
        if (!Backtrack()) break;
      }
    }
    delegate_->OnEnd();
  }

 private:
  const Edge& TopEdge() const {
    const PathElement& top = path_.back();
    return *lattice_->GetEdge(top.vertex, top.index);
  }

  // Pushes the first edge at `vertex`, from position `first` on, that the arbiter accepts.
  bool PushFirst(int vertex, uint32_t first) {
    const auto edges = lattice_->GetEdges(vertex);
    for (uint32_t i = first; i < edges.size(); ++i) {
      if (arbiter_->Forward(edges[i])) {
        path_.push_back({static_cast<uint32_t>(vertex), i});
        return true;
      }
    }
    return false;
  }

  // Takes back the top edge and pushes its next accepted sibling, going further back while
  // none is left; false once the path is empty.
  bool Backtrack() {
    while (!path_.empty()) {
      const PathElement top = path_.back();
      path_.pop_back();
      arbiter_->Backward();
      if (PushFirst(top.vertex, top.index + 1)) return true;
    }
    return false;
  }

  const Lattice* lattice_;
  Delegate* delegate_;
  Arbiter* arbiter_;
  Path path_;
};

#endif  // KEYLATTICE_DECODER_STATE_LATTICE_PATH_MATCHER_H_
