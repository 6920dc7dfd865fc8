// The pieces that both mutable dictionaries store: the node values of their tries, the entry
// ids they hand out, and the framing of their images.
//
// Every trie node (one key or value string) keeps a fixed-length node value, little-endian:
//
//   0-3        range word: the node's entry list in the slot table, start slot << 9 | count
//   4-5        16-bit fingerprint of the node's string, when the side keeps fingerprints
//   4 or 6...  value data (the value side of the two-trie dictionary only)
//
// Each slot of an entry list holds the byte offset of one entry record in the side's record
// table. A list holds at most 511 entries and starts below slot 2^23.
//
// Entry ids:
//
//   bits  0-31  node id (in the key trie when bit 47 is set, else in the value trie)
//   bits 32-40  position of the entry in that node's list
//   bit     47  set for ids handed out as keys
//
// An image is a sequence of pieces, each starting at a multiple of 8 from the image's start:
//
//   metadata      u32 L, L bytes of MutableDictionaryMetaData, zeros to a multiple of 8
//                 (images of file majors 0 to 2 carry the 24-byte legacy header instead)
//   trie          type name (storage/framing.h), the trie's image, zeros to a multiple of 8
//   slot table    the table's image, zeros to a multiple of 8
//   record table  type name, the table's image, zeros to a multiple of 8
//
// Legacy header (read only), six u32: unused, payload size, value data size, key fingerprint
// flag, value fingerprint flag, number of entries.
#ifndef KEYLATTICE_USER_MUTABLE_DICTIONARY_FORMAT_H_
#define KEYLATTICE_USER_MUTABLE_DICTIONARY_FORMAT_H_

#include <cstdint>
#include <cstring>
#include <memory>

#include "base/text_span.h"
#include "proto/mutable_dictionary_metadata.pb.h"
#include "storage/memory_chunk.h"
#include "storage/p_table.h"
#include "storage/persister.h"
#include "storage/phrase_table.h"
#include "trie/trie_interface.h"

