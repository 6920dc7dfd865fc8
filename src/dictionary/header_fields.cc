/*
 * Converts the fixed header fields to and from their 13 stored bytes. The writer copies the
 * integers in the machine's own byte order and leaves the zero padding to its caller, while the
 * reader steps over that padding itself.
 */
#include "dictionary/header_fields.h"

#include <cstring>

#include "dictionary/trie_image.h"
#include "storage/framing.h"

namespace i18n_input::engine::hmm {

std::string EncodeHeaderFields(const StaticHeaderFields& fields) {
  std::string bytes(kStaticHeaderFieldBytes, '\0');
  std::memcpy(bytes.data(), &fields.num_entries, sizeof(uint32_t));
  std::memcpy(bytes.data() + sizeof(uint32_t), &fields.token_category, sizeof(uint32_t));
  const uint8_t flags[] = {fields.has_fingerprints, fields.compacted, fields.value_only,
                           fields.carried_flag, fields.read_only_flag};
  std::memcpy(bytes.data() + 2 * sizeof(uint32_t), flags, sizeof(flags));
  return bytes;
}

bool ReadHeaderFields(const MemoryChunk& image, uint64_t* pos, StaticHeaderFields* fields) {
  const char* data = image.data();
  const uint64_t size = image.size();
  uint64_t at = *pos;
  if (!ReadBytes(data, size, &at, sizeof(uint32_t), &fields->num_entries) ||
      !ReadBytes(data, size, &at, sizeof(uint32_t), &fields->token_category)) {
    return false;
  }
  // Takes the flags in the order in which the encoder lays them out, so the two lists must change
  // together.
  for (uint8_t* flag : {&fields->has_fingerprints, &fields->compacted, &fields->value_only,
                        &fields->carried_flag, &fields->read_only_flag}) {
    if (!ReadBytes(data, size, &at, sizeof(uint8_t), flag)) return false;
  }
  at = RoundUpToAlignment(at, kDictionaryAlignment);
  // Fields that start at 16 end at 29 and are padded to 32, so an image of 30 bytes is refused
  // here.
  if (at > size) return false;
  *pos = at;
  return true;
}

}  // namespace i18n_input::engine::hmm
