/*
 * Reads, writes and measures the length-prefixed, padded metadata field that heads an expander's
 * image.
 */
#include "token/expander/token_expander_base.h"

#include <string>

#include "storage/framing.h"

namespace i18n_input::engine::hmm {

bool TokenExpanderBase::ReadMetadata(const MemoryChunk& image, uint64_t* pos,
                                     proto::TokenExpanderMetaData* metadata) {
  std::string serialized;
  return ReadStringAligned(image.data(), image.size(), pos, kAlignment, &serialized) &&
         metadata->ParseFromString(serialized);
}

bool TokenExpanderBase::WriteMetadata(StoragePersisterInterface* writer) const {
  std::string serialized;
  // Nothing is written when serializing fails.
  if (!metadata_.SerializeToString(&serialized)) return false;
  return WriteStringPadded(serialized.data(), serialized.size(), kAlignment, writer);
}

uint64_t TokenExpanderBase::MetadataFieldSize() const {
  // Must equal what WriteMetadata writes: 10 metadata bytes give 4 + 10 = 14, rounded up to 16.
  return RoundUpToAlignment(sizeof(uint32_t) + metadata_.ByteSizeLong(), kAlignment);
}

}  // namespace i18n_input::engine::hmm
