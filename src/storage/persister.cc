/*
 * Appends bytes to a stdio file or to a growing memory chunk, reporting each failure through the
 * result. In both sinks a null pointer member means closed, and that is what makes writes after
 * Close fail. An empty write to the chunk sink succeeds even then, while the file sink checks for
 * its file first.
 */
#include "storage/persister.h"

#include <cstring>
#include <limits>

#include "storage/memory_chunk.h"

namespace i18n_input::engine {

FileStoragePersister::~FileStoragePersister() {
  if (file_ != nullptr) std::fclose(file_);
}

bool FileStoragePersister::Open(const std::string& path) {
  Close();
  file_ = std::fopen(path.c_str(), "wb");
  return file_ != nullptr;
}

bool FileStoragePersister::Write(const void* data, uint64_t n) {
  if (file_ == nullptr) return false;
  if (n == 0) return true;
  if (data == nullptr || n > std::numeric_limits<size_t>::max()) return false;
  return std::fwrite(data, 1, n, file_) == n;
}

bool FileStoragePersister::Flush() { return file_ != nullptr && std::fflush(file_) == 0; }

bool FileStoragePersister::Close() {
  if (file_ == nullptr || !Flush()) return false;
  std::FILE* file = file_;
  // Cleared before fclose, because the stream is gone whatever fclose returns and the destructor
  // must not close it again.
  file_ = nullptr;
  return std::fclose(file) == 0;
}

MemoryChunkStoragePersister::MemoryChunkStoragePersister(MemoryChunk* target) : target_(target) {
  if (target_ != nullptr) target_->Reset();
}

bool MemoryChunkStoragePersister::Write(const void* data, uint64_t n) {
  if (n == 0) return true;
  if (data == nullptr || target_ == nullptr) return false;
  const uint64_t old_size = target_->size();
  // Keeps old_size + n from wrapping to a small size, which the copy would then overrun.
  if (n > std::numeric_limits<uint64_t>::max() - old_size) return false;
  if (!target_->ResizeRoundUp(old_size + n)) return false;
  char* bytes = target_->mutable_data();
  if (bytes == nullptr) {
    // The chunk has already grown, so its size is put back to cover just the earlier writes.
    target_->ResizeRoundUp(old_size);
    return false;
  }
  std::memcpy(bytes + old_size, data, n);
  return true;
}

bool MemoryChunkStoragePersister::Close() {
  if (target_ == nullptr) return false;
  target_ = nullptr;
  return true;
}

}  // namespace i18n_input::engine
