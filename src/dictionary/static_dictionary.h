// The read-only dictionary of two tries: a key trie that gives each key string a key id, and a
// value trie that holds each distinct value string once, with the value's raw data as its trie
// value. Between them, the key-value node table gives the value id of every entry, the payload
// table one byte per entry, and the optional fingerprint table a 16-bit checksum per value id.
// The entries of one key occupy consecutive entry indices. The image is read in place.
//
// Image, every part zero-padded to a multiple of 8:
//
//   header        u32 length and bytes of the key trie kind, the same for the value trie kind,
//                 u32 entry count N, u32 token category, u8 fingerprints present, u8 compacted
//                 layout, u8 value only, u8 carried flag, u8 read-only flag
//   key trie      the image of its kind                                  (not value only)
//   node table    u64 size S, then S bytes: basic layout N u32 value ids;  (not value only)
//                 compacted layout a packed vector image
//   payloads      N bytes                                                (not value only)
//   range index   packed vector images of A, then of B          (compacted, not value only)
//   value trie    the image of its kind
//   fingerprints  one u16 per value id                                   (fingerprints present)
//
// Basic layout: a key's trie value is the u32 (first entry index << 9) | count. Compacted layout:
// the entries are numbered in key id order and the key trie holds no values; A lists the key ids
// of the keys with more than one value, then the number of keys, and B the first entry index of
// each of them, then N.
#ifndef KEYLATTICE_DICTIONARY_STATIC_DICTIONARY_H_
#define KEYLATTICE_DICTIONARY_STATIC_DICTIONARY_H_

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "dictionary/dictionary_interface.h"
#include "dictionary/entry_id.h"
#include "dictionary/header_fields.h"
#include "storage/flat_vector.h"
#include "storage/memory_chunk.h"
#include "trie/trie_interface.h"

namespace i18n_input::engine::hmm {

class StaticDictionary : public DictionaryInterface {
 public:
  static constexpr char kClassName[] = "StaticDictionary";

  struct Header : StaticHeaderFields {
    std::string key_trie_type;
    std::string value_trie_type;
  };

  // Everything a loaded dictionary holds; a load or a build fills one and hands it over whole.
  struct Parts {
    Header header;
    std::unique_ptr<TrieInterface> key_trie;
    std::unique_ptr<TrieInterface> value_trie;
    MemoryChunk node_table;
    MemoryChunk payloads;
    MemoryChunk fingerprints;
    FlatVector range_keys;
    FlatVector range_starts;
  };

  // The entries of one key: entry indices first ... first + count - 1.
  struct Range {
    uint32_t first = 0;
    uint32_t count = 0;

    bool operator==(const Range&) const = default;
  };

  class KeyIterator;
  class ValueIterator;
  class BFSKeyIterator;
  class BFSValueIterator;

  StaticDictionary() = default;
  ~StaticDictionary() override;
  StaticDictionary(const StaticDictionary&) = delete;
  StaticDictionary& operator=(const StaticDictionary&) = delete;

  // A loaded dictionary made of built parts; null when the parts do not agree with each other.
  static std::unique_ptr<StaticDictionary> FromParts(Parts parts);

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
  // The value trie holds each distinct value string once. An id past the value trie, which a
  // damaged node table may give, names no string and so is no value id.
  bool GetValueIdById(uint64_t id, uint32_t* value_id) const override {
    return value_id != nullptr && GetValueIdOf(id, value_id) && IsValueId(*value_id);
  }
  bool IsValueId(uint32_t value_id) const { return value_id < num_values_; }
  EditorPtr NewEditor() override { return nullptr; }

