#include "storage/memory_chunk.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "storage/mmap.h"

namespace i18n_input::engine {
namespace {

// Whether [offset, offset + length) lies within `size` bytes, without forming the sum.
bool RangeFits(uint64_t offset, uint64_t length, uint64_t size) {
  return length <= size && offset <= size - length;
}

// The capacity that a buffer of `n` bytes gets, or 0 when the power of two would not fit.
uint64_t CapacityFor(uint64_t n, bool round_up) {
  if (!round_up) return n;
  if (n > (uint64_t{1} << 63)) return 0;
  return std::bit_ceil(n);
}

// A malloc buffer of `capacity` bytes, above 0, that starts with the first min(size, n) bytes of
// `source` (none when it is null); null when memory runs out.
char* NewBuffer(uint64_t capacity, const char* source, uint64_t size, uint64_t n) {
  char* buffer = static_cast<char*>(std::malloc(capacity));
  if (buffer != nullptr && source != nullptr && std::min(size, n) != 0) {
    std::memcpy(buffer, source, std::min(size, n));
  }
  return buffer;
}

bool IsWritableMode(uint32_t mode) { return mode == kMMapReadWrite || mode == kMMapPrivate; }

}  // namespace

// The shared node. Exactly one backing at a time: a view (parent set), a mapping (storage set),
// or an own buffer from malloc (neither; data null when empty).
class MemoryChunk::Rep {
 public:
  // A node over an own buffer of `n` bytes (capacity by `round_up`) holding the first bytes of
  // `source`; null when memory runs out.
  static Rep* NewOwnBuffer(const char* source, uint64_t source_size, uint64_t n, bool round_up) {
    const uint64_t capacity = CapacityFor(n, round_up);
    if (n != 0 && capacity == 0) return nullptr;
    char* buffer = nullptr;
    if (capacity != 0) {
      buffer = NewBuffer(capacity, source, source_size, n);
      if (buffer == nullptr) return nullptr;
    }
    Rep* rep = new (std::nothrow) Rep;
    if (rep == nullptr) {
      std::free(buffer);
      return nullptr;
    }
    rep->data_ = buffer;
    rep->size_ = n;
    rep->capacity_ = capacity;
    return rep;
  }

  // A node that owns `mapping`, which must have data and a size; null when memory runs out.
  static Rep* NewMapped(std::unique_ptr<MMap> mapping) {
    Rep* rep = new (std::nothrow) Rep;
    if (rep == nullptr) return nullptr;
    // A mapping of mode 0 is never written: `mutable_data` copies it first.
    rep->data_ = const_cast<char*>(mapping->data());
    rep->size_ = mapping->size();
    rep->storage_ = std::move(mapping);
    return rep;
  }

  void AddRef() { refcount_.fetch_add(1, std::memory_order_relaxed); }

  // Drops one reference; the holder of the last one frees the node and so releases its parent.
  // Iterative, so that a long chain of views cannot exhaust the stack.
  void Release() {
    Rep* node = this;
    while (node != nullptr && node->refcount_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      Rep* parent = node->DropBacking();
      delete node;
      node = parent;
    }
  }

  // Whether the caller's reference is the only one. The acquire pairs with the release of every
  // reference dropped before, so their reads are done before this holder writes.
  bool unique() const { return refcount_.load(std::memory_order_acquire) == 1; }

  char* data() const { return data_; }
  uint64_t size() const { return size_; }
  uint64_t capacity() const { return capacity_; }
  bool is_view() const { return parent_ != nullptr; }
  bool is_mapping() const { return storage_ != nullptr; }

  // A new view of [offset, offset + length), holding a reference on this node; null for an
  // empty or out-of-range request or when memory runs out.
  Rep* MakeView(uint64_t offset, uint64_t length) {
    if (length == 0 || !RangeFits(offset, length, size_)) return nullptr;
    Rep* view = new (std::nothrow) Rep;
    if (view == nullptr) return nullptr;
    AddRef();
    view->parent_ = this;
    view->data_ = data_ + offset;
    view->size_ = length;
    return view;
  }

  // Turns this unshared node into a view of `parent`'s range, which the caller has checked.
  void RebindView(Rep* parent, uint64_t offset, uint64_t length) {
    if (parent_ != parent) {
      parent->AddRef();
      ReleaseContents();
      parent_ = parent;
    }
    data_ = parent->data_ + offset;
    size_ = length;
  }

  // A copy of the bytes in an own buffer of `n` bytes; see `NewOwnBuffer`.
  Rep* Clone(uint64_t n, bool round_up) const { return NewOwnBuffer(data_, size_, n, round_up); }

  // Moves the first min(size, n) bytes into an own buffer of exactly `n` bytes, dropping the
  // parent or the mapping. False, with nothing changed, when memory runs out.
  bool CopyToOwnBuffer(uint64_t n) {
    char* buffer = nullptr;
    if (n != 0) {
      buffer = NewBuffer(n, data_, size_, n);
      if (buffer == nullptr) return false;
    }
    ReleaseContents();
    data_ = buffer;
    size_ = n;
    capacity_ = n;
    return true;
  }

