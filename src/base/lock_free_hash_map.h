// A hash map whose readers take no lock and whose writers take one mutex. Nothing it allocated is
// freed while it exists: an erased node is only unlinked and a replaced bucket array is retired,
// so a reader racing with a writer always walks valid memory and sees either the old or the new
// state; a node erased during its walk may still be seen once.
//
// Growth doubles the bucket array at 70 per cent load. A node that an older array links is linked
// into the new one directly when it can end its new chain, and otherwise through an indirection
// node that stands for it, so the older array's chains stay as they were.
#ifndef KEYLATTICE_BASE_LOCK_FREE_HASH_MAP_H_
#define KEYLATTICE_BASE_LOCK_FREE_HASH_MAP_H_

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "base/mutex.h"

namespace i18n_input::engine {

// `Hash` maps a key, or anything `Find` is given, to a 64-bit value; `Equal` compares them.
template <typename Key, typename Value, typename Hash, typename Equal = std::equal_to<>>
class LockFreeHashMap {
 public:
  using value_type = std::pair<const Key, Value>;

  // The start of every node; `primary` tells whether it is a `PrimaryNode` or an
  // `IndirectionNode`.
  struct Node {
    explicit Node(bool is_primary) : primary(is_primary) {}
    value_type& entry();

    std::atomic<Node*> next{nullptr};
    const bool primary;
    // The number of arrays that link this node. Written by writers only.
    int32_t links = 0;
  };

  struct Array {
    explicit Array(int32_t size) : max_size(size), mask(size - 1), heads(size) {}
    const int32_t max_size;
    const int32_t mask;
    std::vector<std::atomic<Node*>> heads;
  };

  // A position in one bucket array. The end position has bucket == max_size and no node.
  struct Iterator {
    const Array* array;
    int32_t bucket;
    Node* node;

    value_type& operator*() const { return node->entry(); }
    value_type* operator->() const { return &node->entry(); }
    bool operator==(const Iterator& other) const { return node == other.node; }
  };

  // `max_size` is the initial number of buckets: a power of two, at least 1.
  explicit LockFreeHashMap(int32_t max_size) {
    CHECK_GE(max_size, 1);
    CHECK_EQ((max_size - 1) & max_size, 0);
    const auto buckets = std::bit_ceil(static_cast<uint32_t>(std::max(max_size, 1)));
    array_.store(&arrays_.emplace_back(static_cast<int32_t>(buckets)));
  }
  LockFreeHashMap(const LockFreeHashMap&) = delete;
  LockFreeHashMap& operator=(const LockFreeHashMap&) = delete;

  const Array* GetArray() const { return array_.load(); }
  Iterator end() const { return EndOf(GetArray()); }
  // The number of entries; for writers and for a quiet map.
  int32_t size() const { return size_; }

  // Lock-free and allocation-free. The result stays usable while the map exists, also after the
  // entry has been erased or the array replaced.
  template <typename K>
  Iterator Find(const K& key) const {
    const Array* array = GetArray();
    const int32_t bucket = BucketOf(*array, key);
    for (Node* node = array->heads[bucket].load(); node != nullptr;
         node = node->next.load(std::memory_order_acquire)) {
      if (Equal()(node->entry().first, key)) return Iterator{array, bucket, node};
    }
    return EndOf(array);
  }

  // Adds the entry unless its key is present; `second` tells which. Either way the iterator
  // points at the key's entry. On std::bad_alloc nothing has changed.
  std::pair<Iterator, bool> Insert(Key key, Value value) {
    MutexLock lock(&lock_);
    if (Iterator found = Find(key); found.node != nullptr) return {found, false};
    if (static_cast<float>(size_) >= static_cast<float>(GetArray()->max_size) * kGrowthLoad) {
      Grow();
    }
    PrimaryNode& node = primaries_.emplace_back(std::move(key), std::move(value));
    Link(&node, *GetArray());  // allocates nothing for a new node
    ++size_;
    return {Find(node.entry.first), true};
  }