namespace i18n_input::engine::hmm {
namespace mutable_dictionary {

using proto::MutableDictionaryMetaData;

inline constexpr uint32_t kCountBits = 9;
inline constexpr uint32_t kCountMask = (1u << kCountBits) - 1;
// The longest entry list of one node.
inline constexpr uint32_t kMaxEntriesPerNode = kCountMask;
// The slots that a range word can address: starts 0 to 2^23 - 1.
inline constexpr uint32_t kAddressableSlots = 1u << (32 - kCountBits);

inline constexpr uint64_t kRangeWordSize = 4;
// A record names the other side of its entry by a u32 node id, in front of any payload.
inline constexpr uint64_t kNodeIdSize = 4;
inline constexpr uint64_t kFingerprintSize = 2;
inline constexpr uint64_t kKeySideFlag = uint64_t{1} << 47;
inline constexpr uint32_t kPositionShift = 32;

// The major file versions whose images carry the legacy header.
inline constexpr uint32_t kLastLegacyMajor = 2;
inline constexpr uint64_t kLegacyHeaderSize = 24;
// The version that `Load` reads and `Save` writes.
inline constexpr uint32_t kCurrentMajor = 3;
inline constexpr uint32_t kCurrentMinor = 1;

inline constexpr uint64_t kAlignment = 8;

inline uint32_t LoadU32(const char* bytes) {
  uint32_t word;
  std::memcpy(&word, bytes, sizeof(word));
  return word;
}
inline void StoreU32(char* bytes, uint32_t word) { std::memcpy(bytes, &word, sizeof(word)); }
inline uint16_t LoadU16(const char* bytes) {
  uint16_t word;
  std::memcpy(&word, bytes, sizeof(word));
  return word;
}
inline void StoreU16(char* bytes, uint16_t word) { std::memcpy(bytes, &word, sizeof(word)); }

// One node's entry list: `count` consecutive slots from `start`.
struct EntryList {
  uint32_t start = 0;
  uint32_t count = 0;
};

inline EntryList UnpackEntryList(uint32_t word) { return {word >> kCountBits, word & kCountMask}; }
// False for a list that a range word cannot hold.
inline bool PackEntryList(const EntryList& list, uint32_t* word) {
  if (list.start >= kAddressableSlots || list.count > kMaxEntriesPerNode) return false;
  *word = (list.start << kCountBits) | list.count;
  return true;
}
// The list of a node value of `node_size` bytes; false when the value has another length.
inline bool ReadEntryList(const MemoryChunk& node_value, uint64_t node_size, EntryList* list) {
  if (node_value.size() != node_size || node_size < kRangeWordSize) return false;
  *list = UnpackEntryList(LoadU32(node_value.data()));
  return true;
}

// Whether a list of the table may grow to `length` slots and still be addressable wherever the
// table puts it: a new block never ends past the table's current end plus its own length.
inline bool CanPlaceList(const PTable& table, uint32_t length) {
  return uint64_t{table.slot_count()} + length <= kAddressableSlots;
}

inline uint64_t MakeEntryId(uint32_t node, uint32_t position, bool key_side) {
  return uint64_t{node} | (uint64_t{position & kCountMask} << kPositionShift) |
         (key_side ? kKeySideFlag : 0);
}
inline uint32_t EntryNode(uint64_t id) { return static_cast<uint32_t>(id); }
inline uint32_t EntryPosition(uint64_t id) {
  return static_cast<uint32_t>(id >> kPositionShift) & kCountMask;
}
inline bool IsKeySideId(uint64_t id) { return (id & kKeySideFlag) != 0; }

// The low 16 bits of the degree-16 CRC of the text.
uint16_t Fingerprint(TextSpan text);

// Makes `out` hold exactly the bytes, resizing it only when its size differs. False, with `out`
// untouched, when it is null or cannot grow.
bool CopyToChunk(const char* bytes, uint64_t length, MemoryChunk* out);

// Copies the chunk's bytes to `out`; an empty chunk copies nothing.
inline void CopyFromChunk(const MemoryChunk& chunk, char* out) {
  if (chunk.size() > 0) std::memcpy(out, chunk.data(), chunk.size());
}

// Moves the entry count of the metadata by `delta`, kept within 0 and the largest count.
void AddToEntryCount(MutableDictionaryMetaData* metadata, int32_t delta);

// Image pieces. Readers advance *pos past the piece and its padding and answer false (or null)
// when the piece does not fit in the image or is not sound; writers stop at the first failed
// write. Sizes are what the writers write.

// The metadata of an image written for file version `major`. A short legacy header logs "Failed
// to load meta data for user dictionary.".
bool ReadMetadata(const MemoryChunk& image, uint32_t major, uint64_t* pos,
                  MutableDictionaryMetaData* metadata);
bool WriteMetadata(const MutableDictionaryMetaData& metadata, StoragePersisterInterface* persister);
uint64_t MetadataSize(const MutableDictionaryMetaData& metadata, uint32_t major);

std::unique_ptr<TrieInterface> ReadTrie(const MemoryChunk& image, uint64_t* pos);
bool WriteTrie(const TrieInterface& trie, StoragePersisterInterface* persister);
uint64_t TrieSize(const TrieInterface& trie);

std::unique_ptr<PTable> ReadSlotTable(const MemoryChunk& image, uint64_t* pos);
bool WriteSlotTable(const PTable& table, StoragePersisterInterface* persister);
uint64_t SlotTableSize(const PTable& table);

std::unique_ptr<PhraseTableInterface> ReadRecordTable(const MemoryChunk& image, uint64_t* pos);
bool WriteRecordTable(const PhraseTableInterface& table, StoragePersisterInterface* persister);
uint64_t RecordTableSize(const PhraseTableInterface& table);

// Whether the record table takes records of exactly `record_size` bytes.
bool HasRecordSize(const PhraseTableInterface& table, uint64_t record_size);
// Whether the first node of the trie in key order (if any) has a value of `node_size` bytes.
// Loaders call it so that a trie written for other metadata is refused without a scan; every
// read of a node value checks its size again.
bool FirstNodeHasSize(const TrieInterface& trie, uint64_t node_size);

}  // namespace mutable_dictionary
}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_USER_MUTABLE_DICTIONARY_FORMAT_H_
