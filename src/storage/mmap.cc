/*
 * Maps whole files or windows of a descriptor into memory with the POSIX calls and reports the
 * outcome through an optional status. The two factory functions check their arguments, build the
 * mapping object and hand it out only when its `Map` succeeds. Each `Map` first drops the previous
 * mapping and fills in the data pointer and size as its last step, so a failed one leaves them
 * empty. `Map` writes a status only on failure; the factories write the success value.
 */
#include "storage/mmap.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace i18n_input::engine {
namespace {

// The mapping length is handed on as a signed 32-bit count.
constexpr uint64_t kMaxMappedBytes = std::numeric_limits<int32_t>::max();

// Taken when the system does not tell its page size.
constexpr int32_t kFallbackPageSize = 4096;

// Read when the library is loaded, so that no mapping waits for it.
[[maybe_unused]] const int32_t page_size_at_load = PageSize();

void SetStatus(int32_t* status, int32_t value) {
  if (status != nullptr) *status = value;
}

// A mode outside the enum gets read-only protection here and a shared mapping from `SharingOf`.
int ProtectionOf(uint32_t mode) {
  return mode == kMMapReadWrite || mode == kMMapPrivate ? PROT_READ | PROT_WRITE : PROT_READ;
}

int SharingOf(uint32_t mode) { return mode == kMMapPrivate ? MAP_PRIVATE : MAP_SHARED; }

// Maps `length` bytes from the page-aligned `offset` of `fd`; null on failure.
char* MapRange(int fd, uint64_t offset, uint64_t length, uint32_t mode) {
  void* mapping =
      mmap(nullptr, length, ProtectionOf(mode), SharingOf(mode), fd, static_cast<off_t>(offset));
  // `MAP_FAILED` is not a null pointer, so it is translated here for the callers' null tests.
  return mapping == MAP_FAILED ? nullptr : static_cast<char*>(mapping);
}

// Creates `path` holding `size` zero bytes.
bool CreateFile(const std::string& path, uint64_t size) {
  // A size of 0 wraps to the largest u64 and is refused here too, so the seek offset below cannot
  // be negative.
  if (size - 1 > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return false;
  const int fd = creat(path.c_str(), 0600);
  if (fd < 0) return false;
  // One byte written at `size - 1` gives the file its full length, and the skipped range reads as
  // zeros: for a size of 10 the seek goes to 9.
  const bool written =
      lseek(fd, static_cast<off_t>(size - 1), SEEK_SET) >= 0 && write(fd, "", 1) == 1;
  // Closed in a statement of its own, so that the descriptor is released even when the write
  // failed.
  const bool closed = close(fd) == 0;
  return written && closed;
}

}  // namespace

int32_t PageSize() {
  // Initialised on the first call, even one made while other statics are still being set up.
  static const int32_t page_size = [] {
    const long value = sysconf(_SC_PAGESIZE);
    return value > 0 && value <= std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(value)
                                                                     : kFallbackPageSize;
  }();
  return page_size;
}

bool FileMMap::Map(uint32_t mode, int32_t* status) {
  Unmap();
  mode_ = mode;
  // A private mapping needs only a readable descriptor, because its writes go to copies of the
  // pages.
  fd_ = open(path_.c_str(), (mode == kMMapReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd_ < 0) {
    SetStatus(status, kMMapOpenFailed);
    return false;
  }
  struct stat file_status;
  if (fstat(fd_, &file_status) != 0 || file_status.st_size <= 0) {
    SetStatus(status, kMMapStatFailed);
    Unmap();
    return false;
  }
  const uint64_t size = static_cast<uint64_t>(file_status.st_size);
  // A file above the limit is never passed to `mmap` and is reported as a failed mapping.
  char* mapping = size > kMaxMappedBytes ? nullptr : MapRange(fd_, 0, size, mode);
  if (mapping == nullptr) {
    SetStatus(status, kMMapMapFailed);
    Unmap();
    return false;
  }
  data_ = mapping;
  size_ = size;
  return true;
}

void FileMMap::Unmap() {
  // `munmap` needs the old size, so this comes before the fields are cleared. Clearing them makes
  // a second call harmless.
  if (data_ != nullptr) munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool FileMMapByFileDescriptor::Map(uint32_t mode, int32_t* status) {
  Unmap();
  mode_ = mode;
  const uint64_t page = static_cast<uint64_t>(PageSize());
  const uint64_t offset = offset_ < 0 ? 0 : static_cast<uint64_t>(offset_);
  uint64_t length = length_ < 0 ? 0 : static_cast<uint64_t>(length_);
  // Bytes of a mapping past the end of a regular file fault when read: keep the window within.
  struct stat file_status;
  if (fstat(fd_, &file_status) == 0 && S_ISREG(file_status.st_mode)) {
    const uint64_t file_size = static_cast<uint64_t>(std::max<off_t>(file_status.st_size, 0));
    // Testing the offset first keeps the unsigned subtraction from wrapping. With offset 5000 and
    // length 100, a file of 5050 bytes leaves 50.
    length = offset >= file_size ? 0 : std::min(length, file_size - offset);
  }
  // `mmap` accepts only page-aligned offsets, so the mapping starts at the page holding the
  // window. With pages of 4096, offset 5000 and length 100, it starts at 4096, spans 1004 bytes,
  // and `data_` lies 904 bytes in.
  const uint64_t aligned_offset = offset - offset % page;
  const uint64_t mapping_length = offset - aligned_offset + length;
  char* mapping = length == 0 || mapping_length > kMaxMappedBytes
                      ? nullptr
                      : MapRange(fd_, aligned_offset, mapping_length, mode);
  if (mapping == nullptr) {
    SetStatus(status, kMMapMapFailed);
    return false;
  }
  mapping_base_ = mapping;
  mapping_length_ = mapping_length;
  data_ = mapping + (offset - aligned_offset);
  size_ = length;
  return true;
}

void FileMMapByFileDescriptor::Unmap() {
  // Unmaps from the aligned base with the full length, since `data_` may point inside the first
  // page.
  if (mapping_base_ != nullptr) munmap(mapping_base_, mapping_length_);
  mapping_base_ = nullptr;
  mapping_length_ = 0;
  data_ = nullptr;
  size_ = 0;
}

std::unique_ptr<FileMMap> OpenFileMMap(const std::string& path, uint32_t mode, bool create,
                                       uint64_t create_size, int32_t* status) {
  if (path.empty()) {
    SetStatus(status, kMMapEmptyPath);
    return nullptr;
  }
  auto file = std::make_unique<FileMMap>(path);
  // Remembered from before the creation, because it selects the success status at the end.
  const bool exists = access(path.c_str(), F_OK) == 0;
  if (!exists) {
    if (!create) {
      SetStatus(status, kMMapMissing);
      return nullptr;
    }
    if (create_size == 0) {
      SetStatus(status, kMMapZeroCreateSize);
      return nullptr;
    }
    if (!CreateFile(path, create_size)) {
      SetStatus(status, kMMapCreateFailed);
      return nullptr;
    }
  }
  if (!file->Map(mode, status)) return nullptr;
  SetStatus(status, exists ? kMMapMapped : kMMapCreated);
  return file;
}

std::unique_ptr<FileMMapByFileDescriptor> MapFileDescriptor(int32_t fd, int32_t offset,
                                                            int32_t length, uint32_t mode,
                                                            int32_t* status) {
  // Checked here to give each case its own status; `Map` itself would treat a negative value as 0.
  if (offset < 0) {
    SetStatus(status, kMMapNegativeOffset);
    return nullptr;
  }
  if (length < 0) {
    SetStatus(status, kMMapNegativeLength);
    return nullptr;
  }
  auto window = std::make_unique<FileMMapByFileDescriptor>(fd, offset, length);
  if (!window->Map(mode, status)) return nullptr;
  SetStatus(status, kMMapMapped);
  return window;
}

}  // namespace i18n_input::engine
