// The store of the lower-level paths behind the edges of a lattice. A path is a run of 16-bit
// positions kept in the row of the edge's end vertex, ordered from the end: entry 0 is the
// position of the path's last edge among the visible edges ending at the end vertex, and entry
// k + 1 the position of the edge that ends where the edge of entry k starts. An edge names its
// path by the offset of its first entry in the row (24 bits) and its length (8 bits).
//
// Rows keep their capacity when cut back, so that decoding keystroke by keystroke reuses them.
#ifndef KEYLATTICE_DECODER_TOKEN_EDGE_PATH_STORE_H_
#define KEYLATTICE_DECODER_TOKEN_EDGE_PATH_STORE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace i18n_input::engine::hmm {

class EdgePathStore {
 public:
  // The longest path and the highest offset an edge can name.
  static constexpr size_t kMaxPathLength = 255;
  static constexpr uint32_t kMaxPathOffset = (1u << 24) - 1;

  // Appends the path to the row of `vertex` and returns its offset. Nothing is stored, and the
  // result is empty, for a negative vertex or one past the last possible vertex, a path longer
  // than kMaxPathLength, an offset past kMaxPathOffset, or when memory runs out.
  std::optional<uint32_t> Append(int vertex, std::span<const int16_t> positions);

  // The path at `offset` of `length` entries in the row of `vertex`; empty when it lies
  // outside the row.
  std::span<const int16_t> GetPath(int vertex, uint32_t offset, uint32_t length) const;

  // The entries of the row of `vertex`; empty beyond the rows.
  std::span<const int16_t> row(int vertex) const;
  size_t row_count() const { return row_count_; }

  // Keeps the rows before `vertex`.
  void Truncate(int vertex);

 private:
  // The first row_count_ rows are in use; those after keep their capacity for reuse.
  std::vector<std::vector<int16_t>> rows_;
  size_t row_count_ = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DECODER_TOKEN_EDGE_PATH_STORE_H_
