// The read-only dictionary whose key strings and value strings all live as keys of one trie.
// Side tables read in place from the image say which trie strings are values, which values
// belong to which key, and carry a payload byte per (key, value) entry, an optional fingerprint
// per value and a fixed-width data record per value. Images come from outside the library; the
// dictionary saves only what it loaded.
//
// Terms: a string's trie id is its key id in the trie. The key-value table lists the entries,
// each a value trie id and a payload byte, the entries of one key one after the other: the key's
// range (start, count). A key whose count is 0 is its own single value (an identity entry): it
// has no table entry, and its entry ids carry the position 511.
//
// Image, every item starting on a multiple of 8 (a sized chunk is a u64 size S, S bytes and zero
// padding to 8):
//
//   header            u32 length and bytes of the trie kind, padding to 8, u32 entry count N,
//                     u32 token category, u8 fingerprints present, u8 compacted layout, u8 value
//                     only, u8 carried flag, u8 read-only flag, padding to 8
//   node vector       sized chunk: the value trie id of each entry: N u32, or a packed vector
//                     image in the compacted layout                          (not value only)
//   payload table     sized chunk: N payload bytes                           (not value only)
//   range index       sized chunk: a stored bit vector, one 1 and count(i) 0s for each trie id i,
//                     then a final 1                         (compacted layout, not value only)
//   trie              the image of its kind, padding to 8
//   node flags        sized chunk: a packed vector image, one word per trie id; bit 0 marks values
//   fingerprints      sized chunk: a bitmap-indexed vector of u16 per value (fingerprints present)
//   value data        sized chunk: a bitmap-indexed vector of the values' data records
//
// Outside the compacted layout a key's range is its trie value, a u32 with the count in the low
// 9 bits and the start above them.
#ifndef KEYLATTICE_DICTIONARY_SINGLE_TRIE_STATIC_DICTIONARY_H_
#define KEYLATTICE_DICTIONARY_SINGLE_TRIE_STATIC_DICTIONARY_H_

#include <cstdint>
#include <memory>
#include <string>

#include "dictionary/dictionary_interface.h"
#include "dictionary/header_fields.h"
#include "dictionary/single_trie_tables.h"
#include "storage/flat_vector.h"
#include "storage/memory_chunk.h"
#include "trie/trie_interface.h"

namespace i18n_input::engine::hmm {

class SingleTrieStaticDictionary : public DictionaryInterface {
 public:
  static constexpr char kClassName[] = "SingleTrieStaticDictionary";

  struct Header : StaticHeaderFields {
    std::string trie_type;
  };

  using Range = MappedBitVector::Range;

  class KeyIterator;
  class ValueIterator;
  class BFSKeyIterator;
  class BFSValueIterator;
  class TraversableLexiconImpl;

  SingleTrieStaticDictionary();
  ~SingleTrieStaticDictionary() override;
  SingleTrieStaticDictionary(const SingleTrieStaticDictionary&) = delete;
  SingleTrieStaticDictionary& operator=(const SingleTrieStaticDictionary&) = delete;

  uint64_t Load(const MemoryChunk& image) override;
  bool Save(StoragePersisterInterface* writer) const override;
  uint64_t GetSerializedSize() const override;
  uint32_t GetNumEntries() const override { return loaded_ ? header_.num_entries : 0; }
  uint32_t GetTokenCategory() const override { return loaded_ ? header_.token_category : 0; }
  bool IsReadOnly() const override { return !loaded_ || header_.read_only_flag != 0; }
  IteratorPtr NewKeyIterator(uint32_t type) const override;
  IteratorPtr NewValueIterator(uint32_t type) const override;
  BFSIteratorPtr NewBFSKeyIterator(const TrieInterface::BFSIteratorOptions& options) const override;
  BFSIteratorPtr NewBFSValueIterator(
      const TrieInterface::BFSIteratorOptions& options) const override;
  bool GetKeyById(uint64_t id, std::string* key) const override;
  bool GetValueById(uint64_t id, std::string* value) const override;
  bool GetPayloadById(uint64_t id, MemoryChunk* payload) const override;
  bool GetValueDataById(uint64_t id, MemoryChunk* value_data) const override;
  bool GetFingerprintById(uint64_t id, uint16_t* fingerprint) const override;
  EditorPtr NewEditor() override { return nullptr; }
  std::unique_ptr<keyboard::decoder::LexiconInterface> NewTraversableLexicon() const override;

  // What the iterators and the lexicon read; each checks its id against its table and gives
  // false when not loaded.
  //
  // The range of a trie string. Outside the compacted layout a string without a trie value has
  // the range (0, 0); an id that names no string has none.
  bool GetRange(uint32_t trie_id, Range* range) const;
  // Whether the entries of a key with this range lie in the table: an identity entry, or a range
  // that ends within it.
  bool HasEntries(const Range& range) const;
  bool IsValue(uint32_t trie_id) const;
  // The value trie id of table entry `index`.
  bool GetEntryValueId(uint32_t index, uint32_t* value_id) const;
  // The payload byte of table entry `index`; a null `payload` only asks whether it exists.
  bool GetEntryPayload(uint32_t index, MemoryChunk* payload) const;
  // An identity entry's payload: the byte of the last table entry.
  bool GetIdentityPayload(MemoryChunk* payload) const;
  bool GetString(uint32_t trie_id, std::string* text) const;
  // The value's data record, a view of the image.
  bool GetValueData(uint32_t value_id, MemoryChunk* value_data) const;
  bool GetValueFingerprint(uint32_t value_id, uint16_t* fingerprint) const;

  bool loaded() const { return loaded_; }
  const Header& header() const { return header_; }
  const TrieInterface* trie() const { return trie_.get(); }

 private:
  struct Parts;

  bool Adopt(Parts parts);
  // The value trie id that an entry id or a value id names.
  bool ResolveValueId(uint64_t id, uint32_t* value_id) const;
  bool EntryIndexOf(uint64_t id, uint32_t* index) const;

  bool loaded_ = false;
  Header header_;
  std::unique_ptr<TrieInterface> trie_;
  // The stored chunks, written back as they were loaded.
  MemoryChunk node_vector_chunk_;
  MemoryChunk payload_table_;
  MemoryChunk range_index_chunk_;
  MemoryChunk node_flags_chunk_;
  MemoryChunk fingerprints_chunk_;
  MemoryChunk value_data_chunk_;
  // Views of them. The basic layout reads the node vector as u32s, the compacted one through
  // `compact_nodes_`.
  FlatVector compact_nodes_;
  MappedBitVector range_index_;
  FlatVector node_flags_;
  BitmapIndexedVector fingerprints_;
  BitmapIndexedVector value_data_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DICTIONARY_SINGLE_TRIE_STATIC_DICTIONARY_H_
