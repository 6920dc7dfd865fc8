// The byte sinks of every save path: a file, or a `MemoryChunk` that grows as it is written.
// Image writers and the framing writers take the interface. Failures are reported by results
// only; nothing is logged.
#ifndef KEYLATTICE_STORAGE_PERSISTER_H_
#define KEYLATTICE_STORAGE_PERSISTER_H_

#include <cstdint>
#include <cstdio>
#include <string>

namespace i18n_input::engine {

class MemoryChunk;

class StoragePersisterInterface {
 public:
  virtual ~StoragePersisterInterface() = default;
  // Appends `n` bytes; true only when all of them were written. A failed write keeps what was
  // written before it.
  virtual bool Write(const void* data, uint64_t n) = 0;
  virtual bool Flush() = 0;
  // Ends the writing; later writes fail.
  virtual bool Close() = 0;
};

// Writes a file from its start. Created closed; `Open` starts a file, and `Close` or the
// destructor flushes and closes it.
class FileStoragePersister final : public StoragePersisterInterface {
 public:
  FileStoragePersister() = default;
  ~FileStoragePersister() override;
  FileStoragePersister(const FileStoragePersister&) = delete;
  FileStoragePersister& operator=(const FileStoragePersister&) = delete;

  // Closes any open file, then opens `path` for writing, truncated. True when it is open.
  bool Open(const std::string& path);

  bool Write(const void* data, uint64_t n) override;
  bool Flush() override;
  // False without a file. When the flush fails the file stays open; otherwise it is closed even
  // when closing reports an error, and that error is the result.
  bool Close() override;

 private:
  std::FILE* file_ = nullptr;
};

// Appends to a chunk that the caller owns, growing it by powers of two. The target is emptied
// when the persister is made; after `Close` the chunk keeps the bytes and writes fail.
class MemoryChunkStoragePersister final : public StoragePersisterInterface {
 public:
  explicit MemoryChunkStoragePersister(MemoryChunk* target);

  bool Write(const void* data, uint64_t n) override;
  bool Flush() override { return target_ != nullptr; }
  bool Close() override;

 private:
  MemoryChunk* target_;
};

}  // namespace i18n_input::engine

#endif  // KEYLATTICE_STORAGE_PERSISTER_H_