  // Unlinks the entry of `key` from the current array.
  template <typename K>
  void Erase(const K& key) {
    MutexLock lock(&lock_);
    const Iterator iter = Find(key);
    if (iter.node == nullptr) return;
    std::atomic<Node*>* link = &MutableHeads(*iter.array)[iter.bucket];
    while (link->load() != iter.node) link = &link->load()->next;
    link->store(iter.node->next.load(std::memory_order_relaxed), std::memory_order_release);
    --size_;
  }

 private:
  // The share of buckets in use at which an insertion first doubles the array.
  static constexpr float kGrowthLoad = 0.7f;

  struct PrimaryNode : Node {
    PrimaryNode(Key key, Value value) : Node(true), entry(std::move(key), std::move(value)) {}
    value_type entry;
  };

  struct IndirectionNode : Node {
    explicit IndirectionNode(PrimaryNode* primary_node) : Node(false), target(primary_node) {}
    PrimaryNode* const target;
  };

  static Iterator EndOf(const Array* array) { return Iterator{array, array->max_size, nullptr}; }

  template <typename K>
  static int32_t BucketOf(const Array& array, const K& key) {
    return static_cast<int32_t>(Hash()(key) & static_cast<uint64_t>(array.mask));
  }

  // Arrays are handed to readers as const; only writers, under the lock, change their heads.
  static std::vector<std::atomic<Node*>>& MutableHeads(const Array& array) {
    return const_cast<Array&>(array).heads;
  }

  // Makes `node` reachable in `array` by one store of its bucket head, after which the node is
  // complete. A node that another array links keeps its next pointer, which that array's chain
  // still uses.
  void Link(PrimaryNode* node, const Array& array) {
    std::atomic<Node*>& head = MutableHeads(array)[BucketOf(array, node->entry.first)];
    Node* first = head.load();
    if (node->links == 0) {
      node->next.store(first, std::memory_order_relaxed);
      node->links = 1;
      head.store(node);
    } else if (node->next.load(std::memory_order_relaxed) == nullptr && first == nullptr) {
      ++node->links;
      head.store(node);
    } else {
      IndirectionNode& indirection = indirections_.emplace_back(node);
      indirection.links = 1;
      indirection.next.store(first, std::memory_order_relaxed);
      ++node->links;
      head.store(&indirection);
    }
  }

  // Links every entry into an array twice the size and publishes it; the old array is kept for
  // the readers that may still walk it. A failed allocation leaves the old array current.
  void Grow() {
    const Array& old_array = *GetArray();
    const Array& array = arrays_.emplace_back(old_array.max_size * 2);
    try {
      for (int32_t bucket = 0; bucket < old_array.max_size; ++bucket) {
        for (Node* node = old_array.heads[bucket].load(); node != nullptr;
             node = node->next.load(std::memory_order_relaxed)) {
          Link(Primary(node), array);
        }
      }
    } catch (...) {
      arrays_.pop_back();
      throw;
    }
    array_.store(&array);
  }

  static PrimaryNode* Primary(Node* node) {
    return node->primary ? static_cast<PrimaryNode*>(node)
                         : static_cast<IndirectionNode*>(node)->target;
  }

  Mutex lock_;
  int32_t size_ = 0;
  std::atomic<const Array*> array_{nullptr};
  // Every array and node ever made, freed only with the map; deques keep their addresses.
  std::deque<Array> arrays_;
  std::deque<PrimaryNode> primaries_;
  std::deque<IndirectionNode> indirections_;
};

template <typename Key, typename Value, typename Hash, typename Equal>
typename LockFreeHashMap<Key, Value, Hash, Equal>::value_type&
LockFreeHashMap<Key, Value, Hash, Equal>::Node::entry() {
  return Primary(this)->entry;
}

}  // namespace i18n_input::engine

#endif  // KEYLATTICE_BASE_LOCK_FREE_HASH_MAP_H_
