/*
 * Grows, cuts and merges rows of bits, keeping the rows from row_count_ on empty so that GrowRows
 * can bring a cut row back into use without clearing it.
 */
#include "lattice/vertex_bit_rows.h"

#include <algorithm>

namespace i18n_input::engine::lib::lattice {

void VertexBitRows::GrowRows(size_t count) {
  if (count <= row_count_) return;
  if (rows_.size() < count) rows_.resize(count);
  row_count_ = count;
}

void VertexBitRows::CutRows(size_t count) {
  for (size_t v = count; v < row_count_; ++v) ClearRow(v);
  row_count_ = std::min(row_count_, count);
}

void VertexBitRows::GrowRow(size_t v, size_t bits) {
  Row& row = rows_[v];
  if (bits <= row.bits) return;
  // Every bit past `row.bits` is clear: rows only shrink by being emptied.
  row.words.resize((bits + 63) / 64, 0);
  row.bits = bits;
}

void VertexBitRows::ClearRow(size_t v) {
  Row& row = rows_[v];
  row.words.clear();
  row.bits = 0;
}

void VertexBitRows::MergeRowInto(size_t from, size_t to) {
  if (from >= row_count_) return;
  const Row& source = rows_[from];
  Row& target = rows_[to];
  // Rounds up to whole words: 65 bits take (65 + 63) / 64 = 2, and the target must already hold
  // that many.
  const size_t words = (source.bits + 63) / 64;
  for (size_t i = 0; i < words; ++i) target.words[i] |= source.words[i];
}

}  // namespace i18n_input::engine::lib::lattice
