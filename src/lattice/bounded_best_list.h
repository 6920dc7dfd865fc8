// A list that keeps the best `limit` items offered to it: the edges ending at one lattice vertex,
// the path ends of one Viterbi node table. It counts at most `limit` items. Until it first holds
// limit + 1 items the counted ones are in insertion order; from then on they are the best
// `limit` items ever offered, kept as a heap whose first entry is the worst of them, and the
// entry at position `limit` is a spare slot holding the item last evicted or refused. Storage
// for limit + 1 items is reserved up front, so an insertion never moves the list's storage; the
// allocator decides how much of that reservation is memory before it is written.
#ifndef KEYLATTICE_LATTICE_BOUNDED_BEST_LIST_H_
#define KEYLATTICE_LATTICE_BOUNDED_BEST_LIST_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace i18n_input::engine::lib::lattice {

// `Comparator`(a, b) is true when a ranks above b; an item that merely ties with the worst
// counted item does not displace it.
template <typename T, typename Comparator, typename Allocator = std::allocator<T>>
class BoundedBestList {
 public:
  explicit BoundedBestList(uint32_t limit = 0) { Reset(limit); }

  // Empties the list for a new limit, keeping its storage when that is large enough.
  void Reset(uint32_t limit) {
    items_.clear();
    items_.reserve(size_t{limit} + 1);
    limit_ = limit;
    heap_ordered_ = false;
  }
  // Empties the list, keeping its limit and storage.
  void Clear() {
    items_.clear();
    heap_ordered_ = false;
  }

  // Offers an item: kept while there is room, afterwards only when it ranks above the worst
  // counted item, which it displaces. An item refused by a full list costs one comparison; a
  // kept one is copied before anything changes, so a failed copy leaves the list as it was.
  void Add(const T& item) {
    // The common cases stay inline in the caller: a list with room for more than this item,
    // and a full list, which refuses most items.
    if (items_.size() < limit_) {
      items_.push_back(item);
      heap_ordered_ = false;
      return;
    }
    if (heap_ordered_ && items_.size() > limit_) {
      if (Comparator()(item, items_[0])) Displace(item);
      return;
    }
    AddSlowly(item);
  }

  // Removes the worst counted items while more than `keep` are counted and `drop`(worst item)
  // holds. The spare slot is discarded first.
  template <typename Predicate>
  void RemoveWorstWhile(uint32_t keep, Predicate drop) {
    if (items_.size() > limit_) items_.resize(limit_);
    std::make_heap(items_.begin(), items_.end(), Comparator());
    while (items_.size() > keep && drop(items_.front())) {
      std::pop_heap(items_.begin(), items_.end(), Comparator());
      items_.pop_back();
    }
    heap_ordered_ = false;
  }

  // The worst counted item of a full list arranged as a heap: an item that does not rank above
  // it, `Add` refuses without changing anything. Null while the list is not both.
  const T* worst_of_full_heap() const {
    return heap_ordered_ && items_.size() > limit_ ? &items_[0] : nullptr;
  }

  uint32_t limit() const { return limit_; }
  uint32_t count() const { return static_cast<uint32_t>(std::min<size_t>(items_.size(), limit_)); }
  std::span<const T> counted() const { return {items_.data(), count()}; }

  // The counted items for reordering or rescoring in place. The list then no longer counts as
  // a heap, and the next insertion into a full list arranges it anew.
  std::span<T> ReorderCounted() {
    heap_ordered_ = false;
    return {items_.data(), count()};
  }

 private:
  // Add, for the item that fills the list, and for a full list no longer in heap order.
  [[gnu::noinline]] void AddSlowly(const T& item) {
    const size_t capacity = size_t{limit_} + 1;
    if (items_.size() < capacity) {
      items_.push_back(item);
      heap_ordered_ = false;
      if (items_.size() == capacity) {
        std::make_heap(items_.begin(), items_.end(), Comparator());
        if (items_.size() > 1) std::pop_heap(items_.begin(), items_.end(), Comparator());
        heap_ordered_ = true;
      }
      return;
    }
    if (!heap_ordered_) {
      std::make_heap(items_.begin(), items_.begin() + limit_, Comparator());
      heap_ordered_ = true;
    }
    if (Comparator()(item, items_[0])) Displace(item);
  }

  // The item ranks above the worst counted item of the full heap-ordered list.
  [[gnu::noinline]] void Displace(const T& item) {
    T copy = item;  // `item` may be one of the items moved below
    // The worst counted item goes to the spare slot, the newcomer takes its place and sinks.
    items_[limit_] = std::move(items_[0]);
    SinkFromTop(std::move(copy), limit_);
  }

  // Puts `item` at the top of the heap over the first n entries, whose top is free, and lets it
  // sink below every child that ranks below it (the worse child first). Each step moves one
  // child up into the free place, so the item itself is written once, where it comes to rest.
  void SinkFromTop(T item, size_t n) {
    const Comparator ranks_above;
    size_t hole = 0;
    for (;;) {
      const T* worst = &item;
      size_t worst_index = hole;
      const size_t left = 2 * hole + 1;
      const size_t right = left + 1;
      if (left < n && ranks_above(*worst, items_[left])) {
        worst = &items_[left];
        worst_index = left;
      }
      if (right < n && ranks_above(*worst, items_[right])) worst_index = right;
      if (worst_index == hole) break;
      items_[hole] = std::move(items_[worst_index]);
      hole = worst_index;
    }
    items_[hole] = std::move(item);
  }

  std::vector<T, Allocator> items_;
  uint32_t limit_ = 0;
  bool heap_ordered_ = false;
};

}  // namespace i18n_input::engine::lib::lattice

#endif  // KEYLATTICE_LATTICE_BOUNDED_BEST_LIST_H_
