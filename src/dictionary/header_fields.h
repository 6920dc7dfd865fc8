// The header fields that both static dictionary images store after the names of their trie
// kinds: u32 entry count, u32 token category, then the flag bytes fingerprints present,
// compacted layout, value only, carried flag and read-only flag, then zero bytes up to a
// multiple of 8.
#ifndef KEYLATTICE_DICTIONARY_HEADER_FIELDS_H_
#define KEYLATTICE_DICTIONARY_HEADER_FIELDS_H_

#include <cstdint>
#include <string>

#include "storage/memory_chunk.h"

namespace i18n_input::engine::hmm {

struct StaticHeaderFields {
  uint32_t num_entries = 0;
  uint32_t token_category = 0;
  uint8_t has_fingerprints = 0;
  uint8_t compacted = 0;
  uint8_t value_only = 0;
  uint8_t carried_flag = 1;
  uint8_t read_only_flag = 1;
};

// The stored fields without their padding.
inline constexpr uint64_t kStaticHeaderFieldBytes = 2 * sizeof(uint32_t) + 5;

// The fields' bytes, without the padding.
std::string EncodeHeaderFields(const StaticHeaderFields& fields);

// Reads the fields at *pos and moves it past their padding; false, with *pos unchanged, when the
// image ends first.
bool ReadHeaderFields(const MemoryChunk& image, uint64_t* pos, StaticHeaderFields* fields);

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DICTIONARY_HEADER_FIELDS_H_
