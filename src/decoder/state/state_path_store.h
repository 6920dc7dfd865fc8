// The token paths of the states in the state lattice: one row per end vertex, each row a run of
// signed 16-bit token-edge positions per state. A state ending at e names its run in row e by an
// offset and a length; the run lists the state's token edges from its end backwards: element 0 is
// the position of the word's last token edge among the token edges ending at e, element k + 1 the
// position of the next edge back among those ending where edge k starts.
//
// Runs are only appended. Cutting the store back empties the rows from a vertex on but keeps
// their memory, so the next keystroke decodes without allocating.
#ifndef KEYLATTICE_DECODER_STATE_STATE_PATH_STORE_H_
#define KEYLATTICE_DECODER_STATE_STATE_PATH_STORE_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace i18n_input::engine::hmm {

class StatePathStore {
 public:
  // Appends `run` to the row of vertex `end`, growing the store to end + 1 rows, and writes the
  // row's former length to `offset`. False, with nothing appended, when the run is empty or
  // longer than a state can name (255), when its offset would not fit in 24 bits, when `end` is
  // not a lattice vertex, or when memory runs out.
  bool Append(int end, std::span<const int16_t> run, uint32_t* offset);

  // The run of `length` positions at `offset` in row `end`; empty when it lies outside the row.
  std::span<const int16_t> GetRun(int end, uint32_t offset, uint32_t length) const;

  // The whole row of vertex v; empty past the rows.
  std::span<const int16_t> GetRow(int v) const;

  // Sets the number of rows: rows from `rows` on are emptied, new rows start empty.
  void Resize(size_t rows);

  size_t row_count() const { return row_count_; }

 private:
  // rows_[0, row_count_) are in use; the others are emptied rows kept for their memory.
  std::vector<std::vector<int16_t>> rows_;
  size_t row_count_ = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DECODER_STATE_STATE_PATH_STORE_H_