  // A pointer that may be written without anyone else seeing it; the caller holds the only
  // reference. Null when the copy that this needs cannot be made.
  char* MutableData() {
    const bool in_place = !is_view() && (!is_mapping() || IsWritableMode(storage_->mode()));
    if (!in_place && !CopyToOwnBuffer(size_)) return nullptr;
    return data_;
  }

  // Gives this unshared node `n` bytes, keeping the first min(size, n).
  bool Resize(uint64_t n, bool round_up) {
    if (n == size_) return true;
    if (n == 0) {
      ReleaseContents();
      return true;
    }
    if (is_view() || is_mapping()) return CopyToOwnBuffer(n);
    const uint64_t capacity = CapacityFor(n, round_up);
    if (capacity == 0) return false;
    if (capacity != capacity_) {
      void* buffer = std::realloc(data_, capacity);
      if (buffer == nullptr) return false;
      data_ = static_cast<char*>(buffer);
      capacity_ = capacity;
    }
    size_ = n;
    return true;
  }

  // Releases the backing (the parent reference, the mapping or the own buffer); the node stays,
  // empty.
  void ReleaseContents() {
    if (Rep* parent = DropBacking()) parent->Release();
  }

 private:
  Rep() = default;
  ~Rep() = default;

  // Frees the mapping or the own buffer and empties the node; a view's parent reference is
  // handed to the caller to drop.
  Rep* DropBacking() {
    Rep* parent = std::exchange(parent_, nullptr);
    if (parent == nullptr) {
      if (storage_ != nullptr) {
        storage_.reset();
      } else {
        std::free(data_);
      }
    }
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
    return parent;
  }

  Rep* parent_ = nullptr;
  char* data_ = nullptr;
  uint64_t size_ = 0;
  uint64_t capacity_ = 0;
  std::atomic<int32_t> refcount_{1};
  std::unique_ptr<MMap> storage_;
};

MemoryChunk::MemoryChunk(std::unique_ptr<MMap> mapping) {
  if (mapping == nullptr || mapping->data() == nullptr || mapping->size() == 0) return;
  rep_ = Rep::NewMapped(std::move(mapping));
}

MemoryChunk::MemoryChunk(const MemoryChunk& other) : rep_(other.rep_) {
  if (rep_ != nullptr) rep_->AddRef();
}

MemoryChunk& MemoryChunk::operator=(const MemoryChunk& other) {
  if (rep_ == other.rep_) return *this;
  if (other.rep_ != nullptr) other.rep_->AddRef();
  Reset();
  rep_ = other.rep_;
  return *this;
}

MemoryChunk& MemoryChunk::operator=(MemoryChunk&& other) noexcept {
  if (this != &other) {
    Reset();
    rep_ = std::exchange(other.rep_, nullptr);
  }
  return *this;
}

MemoryChunk::~MemoryChunk() { Reset(); }

const char* MemoryChunk::data() const { return rep_ == nullptr ? nullptr : rep_->data(); }

uint64_t MemoryChunk::size() const { return rep_ == nullptr ? 0 : rep_->size(); }

uint64_t MemoryChunk::capacity() const { return rep_ == nullptr ? 0 : rep_->capacity(); }

MemoryChunk MemoryChunk::SubChunk(uint64_t offset, uint64_t length) const {
  if (rep_ == nullptr) return MemoryChunk();
  return Adopt(rep_->MakeView(offset, length));
}

bool MemoryChunk::GetSubChunk(uint64_t offset, uint64_t length, MemoryChunk* out) const {
  if (out == nullptr || rep_ == nullptr || length == 0 || !RangeFits(offset, length, size())) {
    return false;
  }
  Rep* target = out->rep_;
  // Re-pointing the node that is being cut from would make it its own parent.
  if (target != nullptr && target != rep_ && target->unique()) {
    target->RebindView(rep_, offset, length);
    return true;
  }
  Rep* view = rep_->MakeView(offset, length);
  if (view == nullptr) return false;
  out->Reset();
  out->rep_ = view;
  return true;
}

char* MemoryChunk::mutable_data() {
  if (rep_ == nullptr) return nullptr;
  if (!rep_->unique()) {
    Rep* clone = rep_->Clone(rep_->size(), /*round_up=*/false);
    if (clone == nullptr) return nullptr;
    Reset();
    rep_ = clone;
  }
  return rep_->MutableData();
}

void MemoryChunk::Reset() {
  if (Rep* rep = std::exchange(rep_, nullptr)) rep->Release();
}

void MemoryChunk::Zero() {
  if (char* bytes = mutable_data()) std::memset(bytes, 0, size());
}

bool MemoryChunk::Resize(uint64_t n) { return ResizeTo(n, /*round_up=*/false); }

bool MemoryChunk::ResizeRoundUp(uint64_t n) { return ResizeTo(n, /*round_up=*/true); }

bool MemoryChunk::ResizeTo(uint64_t n, bool round_up) {
  if (rep_ != nullptr && rep_->unique()) return rep_->Resize(n, round_up);
  if (rep_ == nullptr && n == 0) return true;
  // A shared node is never written: the new size goes to a copy of its bytes.
  Rep* fresh =
      rep_ != nullptr ? rep_->Clone(n, round_up) : Rep::NewOwnBuffer(nullptr, 0, n, round_up);
  if (fresh == nullptr) return false;
  Reset();
  rep_ = fresh;
  return true;
}

}  // namespace i18n_input::engine
