// The editable trie: a double array of (base, check) units over a configurable byte alphabet,
// with one u32 value per key kept in the unit that ends the key. The value trie of the user
// dictionaries, edited while the user types, and saved as a self-checking image (da_units.h).
//
// Key ids are the indexes of the key ends. An insertion may move the end of another key; the
// editor reports every such move through its callback, after the move.
#ifndef KEYLATTICE_TRIE_DA_DA_TRIE_H_
#define KEYLATTICE_TRIE_DA_DA_TRIE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "base/callback.h"
#include "storage/memory_chunk.h"
#include "storage/persister.h"
#include "trie/da/da_free_units.h"
#include "trie/da/da_units.h"
#include "trie/trie_interface.h"

namespace i18n_input::engine::hmm {

class DATrie : public TrieInterface {
 public:
  class IteratorBase;
  class ExactMatchIterator;
  class PrefixMatchIterator;
  class BFSIteratorBase;
  class BFSExactMatchIterator;
  class BFSPrefixIterator;

  DATrie() = default;
  ~DATrie() override = default;
  DATrie(const DATrie&) = delete;
  DATrie& operator=(const DATrie&) = delete;

  std::string GetTypeName() const override { return "DATrie"; }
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

  // Makes the trie loaded and empty over the given alphabet; the wildcard byte is left out of it
  // and byte 0 is always in it. False only when memory runs out, and then nothing changed.
  bool Initialize(const uint8_t* alphabet, uint64_t count, uint8_t wildcard);
  // Stores the key with the value (a present key gets the new value) and writes its id.
  bool Insert(const char* key, uint64_t length, uint32_t value, uint32_t* id,
              Callback2<unsigned, unsigned>* moved);
  // Replaces the value of a present key.
  bool Update(const char* key, uint64_t length, uint32_t value);
  bool Remove(const char* key, uint64_t length);

  bool loaded() const { return loaded_; }

  // The walks and orders that the iterators share.
  // Follows the text from `start`; byte 0 is taken without the alphabet test, so a walk can step
  // onto a key end. The unit reached, or 0.
  uint32_t Walk(const char* text, uint64_t length, uint32_t start) const;
  // The key end of node `s`, or 0; its value goes to `value` when not null.
  uint32_t KeyEndOf(uint32_t s, uint32_t* value) const;
  // The first key in prefix order that starts with the key, or 0.
  uint32_t FirstKeyWithPrefix(const char* prefix, uint64_t length, uint32_t* prefix_unit) const;
  // The first key end below node `s` in prefix order, or 0.
  uint32_t FirstKeyBelow(uint32_t s) const;
  // The key end after `key_end` in prefix order among those below node `prefix_unit`, or 0.
  uint32_t NextKeyAfter(uint32_t key_end, uint32_t prefix_unit) const;
  // Writes a value as its 4 bytes; false when the chunk cannot take them.
  static bool WriteValue(uint32_t word, MemoryChunk* value);
  // The value of a key end.
  uint32_t ValueOf(uint32_t key_end) const { return static_cast<uint32_t>(units().base(key_end)); }

 private:
  friend class DATrieEditing;

  da::ConstUnits units() const;
  uint32_t HeaderU32(uint64_t field) const {
    return LoadUnaligned<uint32_t>(header_.data() + field);
  }
  uint32_t num_units() const { return HeaderU32(da::kNumUnitsField); }
  uint32_t alphabet_size() const { return HeaderU32(da::kAlphabetSizeField); }
  uint8_t ByteOfCode(uint32_t code) const {
    return static_cast<uint8_t>(header_.data()[da::kCodeToByteTable + code]);
  }
  uint8_t CodeOfByte(uint8_t byte) const {
    return static_cast<uint8_t>(header_.data()[da::kByteToCodeTable + byte]);
  }
  bool InAlphabet(uint8_t byte) const { return byte != 0 && CodeOfByte(byte) != 0; }
  uint64_t Checksum() const;
  uint32_t FirstKeyBelow(uint32_t s, int depth) const;

  bool loaded_ = false;
  MemoryChunk header_;
  // At least n units; an edited trie keeps spare capacity past them.
  MemoryChunk units_;
  // The free list as a set, made by the first edit after `Initialize` or `Load` and kept equal to
  // the list by every edit after it.
  std::unique_ptr<da::FreeUnits> free_units_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TRIE_DA_DA_TRIE_H_
