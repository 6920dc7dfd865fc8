// The "MultiValueTrie" kind lets one key carry several u32 values. An inner trie of any kind,
// named in the image, holds for each key either its only value or, with bit 30 set, a reference
// to a run of values in a table of its own: the low P bits give the run's first entry, the next
// C bits its length (P + C at most 30). Iteration visits every value of every matching key, one
// entry per value, and reports each value's position within its key. Read only once built.
//
//   u32 T (values in the table), u32 P, u32 C, u32 L, L bytes of the inner type name,
//   zero padding to 8; the inner trie's image, zero padding to 8; T u32 values, padding to 8
#ifndef KEYLATTICE_TRIE_MULTI_VALUE_MULTI_VALUE_TRIE_H_
#define KEYLATTICE_TRIE_MULTI_VALUE_MULTI_VALUE_TRIE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "storage/memory_chunk.h"
#include "trie/trie_interface.h"

namespace i18n_input::engine::hmm {

class MultiValueTrie : public TrieInterface {
 public:
  static constexpr char kTypeName[] = "MultiValueTrie";
  // An inner value with this bit refers to a run of the table.
  static constexpr uint32_t kRunFlag = 1u << 30;
  // P + C may not exceed this.
  static constexpr uint32_t kMaxRunBits = 30;

  struct Metadata {
    uint32_t num_values = 0;    // T
    uint32_t pointer_bits = 0;  // P
    uint32_t count_bits = 0;    // C
    std::string inner_type_name;
  };

  MultiValueTrie() = default;
  // A loaded trie from built parts; `table` holds metadata.num_values u32 values.
  MultiValueTrie(Metadata metadata, std::unique_ptr<TrieInterface> inner, MemoryChunk table);
  ~MultiValueTrie() override = default;

  std::string GetTypeName() const override { return kTypeName; }
  uint64_t Load(const MemoryChunk& image) override;
  bool Save(StoragePersisterInterface* writer) const override;
  uint64_t GetSerializedSize() const override;
  uint64_t GetNumKeys() const override;
  IteratorPtr NewIterator(uint32_t type) const override;
  bool GetKey(uint32_t id, std::string* key) const override;
  // The value at `value_index` of the key's run, or its only value whatever the index.
  bool GetValue(uint32_t id, uint64_t value_index, MemoryChunk* value) const override;
  bool Lookup(const char* key, uint64_t length, uint32_t* id) const override;
  bool IsValidKey(const char* key, uint64_t length) const override;
  bool IsValidSearchKey(const char* key, uint64_t length) const override;
  EditorPtr NewEditor() override { return nullptr; }

  // A run of the table: its first entry and its length; false for a single value.
  bool RunOf(uint32_t inner_value, uint64_t* offset, uint64_t* count) const;
  const MemoryChunk& table() const { return table_; }

 private:
  bool loaded_ = false;
  Metadata metadata_;
  std::unique_ptr<TrieInterface> inner_;
  MemoryChunk table_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TRIE_MULTI_VALUE_MULTI_VALUE_TRIE_H_
