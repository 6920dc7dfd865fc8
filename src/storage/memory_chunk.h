// The byte buffer behind every stored image. A chunk is a cheap handle onto a shared,
// reference-counted node: copies share the bytes, a sub-chunk is a view that keeps its parent
// alive, and the node's storage is an own buffer, a view of another node, or a memory map that
// the node owns. Writing goes through a copy-on-write step, so a writer never changes what
// another holder sees and never writes into a read-only mapping.
//
//   MemoryChunk file(OpenFileMMap(path, kMMapReadOnly, false, 0, &status));
//   MemoryChunk header = file.SubChunk(0, 16);   // a view; nothing is copied
//   char* bytes = header.mutable_data();          // copies the 16 bytes; `file` is untouched
//
// Handles to one node may be copied and destroyed on several threads at once. A handle itself,
// and an unshared node behind it, belong to the one thread that writes, resizes or re-cuts it.
#ifndef KEYLATTICE_STORAGE_MEMORY_CHUNK_H_
#define KEYLATTICE_STORAGE_MEMORY_CHUNK_H_

#include <cstdint>
#include <memory>

namespace i18n_input::engine {

class MMap;

class MemoryChunk {
 public:
  // The empty chunk: no data, size 0.
  MemoryChunk() = default;
  // A chunk over `mapping`, which it owns from now on. A null mapping, or one with no data or a
  // size of 0, gives the empty chunk (and the mapping is deleted at once).
  explicit MemoryChunk(std::unique_ptr<MMap> mapping);

  MemoryChunk(const MemoryChunk& other);
  MemoryChunk& operator=(const MemoryChunk& other);
  MemoryChunk(MemoryChunk&& other) noexcept : rep_(other.rep_) { other.rep_ = nullptr; }
  MemoryChunk& operator=(MemoryChunk&& other) noexcept;
  ~MemoryChunk();

  // The first byte, read-only; null for the empty chunk.
  const char* data() const;
  // The number of bytes; 0 for the empty chunk.
  uint64_t size() const;
  // The bytes of the chunk's own buffer; 0 for views, mappings and the empty chunk.
  uint64_t capacity() const;

  // A view of `length` bytes from `offset`. Empty when this chunk is empty, `length` is 0, the
  // range passes the end, or memory runs out.
  MemoryChunk SubChunk(uint64_t offset, uint64_t length) const;

  // Makes `out` view `length` bytes from `offset`. When `out` holds a node that nobody else
  // holds, that node is re-pointed, so re-cutting one chunk in a loop allocates nothing. False,
  // with `out` unchanged, for a null `out`, an empty chunk, a `length` of 0 or a range past the
  // end.
  bool GetSubChunk(uint64_t offset, uint64_t length, MemoryChunk* out) const;

  // A writable pointer to the bytes. A node that is shared, a view or over a read-only mapping is
  // first copied into an own buffer; a writable mapping is written in place. Null for the empty
  // chunk or when memory runs out, and then nothing has changed.
  char* mutable_data();

  // Releases the node; the chunk becomes empty.
  void Reset();
  // Fills every byte with zero, copying first as `mutable_data` does.
  void Zero();

  // Sets the size to `n` with a capacity of exactly `n`. The first min(old size, n) bytes are
  // kept; bytes past them are not initialised. False when memory runs out, and then the chunk is
  // unchanged. A size of 0 leaves the chunk with no data.
  bool Resize(uint64_t n);
  // As `Resize`, but the capacity is the smallest power of two of at least `n`, and the buffer is
  // reallocated only when that power differs from the capacity. For appending writers.
  bool ResizeRoundUp(uint64_t n);

 private:
  class Rep;

  // The handle of a new node (or of none), taking over its one reference.
  static MemoryChunk Adopt(Rep* rep) {
    MemoryChunk chunk;
    chunk.rep_ = rep;
    return chunk;
  }
  bool ResizeTo(uint64_t n, bool round_up);

  Rep* rep_ = nullptr;
};

}  // namespace i18n_input::engine

#endif  // KEYLATTICE_STORAGE_MEMORY_CHUNK_H_
