// The triangular bit rows behind a lattice's reachability and adjacency: row v holds one bit for
// each lower vertex, or none at all. Rows that are cut away or emptied keep their storage, so a
// lattice that is cut back and grown again does not allocate.
#ifndef KEYLATTICE_LATTICE_VERTEX_BIT_ROWS_H_
#define KEYLATTICE_LATTICE_VERTEX_BIT_ROWS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace i18n_input::engine::lib::lattice {

class VertexBitRows {
 public:
  size_t row_count() const { return row_count_; }

  // Adds empty rows until there are at least `count`.
  void GrowRows(size_t count);
  // Drops every row from `count` on.
  void CutRows(size_t count);

  // The number of bits of row v; 0 for an empty row or past the rows.
  size_t RowSize(size_t v) const { return v < row_count_ ? rows_[v].bits : 0; }
  // Grows row v (which must exist) to at least `bits` bits; the new bits are clear.
  void GrowRow(size_t v, size_t bits);
  // Makes row v empty.
  void ClearRow(size_t v);

  // Bit `bit` of row v; false past the row.
  bool Test(size_t v, size_t bit) const {
    return bit < RowSize(v) && (rows_[v].words[bit / 64] >> (bit % 64) & 1) != 0;
  }
  // Sets bit `bit` of row v, which must be inside the row.
  void Set(size_t v, size_t bit) { rows_[v].words[bit / 64] |= uint64_t{1} << (bit % 64); }
  // Sets in row `to` every bit set in row `from`; row `to` must be at least as long.
  void MergeRowInto(size_t from, size_t to);

 private:
  struct Row {
    std::vector<uint64_t> words;
    size_t bits = 0;
  };

  std::vector<Row> rows_;  // the first row_count_ are in use; the others wait, empty
  size_t row_count_ = 0;
};

}  // namespace i18n_input::engine::lib::lattice

#endif  // KEYLATTICE_LATTICE_VERTEX_BIT_ROWS_H_
