// The free runs of a slot table ordered by start, so that first fit and the neighbours of a run
// take logarithmic time instead of a walk of the free list. One bit per slot marks where a free
// run starts; a max tree over blocks of 64 slots holds the length of the longest run starting in
// each block. The slot words remain the one record of the runs: the index reads lengths from
// them, and the table tells it of every run it links in, changes or unlinks, after writing the
// run's words. The head run is not indexed.
#ifndef KEYLATTICE_STORAGE_P_TABLE_FREE_RUNS_H_
#define KEYLATTICE_STORAGE_P_TABLE_FREE_RUNS_H_

#include <cstdint>
#include <vector>

#include "storage/p_table.h"

namespace i18n_input::engine {

class PTable::FreeRunIndex {
 public:
  explicit FreeRunIndex(const PTable* table) : table_(table) {}

  // Makes room for runs starting below `slots`; keeps what is indexed. Throws std::bad_alloc.
  void Cover(uint32_t slots);
  // A run now starts at `start`, or the run there has a new length.
  void Insert(uint32_t start);
  // No run starts at `start` any more.
  void Erase(uint32_t start);

  // The start of the first run of at least `n` slots, or 0 when none is that long.
  uint32_t FirstFit(uint32_t n) const;
  // The start of the last run that starts below `slot`, or 0 (the head) when none does.
  uint32_t StartBefore(uint32_t slot) const;

 private:
  static constexpr uint32_t kBlockBits = 6;
  static constexpr uint32_t kBlockSlots = uint32_t{1} << kBlockBits;

  // Reads the block's longest run from the slot words and updates the tree above it.
  void Refresh(uint32_t block);
  // The last block below `block` where a run starts, or `kNone`.
  uint32_t BlockBefore(uint32_t block) const;

  static constexpr uint32_t kNone = UINT32_MAX;

  const PTable* table_;
  // Bit i of word b: a free run starts at slot 64 b + i.
  std::vector<uint64_t> starts_;
  // The max tree: node 1 is the root, node i has children 2i and 2i + 1, and block b is node
  // `leaves_` + b.
  std::vector<uint32_t> longest_;
  uint32_t leaves_ = 0;
};

}  // namespace i18n_input::engine

#endif  // KEYLATTICE_STORAGE_P_TABLE_FREE_RUNS_H_
