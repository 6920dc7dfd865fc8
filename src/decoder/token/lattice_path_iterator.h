// Walks the lower-level path behind an edge of an upper lattice: the input edges behind a token
// edge, or the token edges behind a decoding state. The path is a run of positions from the path
// store (edge_path_store.h), read from the edge's end vertex backwards; the walk stops at the end
// of the run or at the first position that names no visible edge.
//
//   for (LatticePathIterator<InputEdge> it = decoder.GetPathIterator(token_edge); !it.Done();
//        it.Next()) {
//     const InputEdge& input = it.edge();  // the last input edge first
//   }
#ifndef KEYLATTICE_DECODER_TOKEN_LATTICE_PATH_ITERATOR_H_
#define KEYLATTICE_DECODER_TOKEN_LATTICE_PATH_ITERATOR_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include "lattice/lattice.h"

namespace i18n_input::engine::hmm {

template <typename Edge>
class LatticePathIterator {
 public:
  using Lattice = lib::lattice::Lattice<Edge>;

  // An empty path.
  LatticePathIterator() = default;
  LatticePathIterator(int end_vertex, std::span<const int16_t> entries, const Lattice* lattice)
      : entries_(entries), lattice_(lattice) {
    Find(end_vertex);
  }

  bool Done() const { return edge_ == nullptr; }
  // The current edge; only while not `Done`.
  const Edge& edge() const { return *edge_; }
  void Next() {
    if (edge_ == nullptr) return;
    ++index_;
    Find(edge_->start);
  }

 private:
  void Find(int vertex) {
    edge_ = lattice_ != nullptr && index_ < entries_.size()
                ? lattice_->GetEdge(vertex, entries_[index_])
                : nullptr;
  }

  std::span<const int16_t> entries_;
  const Lattice* lattice_ = nullptr;
  size_t index_ = 0;
  const Edge* edge_ = nullptr;
};

// Gives the path iterator of an edge of an upper lattice over the lattice below it: the token
// decoders over the input lattice, the state decoder over the token lattice.
template <typename Edge, typename LowerEdge>
class LatticePathIteratorFactory {
 public:
  virtual ~LatticePathIteratorFactory() = default;
  virtual LatticePathIterator<LowerEdge> GetPathIterator(const Edge& edge) const = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DECODER_TOKEN_LATTICE_PATH_ITERATOR_H_
