/*
 * Pairs start bits with a max tree to find the lowest run that is long enough or the nearest run
 * below a slot. An edit changes one bit, rereads that block's lengths through the table and
 * carries a changed maximum towards the root; a query narrows to one block and finishes in its
 * bits. Room must be made for a start before it is inserted.
 */
#include "storage/p_table_free_runs.h"

#include <algorithm>
#include <bit>

namespace i18n_input::engine {

void PTable::FreeRunIndex::Cover(uint32_t slots) {
  const uint32_t blocks = (slots >> kBlockBits) + 1;
  if (blocks <= leaves_) return;
  uint32_t leaves = std::max<uint32_t>(leaves_, 1);
  while (leaves < blocks) leaves *= 2;
  // Both new arrays are complete before any member changes, so a failed allocation leaves the
  // index as it was.
  std::vector<uint32_t> longest(uint64_t{2} * leaves, 0);
  std::vector<uint64_t> starts = starts_;
  starts.resize(leaves, 0);
  // Leaves sit at a new offset in the larger tree, so only they are copied and the inner maxima
  // are rebuilt.
  std::copy_n(longest_.begin() + leaves_, leaves_, longest.begin() + leaves);
  for (uint32_t node = leaves - 1; node >= 1; --node) {
    longest[node] = std::max(longest[2 * node], longest[2 * node + 1]);
  }
  starts_ = std::move(starts);
  longest_ = std::move(longest);
  leaves_ = leaves;
}

void PTable::FreeRunIndex::Insert(uint32_t start) {
  starts_[start >> kBlockBits] |= uint64_t{1} << (start & (kBlockSlots - 1));
  Refresh(start >> kBlockBits);
}

void PTable::FreeRunIndex::Erase(uint32_t start) {
  starts_[start >> kBlockBits] &= ~(uint64_t{1} << (start & (kBlockSlots - 1)));
  Refresh(start >> kBlockBits);
}

void PTable::FreeRunIndex::Refresh(uint32_t block) {
  uint32_t longest = 0;
  for (uint64_t bits = starts_[block]; bits != 0; bits &= bits - 1) {
    const uint32_t start = (block << kBlockBits) + static_cast<uint32_t>(std::countr_zero(bits));
    longest = std::max(longest, table_->RunLength(start));
  }
  uint32_t node = leaves_ + block;
  if (longest_[node] == longest) return;
  longest_[node] = longest;
  // Above the first node that keeps its value, nothing changes.
  for (node /= 2; node >= 1; node /= 2) {
    const uint32_t value = std::max(longest_[2 * node], longest_[2 * node + 1]);
    if (longest_[node] == value) return;
    longest_[node] = value;
  }
}

// Going left whenever the left half reaches `n` gives the lowest block: with block maxima 3, 8, 6,
// 0 and n = 5, nodes 1, 2, 5 lead to block 1.
uint32_t PTable::FreeRunIndex::FirstFit(uint32_t n) const {
  if (leaves_ == 0 || longest_[1] < n) return 0;
  uint32_t node = 1;
  while (node < leaves_) node = longest_[2 * node] >= n ? 2 * node : 2 * node + 1;
  const uint32_t block = node - leaves_;
  for (uint64_t bits = starts_[block]; bits != 0; bits &= bits - 1) {
    const uint32_t start = (block << kBlockBits) + static_cast<uint32_t>(std::countr_zero(bits));
    if (table_->RunLength(start) >= n) return start;
  }
  return 0;
}

uint32_t PTable::FreeRunIndex::StartBefore(uint32_t slot) const {
  uint32_t block = std::min(slot >> kBlockBits, leaves_);
  if (block < leaves_) {
    // Keeps only starts strictly below `slot`: for slot 70 and a run at 66, bit 2 of block 1
    // remains and gives 64 + 63 - 61 = 66.
    const uint64_t below = starts_[block] & ((uint64_t{1} << (slot & (kBlockSlots - 1))) - 1);
    if (below != 0)
      return (block << kBlockBits) + 63 - static_cast<uint32_t>(std::countl_zero(below));
  }
  block = BlockBefore(block);
  if (block == kNone) return 0;
  return (block << kBlockBits) + 63 - static_cast<uint32_t>(std::countl_zero(starts_[block]));
}

uint32_t PTable::FreeRunIndex::BlockBefore(uint32_t block) const {
  if (leaves_ == 0) return kNone;
  uint32_t node = 0;
  // A block past the leaves means the search covers the whole tree.
  if (block >= leaves_) {
    if (longest_[1] == 0) return kNone;
    node = 1;
  } else {
    // Up to the first left sibling that holds a run.
    node = leaves_ + block;
    while (node > 1 && ((node & 1) == 0 || longest_[node - 1] == 0)) node /= 2;
    if (node <= 1) return kNone;
    --node;
  }
  // Down to its last block that holds a run.
  while (node < leaves_) node = longest_[2 * node + 1] > 0 ? 2 * node + 1 : 2 * node;
  return node - leaves_;
}

}  // namespace i18n_input::engine
