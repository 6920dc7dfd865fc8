/*
 * Builds zero-padded fields and captures what a save writes, as strings that callers join by
 * concatenation.
 */
#include "tools/storage/image_bytes.h"

#include "storage/framing.h"
#include "storage/memory_chunk.h"
#include "storage/persister.h"

namespace i18n_input::engine {

void PadToAlignment(std::string* bytes) {
  bytes->resize(RoundUpToAlignment(bytes->size(), kImageAlignment), '\0');
}

std::string Padded(std::string bytes) {
  PadToAlignment(&bytes);
  return bytes;
}

std::string StringField(std::string_view text) {
  // Length and text are padded as one run: 5 bytes of text make 9, padded to 16.
  return Padded(LittleEndianBytes(static_cast<uint32_t>(text.size())) + std::string(text));
}

std::string SizedField(std::string_view bytes) {
  // The size counts the bytes before padding, so a reader can tell data from filler.
  return LittleEndianBytes(uint64_t{bytes.size()}) + Padded(std::string(bytes));
}

std::string BytesWrittenBy(const std::function<bool(StoragePersisterInterface*)>& write) {
  MemoryChunk chunk;
  MemoryChunkStoragePersister persister(&chunk);
  if (!write(&persister) || chunk.size() == 0) return std::string();
  return std::string(chunk.data(), chunk.size());
}

}  // namespace i18n_input::engine