  // What the iterators read. Each checks its id against the tables; false when not loaded. The
  // reads of single table cells are inline: a merge makes them for every entry.
  bool GetRange(uint32_t key_id, Range* range) const {
    // The basic layout keeps each key's range as its trie value; most kinds of key trie keep
    // those in one table, read here in place rather than through the trie.
    if (has_key_table_ && header_.compacted == 0) {
      const TrieInterface::ValueTable& table = key_table_;
      const uint64_t offset = uint64_t{key_id} * table.value_size;
      if (key_id >= table.num_keys || table.value_size < sizeof(uint32_t) || offset > table.size ||
          table.size - offset < table.value_size) {
        return false;
      }
      const auto packed = LoadUnaligned<uint32_t>(table.bytes + offset);
      range->first = packed >> dictionary_utils::kNumValuesPerKeyBits;
      range->count = packed & dictionary_utils::kPositionMask;
      return true;
    }
    return GetRangeThroughTrie(key_id, range);
  }
  bool GetEntryValueId(uint32_t entry, uint32_t* value_id) const {
    if (!loaded_ || header_.value_only != 0 || entry >= header_.num_entries) return false;
    if (header_.compacted != 0) {
      if (entry >= compact_nodes_.size()) return false;
      *value_id = compact_nodes_.Get(entry);
      return true;
    }
    *value_id = LoadUnaligned<uint32_t>(node_bytes_ + uint64_t{entry} * kValueIdBytes);
    return true;
  }
  // A null `payload` only asks whether the entry exists.
  bool GetEntryPayload(uint32_t entry, MemoryChunk* payload) const;
  bool GetEntryPayloadByte(uint32_t entry, uint8_t* byte) const {
    if (!loaded_ || header_.value_only != 0 || entry >= header_.num_entries) return false;
    *byte = static_cast<uint8_t>(payload_bytes_[entry]);
    return true;
  }
  bool GetValueFingerprint(uint32_t value_id, uint16_t* fingerprint) const {
    if (!loaded_ || header_.has_fingerprints == 0 || value_id >= num_values_) return false;
    if (fingerprint != nullptr) {
      std::memcpy(fingerprint, fingerprint_bytes_ + uint64_t{value_id} * kFingerprintBytes,
                  kFingerprintBytes);
    }
    return true;
  }
  bool GetValueString(uint32_t value_id, std::string* value) const;
  // What a merge reads of entry `entry` besides its id: the payload byte, fingerprint, value
  // word and value id, each as its single read above gives it, with their common checks made
  // once.
  void ReadEntryCells(uint32_t entry, DictionaryEntryFields* fields) const {
    const bool has_cells = loaded_ && header_.value_only == 0 && entry < header_.num_entries;
    fields->has_payload_byte = has_cells;
    uint32_t value_id = 0;
    bool has_value_id = has_cells;
    if (has_cells) {
      fields->payload_byte = static_cast<uint8_t>(payload_bytes_[entry]);
      if (header_.compacted == 0) {
        value_id = LoadUnaligned<uint32_t>(node_bytes_ + uint64_t{entry} * kValueIdBytes);
      } else if (entry < compact_nodes_.size()) {
        value_id = compact_nodes_.Get(entry);
      } else {
        has_value_id = false;
      }
    }
    const bool is_value_id = has_value_id && IsValueId(value_id);
    fields->has_fingerprint = is_value_id && header_.has_fingerprints != 0;
    if (fields->has_fingerprint) {
      std::memcpy(&fields->fingerprint, fingerprint_bytes_ + uint64_t{value_id} * kFingerprintBytes,
                  kFingerprintBytes);
    }
    if (!has_value_id || !GetValueWord(value_id, &fields->value_word)) fields->value_word = 0;
    fields->has_value_id = is_value_id;
    fields->value_id = is_value_id ? value_id : 0;
  }
  bool GetValueData(uint32_t value_id, MemoryChunk* value_data) const;
  // The value data's first eight bytes as a little-endian word, zero-padded.
  // Inline where the value trie keeps a value table (only a loaded dictionary has one).
  bool GetValueWord(uint32_t value_id, uint64_t* word) const {
    if (has_value_table_) return value_table_.ReadWord(value_id, word);
    return GetValueWordThroughTrie(value_id, word);
  }

  bool loaded() const { return loaded_; }
  const Header& header() const { return header_; }

 private:
  static constexpr uint64_t kValueIdBytes = sizeof(uint32_t);
  static constexpr uint64_t kFingerprintBytes = sizeof(uint16_t);

  bool Adopt(Parts parts);
  bool GetEntryIndex(uint64_t id, uint32_t* entry) const;
  bool GetValueIdOf(uint64_t id, uint32_t* value_id) const;
  bool GetCompactedRange(uint32_t key_id, Range* range) const;
  // `GetRange` where the key trie keeps no value table, or the layout is compacted.
  bool GetRangeThroughTrie(uint32_t key_id, Range* range) const;
  bool GetValueWordThroughTrie(uint32_t value_id, uint64_t* word) const;

  bool loaded_ = false;
  Header header_;
  std::unique_ptr<TrieInterface> key_trie_;
  std::unique_ptr<TrieInterface> value_trie_;
  // The basic layout reads the node table as u32s; the compacted one through `compact_nodes_`.
  MemoryChunk node_table_;
  FlatVector compact_nodes_;
  MemoryChunk payloads_;
  MemoryChunk fingerprints_;
  // Views of the tables' bytes and the value count, taken once the parts are adopted: the
  // iterators read them for every entry.
  const char* node_bytes_ = nullptr;
  const char* payload_bytes_ = nullptr;
  const char* fingerprint_bytes_ = nullptr;
  uint64_t num_values_ = 0;
  // The value trie's records, where it keeps them in one table.
  TrieInterface::ValueTable value_table_;
  bool has_value_table_ = false;
  // The same for the key trie, whose values are the key ranges of the basic layout.
  TrieInterface::ValueTable key_table_;
  bool has_key_table_ = false;
  FlatVector range_keys_;
  FlatVector range_starts_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DICTIONARY_STATIC_DICTIONARY_H_
