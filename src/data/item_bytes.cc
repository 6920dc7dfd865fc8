/*
 * Chooses where an item's bytes come from: a non-empty path comes first, then a descriptor, then
 * the record's own buffer.
 */
#include "data/item_bytes.h"

#include "storage/mmap.h"

namespace i18n_input::engine::hmm {

std::optional<MemoryChunk> MapItemBytes(const DataEnrollment& record) {
  if (!record.path.empty()) {
    // The refusal is final: the descriptor and buffer aren't tried.
    if (record.location_kind != DataEnrollment::kFileLocation) return std::nullopt;
    return MemoryChunk(OpenFileMMap(record.path, kMMapReadOnly, false, 0, nullptr));
  }
  if (record.fd == DataEnrollment::kNoDescriptor) return record.buffer;
  return MemoryChunk(
      MapFileDescriptor(record.fd, record.offset, record.length, kMMapReadOnly, nullptr));
}

}  // namespace i18n_input::engine::hmm
