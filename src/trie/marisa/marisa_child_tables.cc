/*
 * Stores records, wide tables and link texts by overwriting older entries, and absorbs a failed
 * allocation by keeping the smaller cache or returning null. A record is written to the last way
 * of its set, then rotated to the front.
 */
#include "trie/marisa/marisa_child_tables.h"

#include <algorithm>
#include <new>

namespace i18n_input::engine::hmm {

MarisaChildRecord* MarisaChildTables::Add(const MarisaChildRecord& record) {
  if (++added_ > records_.size() && set_bits_ < kMaxSetBits) Grow();
  // Must follow Grow, which replaces the array and changes the hash width.
  MarisaChildRecord* set = SetOf(record.node);
  set[kWays - 1] = record;
  return last_ = Promote(set, kWays - 1);
}

MarisaChildTable* MarisaWideTables::Reuse(uint32_t node, uint8_t* index) {
  if (tables_.size() < kTables) {
    try {
      tables_.emplace_back();
    } catch (const std::bad_alloc&) {
      if (tables_.empty()) return nullptr;
    }
  }
  if (next_ >= tables_.size()) next_ = 0;
  *index = static_cast<uint8_t>(next_);
  MarisaChildTable& table = tables_[next_++];
  // Only the owner changes here; the previous node's slots and links remain until the caller
  // refills the table.
  table.node = node;
  return &table;
}

const MarisaLinkText* MarisaChildTables::KeepLink(const MarisaLinkText& text) {
  if (link_texts_.empty()) {
    try {
      link_texts_.resize(size_t{1} << kLinkSlotBits);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  MarisaLinkText& kept = link_texts_[LinkSlot(text.link)];
  kept = text;
  kept.valid = true;
  return &kept;
}

void MarisaChildTables::Grow() {
  // Reset even when the allocation fails, so the next attempt waits for another cacheful of
  // additions.
  added_ = 0;
  std::vector<MarisaChildRecord> old;
  try {
    old.resize(size_t{kWays} << (set_bits_ + 1));
  } catch (const std::bad_alloc&) {
    return;  // the cache stays as large as it is
  }
  old.swap(records_);
  last_ = records_.data();
  ++set_bits_;
  // Each set's records go back least recently used first, so that the order within the new sets
  // stays the order of use.
  for (size_t set = 0; set < old.size(); set += kWays) {
    for (uint32_t way = kWays; way-- > 0;) {
      const MarisaChildRecord& record = old[set + way];
      if (record.node == kNoMarisaNode) continue;
      // One more hash bit splits set 5 into sets 10 and 11, so no record is pushed out.
      MarisaChildRecord* target = SetOf(record.node);
      target[kWays - 1] = record;
      Promote(target, kWays - 1);
    }
  }
}

}  // namespace i18n_input::engine::hmm
