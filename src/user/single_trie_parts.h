// Read access to the three parts of a single-trie mutable dictionary, shared by the dictionary,
// its iterators and its editor. Every string that is a key or a value of some entry is one node
// of the trie; its 6-byte node value holds the range word of its entry list and the string's
// fingerprint (mutable_dictionary_format.h). Each entry is one record, listed in the lists of
// both its strings (once when key and value are the same string):
//
//   0-3   u32 node id of the key
//   4-7   u32 node id of the value
//   8...  the payload
//
// A node's list mixes the entries in which its string is the key with those in which it is the
// value. Entry ids and the iterators' entry positions count only the entries of the id's role
// (bit 47 set: the node is the key), so that a reader sees each node's entries of one role as the
// two-trie dictionary shows them: (node, n, role) is the n-th entry of the list in that role.
#ifndef KEYLATTICE_USER_SINGLE_TRIE_PARTS_H_
#define KEYLATTICE_USER_SINGLE_TRIE_PARTS_H_

#include <cstdint>

#include "storage/memory_chunk.h"
#include "storage/p_table.h"
#include "storage/phrase_table.h"
#include "trie/trie_interface.h"
#include "user/mutable_dictionary_format.h"

namespace i18n_input::engine::hmm {
namespace single_trie {

using mutable_dictionary::EntryList;

// Every node value: the range word and the fingerprint.
inline constexpr uint64_t kNodeValueSize = 6;
inline constexpr uint64_t kFingerprintOffset = 4;
// The two node ids in front of the payload of a record: the key's, then the value's.
inline constexpr uint64_t kValueIdOffset = mutable_dictionary::kNodeIdSize;
inline constexpr uint64_t kRecordHeaderSize = 2 * mutable_dictionary::kNodeIdSize;

// An entry as its record holds it.
struct Record {
  // The record's byte offset in the record table.
  uint32_t offset = 0;
  uint32_t key = 0;
  uint32_t value = 0;
  // `payload_size` bytes inside the record table.
  const char* payload = nullptr;

  // Whether `node` is the entry's key (key role) or its value.
  bool HasRole(uint32_t node, bool key_role) const { return (key_role ? key : value) == node; }
};

// A place in one node's list: the slot position and the entry's rank among the entries of the
// searched role before it.
struct ListPlace {
  uint32_t position = 0;
  uint32_t rank = 0;
};

class Parts {
 public:
  Parts() = default;
  Parts(const TrieInterface* trie, const PTable* slots, const PhraseTableInterface* records,
        uint32_t payload_size)
      : trie_(trie), slots_(slots), records_(records), payload_size_(payload_size) {}

  const TrieInterface* trie() const { return trie_; }
  uint32_t payload_size() const { return payload_size_; }
  uint64_t record_size() const { return kRecordHeaderSize + payload_size_; }

  // The node's value into `node_value` and its list; false for a node without a sound value.
  bool ReadNode(uint32_t node, MemoryChunk* node_value, EntryList* list) const;
  // The record of slot `position` of a list; false for a position past the list, a slot that is
  // not in use or an offset that names no record.
  bool ReadRecord(const EntryList& list, uint32_t position, Record* record) const;
  // The first record at or after `place` in which `node` has the role, with its place; false
  // when there is none.
  bool FindRole(uint32_t node, bool key_role, const EntryList& list, ListPlace* place,
                Record* record) const;
  // The entry of `node` in the role with rank `rank`.
  bool FindByRank(uint32_t node, bool key_role, const EntryList& list, uint32_t rank,
                  Record* record) const;
  // The number of entries in the list in which `node` has the role.
  uint32_t CountRole(uint32_t node, bool key_role, const EntryList& list) const;
  // The position of the (key, value) entry in a list.
  bool FindPair(const EntryList& list, uint32_t key, uint32_t value, uint32_t* position,
                Record* record) const;
  // The fingerprint in a node value.
  static bool FingerprintOf(const MemoryChunk& node_value, uint16_t* fingerprint);

 private:
  const TrieInterface* trie_ = nullptr;
  const PTable* slots_ = nullptr;
  const PhraseTableInterface* records_ = nullptr;
  uint32_t payload_size_ = 0;
};

}  // namespace single_trie
}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_USER_SINGLE_TRIE_PARTS_H_
