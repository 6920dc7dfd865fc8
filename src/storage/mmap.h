// Memory maps: the bytes of a whole file, of a window of a file descriptor, or of memory that the
// caller keeps, behind one abstract class. A `MemoryChunk` can own any of them, so a loader reads
// its image without knowing where the bytes live.
#ifndef KEYLATTICE_STORAGE_MMAP_H_
#define KEYLATTICE_STORAGE_MMAP_H_

#include <cstdint>

namespace i18n_input::engine {

// How a mapping may be written.
enum MMapMode : uint32_t {
  // Mapped for reading; a chunk copies the bytes before it writes.
  kMMapReadOnly = 0,
  // Shared and writable: writes reach the file.
  kMMapReadWrite = 1,
  // Writable, but writes stay in this process's memory.
  kMMapPrivate = 2,
};

class MMap {
 public:
  virtual ~MMap() = default;
  // One of `MMapMode`.
  virtual uint32_t mode() const = 0;
  // The first byte of the mapped range, or null when nothing is mapped.
  virtual const char* data() const = 0;
  // The length of the mapped range.
  virtual uint64_t size() const = 0;
};

// A read-only mapping over memory that the caller keeps alive for as long as any chunk made from
// it lives; it frees nothing.
class PointerWrapperMMap final : public MMap {
 public:
  PointerWrapperMMap(const char* data, uint64_t size) : data_(data), size_(size) {}

  uint32_t mode() const override { return kMMapReadOnly; }
  const char* data() const override { return data_; }
  uint64_t size() const override { return size_; }

 private:
  const char* data_;
  uint64_t size_;
};

}  // namespace i18n_input::engine

#endif  // KEYLATTICE_STORAGE_MMAP_H_
