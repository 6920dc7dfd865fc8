// Small helpers for the tests of stored images: chunks from literal bytes, the bytes that a
// writer produces, and a sink that fails on demand.
#ifndef KEYLATTICE_TESTS_STORAGE_IMAGE_TEST_UTIL_H_
#define KEYLATTICE_TESTS_STORAGE_IMAGE_TEST_UTIL_H_

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "storage/memory_chunk.h"
#include "storage/persister.h"

namespace i18n_input::engine::testing {

// A chunk holding a copy of `bytes`.
inline MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  if (!bytes.empty() && chunk.Resize(bytes.size())) {
    std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  }
  return chunk;
}

inline std::string BytesOf(const MemoryChunk& chunk) {
  return chunk.size() == 0 ? std::string() : std::string(chunk.data(), chunk.size());
}

// The bytes that `write` puts into a memory persister, and whether it reported success.
inline std::string WrittenBy(const std::function<bool(StoragePersisterInterface*)>& write,
                             bool* ok = nullptr) {
  MemoryChunk chunk;
  MemoryChunkStoragePersister persister(&chunk);
  const bool result = write(&persister);
  if (ok != nullptr) *ok = result;
  return BytesOf(chunk);
}

// Accepts `budget` bytes, then refuses every write that would pass them.
class BudgetPersister final : public StoragePersisterInterface {
 public:
  explicit BudgetPersister(uint64_t budget) : budget_(budget) {}
  bool Write(const void* data, uint64_t n) override {
    if (n > budget_) return false;
    budget_ -= n;
    if (n > 0) written_.append(static_cast<const char*>(data), n);
    return true;
  }
  bool Flush() override { return true; }
  bool Close() override { return true; }
  const std::string& written() const { return written_; }

 private:
  uint64_t budget_;
  std::string written_;
};

// Little-endian u32 bytes, for images written out by hand.
inline std::string U32(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

inline std::string U64(uint64_t value) {
  std::string bytes(8, '\0');
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

}  // namespace i18n_input::engine::testing

#endif  // KEYLATTICE_TESTS_STORAGE_IMAGE_TEST_UTIL_H_
