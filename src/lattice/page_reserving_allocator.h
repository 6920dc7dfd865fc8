// The allocator of the lattices' vertex lists. A list reserves room for its whole limit up front,
// so that an insertion never moves the edges that others point at, yet most lists never fill:
// a state list may hold a thousand states and typically holds a few hundred. A large block is
// therefore mapped address space whose pages become memory only when an edge is first written
// there; a block within one page comes from the heap as usual, since mapping it would spare
// nothing. A list reused for another vertex keeps the pages it has written.
#ifndef KEYLATTICE_LATTICE_PAGE_RESERVING_ALLOCATOR_H_
#define KEYLATTICE_LATTICE_PAGE_RESERVING_ALLOCATOR_H_

#include <sys/mman.h>

#include <cstddef>
#include <limits>
#include <memory>
#include <new>

#include "storage/mmap.h"

namespace i18n_input::engine::lib::lattice {

// Blocks larger than a page are mapped rather than taken from the heap: from the heap every
// byte of a block is memory, mapped only the pages written are. Read once, when the library is
// loaded.
inline const size_t kMinMappedBytes = static_cast<size_t>(PageSize()) + 1;

template <typename T>
class PageReservingAllocator {
 public:
  using value_type = T;

  PageReservingAllocator() = default;
  template <typename U>
  PageReservingAllocator(const PageReservingAllocator<U>& /*other*/) noexcept {}

  // Throws std::bad_alloc when the block can be had neither way.
  T* allocate(size_t n) {
    if (n > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_alloc();
    const size_t bytes = n * sizeof(T);
    if (bytes < kMinMappedBytes) return std::allocator<T>().allocate(n);
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    return static_cast<T*>(block);
  }

  void deallocate(T* block, size_t n) noexcept {
    const size_t bytes = n * sizeof(T);
    if (bytes < kMinMappedBytes) {
      std::allocator<T>().deallocate(block, n);
    } else {
      munmap(block, bytes);
    }
  }

  template <typename U>
  bool operator==(const PageReservingAllocator<U>& /*other*/) const noexcept {
    return true;
  }
};

}  // namespace i18n_input::engine::lib::lattice

#endif  // KEYLATTICE_LATTICE_PAGE_RESERVING_ALLOCATOR_H_
