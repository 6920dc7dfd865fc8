// The "VariableValueLengthTrie" kind gives an editable trie values of a record length chosen when
// it is built. An inner trie (normally the double-array kind) maps each key to the byte offset of
// its record in a value store of equal-sized records; every operation forwards to the inner trie
// and translates values through the store. Records are appended and never reclaimed: an update
// writes a key's record in place, a removed key's record stays.
//
//   the inner trie in the trie-in-container layout (its type name, its image, padding to 8)
//   the value store in the same layout ("FixedPhraseTable")
#ifndef KEYLATTICE_TRIE_VARIABLE_VALUE_LENGTH_VARIABLE_VALUE_LENGTH_TRIE_H_
#define KEYLATTICE_TRIE_VARIABLE_VALUE_LENGTH_VARIABLE_VALUE_LENGTH_TRIE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "storage/memory_chunk.h"
#include "storage/phrase_table.h"
#include "trie/trie_interface.h"

namespace i18n_input::engine::hmm {

class VariableValueLengthTrie : public TrieInterface {
 public:
  static constexpr char kTypeName[] = "VariableValueLengthTrie";

  VariableValueLengthTrie() = default;
  // A loaded trie from built parts.
  VariableValueLengthTrie(std::unique_ptr<TrieInterface> inner,
                          std::unique_ptr<PhraseTableInterface> store);
  ~VariableValueLengthTrie() override = default;

  std::string GetTypeName() const override { return kTypeName; }
  uint64_t Load(const MemoryChunk& image) override;
  bool Save(StoragePersisterInterface* writer) const override;
  uint64_t GetSerializedSize() const override;
  uint64_t GetNumKeys() const override;
  IteratorPtr NewIterator(uint32_t type) const override;
  BFSIteratorPtr NewBFSIterator(const BFSIteratorOptions& options) const override;
  bool GetKey(uint32_t id, std::string* key) const override;
  bool GetValue(uint32_t id, uint64_t value_index, MemoryChunk* value) const override;
  bool Lookup(const char* key, uint64_t length, uint32_t* id) const override;
  bool IsValidKey(const char* key, uint64_t length) const override;
  bool IsValidSearchKey(const char* key, uint64_t length) const override;
  EditorPtr NewEditor() override;

  // Copies the record that an inner value (its 4-byte offset) names into `value`.
  bool RecordOf(const MemoryChunk& inner_value, MemoryChunk* value) const;
  PhraseTableInterface* store() { return store_.get(); }

 private:
  bool loaded_ = false;
  std::unique_ptr<TrieInterface> inner_;
  std::unique_ptr<PhraseTableInterface> store_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TRIE_VARIABLE_VALUE_LENGTH_VARIABLE_VALUE_LENGTH_TRIE_H_
