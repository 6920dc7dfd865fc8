// The read-only darts-clone kind, "DartsCloneTrie", for large static key sets made elsewhere:
// a double array holds the keys (each with the value 0), a minimal perfect hash gives their ids,
// and a flat table the fixed-length value of each id. Besides exact and breadth-first exact
// search it offers a wildcard search, in which one extension by the wildcard token stands for
// any of a list of substitute texts.
//
//   u64 number of keys K; u64 value size V
//   sized chunk: u64 S1, S1 bytes of 32-bit double-array units, padding to 8
//   sized chunk: u64 S2, the perfect hash image, padding to 8
//   K * V bytes of values in id order, padding to 8
#ifndef KEYLATTICE_TRIE_DARTS_CLONE_DARTS_CLONE_TRIE_H_
#define KEYLATTICE_TRIE_DARTS_CLONE_DARTS_CLONE_TRIE_H_

#include <cstdint>
#include <string>

#include "storage/memory_chunk.h"
#include "storage/perfect_hash.h"
#include "trie/darts_clone/double_array.h"
#include "trie/trie_interface.h"

namespace i18n_input::engine::hmm {

class DartsCloneTrie : public TrieInterface {
 public:
  static constexpr char kTypeName[] = "DartsCloneTrie";

  DartsCloneTrie() = default;
  ~DartsCloneTrie() override = default;

  std::string GetTypeName() const override { return kTypeName; }
  uint64_t Load(const MemoryChunk& image) override;
  bool Save(StoragePersisterInterface* writer) const override;
  uint64_t GetSerializedSize() const override;
  uint64_t GetNumKeys() const override { return loaded_ ? num_keys_ : 0; }
  IteratorPtr NewIterator(uint32_t type) const override;
  IteratorPtr NewIteratorWithOptions(const IteratorOptions& options) const override;
  BFSIteratorPtr NewBFSIterator(const BFSIteratorOptions& options) const override;
  // Keys are not stored: logs "GetKey is not supported." and gives false.
  bool GetKey(uint32_t id, std::string* key) const override;
  bool GetValue(uint32_t id, uint64_t value_index, MemoryChunk* value) const override;
  bool Lookup(const char* key, uint64_t length, uint32_t* id) const override;
  bool IsValidKey(const char* key, uint64_t length) const override;
  bool IsValidSearchKey(const char* key, uint64_t length) const override;
  EditorPtr NewEditor() override { return nullptr; }

  const DoubleArray& array() const { return array_; }
  // The id of a key that the array holds.
  uint32_t IdOf(const char* key, uint64_t length) const { return hash_.Lookup(key, length); }

 private:
  bool loaded_ = false;
  uint64_t num_keys_ = 0;
  uint64_t value_size_ = 0;
  MemoryChunk units_;
  MemoryChunk hash_image_;
  MemoryChunk values_;
  DoubleArray array_;
  MinimalPerfectHash hash_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TRIE_DARTS_CLONE_DARTS_CLONE_TRIE_H_
