/*
 * Resolves trie nodes to entries in two steps: a node value gives a range of slots, and each slot
 * gives the offset of one record. The role searches and the pair search all go through ReadRecord,
 * so its checks hold for each of them. The three tables are borrowed and must outlive the object.
 */
#include "user/single_trie_parts.h"

#include <limits>

namespace i18n_input::engine::hmm {
namespace single_trie {

using mutable_dictionary::LoadU16;
using mutable_dictionary::LoadU32;

bool Parts::ReadNode(uint32_t node, MemoryChunk* node_value, EntryList* list) const {
  return trie_->GetValue(node, 0, node_value) &&
         mutable_dictionary::ReadEntryList(*node_value, kNodeValueSize, list);
}

bool Parts::ReadRecord(const EntryList& list, uint32_t position, Record* record) const {
  if (position >= list.count) return false;
  // Added in 64 bits, since a start of 4294967295 plus position 1 would wrap to slot 0 in 32 bits.
  const uint64_t slot = uint64_t{list.start} + position;
  if (slot > uint64_t{std::numeric_limits<int32_t>::max()}) return false;
  uint32_t offset = 0;
  if (!slots_->GetValue(static_cast<int32_t>(slot), &offset)) return false;
  const char* bytes = nullptr;
  uint64_t length = 0;
  if (!records_->Get(offset, &bytes, &length) || length != record_size()) return false;
  record->offset = offset;
  record->key = LoadU32(bytes);
  record->value = LoadU32(bytes + kValueIdOffset);
  record->payload = bytes + kRecordHeaderSize;
  return true;
}

// Unreadable records are passed over and get no rank. The caller must advance both position and
// rank after a hit, or the same record is found again.
bool Parts::FindRole(uint32_t node, bool key_role, const EntryList& list, ListPlace* place,
                     Record* record) const {
  for (; place->position < list.count; ++place->position) {
    if (ReadRecord(list, place->position, record) && record->HasRole(node, key_role)) return true;
  }
  return false;
}

// Ranks skip the other role: in a list whose roles run key, value, key, the key entry of rank 1 is
// at position 2.
bool Parts::FindByRank(uint32_t node, bool key_role, const EntryList& list, uint32_t rank,
                       Record* record) const {
  ListPlace place;
  while (FindRole(node, key_role, list, &place, record)) {
    if (place.rank == rank) return true;
    ++place.rank;
    ++place.position;
  }
  return false;
}

uint32_t Parts::CountRole(uint32_t node, bool key_role, const EntryList& list) const {
  ListPlace place;
  Record record;
  while (FindRole(node, key_role, list, &place, &record)) {
    ++place.rank;
    ++place.position;
  }
  return place.rank;
}

bool Parts::FindPair(const EntryList& list, uint32_t key, uint32_t value, uint32_t* position,
                     Record* record) const {
  for (uint32_t i = 0; i < list.count; ++i) {
    if (ReadRecord(list, i, record) && record->key == key && record->value == value) {
      *position = i;
      return true;
    }
  }
  return false;
}

bool Parts::FingerprintOf(const MemoryChunk& node_value, uint16_t* fingerprint) {
  // The exact size test keeps the 2-byte load at offset 4 inside the value.
  if (node_value.size() != kNodeValueSize) return false;
  *fingerprint = LoadU16(node_value.data() + kFingerprintOffset);
  return true;
}

}  // namespace single_trie
}  // namespace i18n_input::engine::hmm
