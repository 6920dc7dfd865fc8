// Memory maps: the bytes of a whole file, of a window of a file descriptor, or of memory that the
// caller keeps, behind one abstract class. A `MemoryChunk` can own any of them, so a loader reads
// its image without knowing where the bytes live.
#ifndef KEYLATTICE_STORAGE_MMAP_H_
#define KEYLATTICE_STORAGE_MMAP_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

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

// What the mapping functions report, passed on unchanged by their callers.
enum MMapStatus : int32_t {
  // The file did not exist, was created and is mapped.
  kMMapCreated = 0,
  kMMapMapped = 1,
  // Creating the file failed (create, seek, write of the last byte, or close).
  kMMapCreateFailed = 3,
  // The file's status could not be read, or the file is empty.
  kMMapStatFailed = 7,
  // The file does not exist and creating it was not asked for.
  kMMapMissing = 9,
  kMMapEmptyPath = 10,
  // Creating was asked for with a size of 0.
  kMMapZeroCreateSize = 11,
  // The mapping itself failed, or a window holds no bytes of its file.
  kMMapMapFailed = 12,
  kMMapOpenFailed = 13,
  kMMapNegativeOffset = 15,
  kMMapNegativeLength = 16,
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

// The mode and range of a mapping made by this process.
class MMapBase : public MMap {
 public:
  uint32_t mode() const final { return mode_; }
  const char* data() const final { return data_; }
  uint64_t size() const final { return size_; }

 protected:
  MMapBase() = default;
  MMapBase(const MMapBase&) = delete;
  MMapBase& operator=(const MMapBase&) = delete;

  uint32_t mode_ = kMMapReadOnly;
  char* data_ = nullptr;
  uint64_t size_ = 0;
};

// A whole file, mapped by path. The descriptor stays open while the file is mapped.
class FileMMap final : public MMapBase {
 public:
  explicit FileMMap(std::string path) : path_(std::move(path)) {}
  ~FileMMap() override { Unmap(); }

  // Maps the file afresh in `mode`; on failure writes the status (when `status` is not null) and
  // leaves nothing mapped or open.
  bool Map(uint32_t mode, int32_t* status);
  void Unmap();

  const std::string& path() const { return path_; }
  // The open descriptor, -1 when closed.
  int32_t fd() const { return fd_; }

 private:
  std::string path_;
  int32_t fd_ = -1;
};

// A window of a descriptor that the caller owns and closes; this never closes it. A window that
// reaches past the end of a regular file is cut at the file's end.
class FileMMapByFileDescriptor final : public MMapBase {
 public:
  FileMMapByFileDescriptor(int32_t fd, int32_t offset, int32_t length)
      : fd_(fd), offset_(offset), length_(length) {}
  ~FileMMapByFileDescriptor() override { Unmap(); }

  // Maps the window afresh in `mode`; on failure writes status 12 (when `status` is not null)
  // and leaves nothing mapped.
  bool Map(uint32_t mode, int32_t* status);
  void Unmap();

  // The page-aligned mapping that holds the window.
  const char* mapping_base() const { return mapping_base_; }
  uint64_t mapping_length() const { return mapping_length_; }

 private:
  int32_t fd_;
  int32_t offset_;
  int32_t length_;
  char* mapping_base_ = nullptr;
  uint64_t mapping_length_ = 0;
};

// The system's page size, read once.
int32_t PageSize();

// Maps the whole file at `path`. A missing file is created with `create_size` zero bytes when
// `create` is set. The status (when `status` is not null) is one of `MMapStatus`; null on
// failure.
std::unique_ptr<FileMMap> OpenFileMMap(const std::string& path, uint32_t mode, bool create,
                                       uint64_t create_size, int32_t* status);

// Maps `length` bytes from `offset` of `fd`, which stays the caller's. Null on failure, with
// status 15 or 16 for a negative offset or length and 12 otherwise.
std::unique_ptr<FileMMapByFileDescriptor> MapFileDescriptor(int32_t fd, int32_t offset,
                                                            int32_t length, uint32_t mode,
                                                            int32_t* status);

}  // namespace i18n_input::engine

#endif  // KEYLATTICE_STORAGE_MMAP_H_
