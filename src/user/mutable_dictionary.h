// The two-trie mutable dictionary: the editable store inside a double-trie user dictionary.
//
// Each distinct key string is a node of the key trie and each distinct value string a node of
// the value trie (node values as in mutable_dictionary_format.h). An entry (k, v) is one record
// in k's list and one in v's list:
//
//   key record    u32 node id of v in the value trie, then the payload
//   value record  u32 node id of k in the key trie
//
// Lists keep insertion order. Records are only appended or rewritten in place; those of a
// removed entry stay in the record tables, unreferenced.
//
// Made empty and unloaded by the registry ("MutableDictionary"), then loaded from an image, or
// made loaded from its parts by a builder. Iterators and editors borrow the parts and must be
// released before the dictionary is destroyed or loaded again. Nothing inside locks: the owner
// serializes every call.
#ifndef KEYLATTICE_USER_MUTABLE_DICTIONARY_H_
#define KEYLATTICE_USER_MUTABLE_DICTIONARY_H_

#include <cstdint>
#include <memory>
#include <string>

#include "proto/mutable_dictionary_metadata.pb.h"
#include "storage/p_table.h"
#include "storage/phrase_table.h"
#include "trie/trie_interface.h"
#include "user/mutable_dictionary_base.h"
#include "user/mutable_dictionary_format.h"

namespace i18n_input::engine::hmm {

class MutableDictionary : public MutableDictionaryBase {
 public:
  static constexpr char kClassName[] = "MutableDictionary";

  // One side of every entry: the trie of its strings, their entry lists and the records.
  struct Side {
    std::unique_ptr<TrieInterface> trie;
    std::unique_ptr<PTable> slots;
    std::unique_ptr<PhraseTableInterface> records;

    bool complete() const { return trie != nullptr && slots != nullptr && records != nullptr; }
  };

  // Empty and unloaded, with default metadata.
  MutableDictionary();
  // Loaded, from the metadata and the parts that a builder made; unloaded when a part is
  // missing.
  MutableDictionary(const proto::MutableDictionaryMetaData& metadata, Side key_side,
                    Side value_side);
  ~MutableDictionary() override;
  MutableDictionary(const MutableDictionary&) = delete;
  MutableDictionary& operator=(const MutableDictionary&) = delete;

  IteratorPtr NewKeyIterator(uint32_t type) const override;
  IteratorPtr NewValueIterator(uint32_t type) const override;
  BFSIteratorPtr NewBFSKeyIterator(const TrieInterface::BFSIteratorOptions& options) const override;
  bool GetKeyById(uint64_t id, std::string* key) const override;
  bool GetValueById(uint64_t id, std::string* value) const override;
  bool GetPayloadById(uint64_t id, MemoryChunk* payload) const override;
  bool GetValueDataById(uint64_t id, MemoryChunk* value_data) const override;
  bool GetFingerprintById(uint64_t id, uint16_t* fingerprint) const override;
  EditorPtr NewEditor() override;

  uint32_t GetValueEntryCount(uint64_t entry_id) const override;
  bool FindPayload(TextSpan key, TextSpan value, MemoryChunk* payload) const override;

  // The iterators and the editor.
  template <typename TrieIterator>
  class CommonIterator;
  class DFSIteratorBase;
  class BFSIteratorBase;
  template <typename Base>
  class KeyIteratorImpl;
  template <typename Base>
  class ValueIteratorImpl;
  class EditorImpl;

 private:
  // The fixed sizes that follow from the metadata.
  struct Layout {
    uint32_t payload_size = 0;
    uint32_t value_data_size = 0;
    bool key_fingerprints = false;
    bool value_fingerprints = false;

    uint64_t key_node_size() const;
    uint64_t value_node_size() const;
    // Where the value data starts in a value node.
    uint64_t value_data_offset() const;
    uint64_t key_record_size() const { return mutable_dictionary::kNodeIdSize + payload_size; }
    static constexpr uint64_t kValueRecordSize = mutable_dictionary::kNodeIdSize;
  };

  // An entry's record as seen from one of its nodes.
  struct Resolved {
    uint32_t node = 0;
    uint32_t counterpart = 0;
    const char* record = nullptr;
  };

  // Null for metadata that no dictionary can hold (negative sizes, counts).
  static bool MakeLayout(const proto::MutableDictionaryMetaData& metadata, Layout* layout);
  // Whether the parts agree with the layout's record and node sizes.
  static bool PartsFitLayout(const Layout& layout, const Side& key_side, const Side& value_side);
  uint64_t ReadImage(const MemoryChunk& image, uint32_t major) override;
  bool WriteImage(StoragePersisterInterface* writer) const override;
  uint64_t SizeOfImage(uint32_t major) const override;

  const Side& side(bool key_side) const { return key_side ? key_ : value_; }
  uint64_t node_size(bool key_side) const {
    return key_side ? layout_.key_node_size() : layout_.value_node_size();
  }
  uint64_t record_size(bool key_side) const {
    return key_side ? layout_.key_record_size() : Layout::kValueRecordSize;
  }
  // The node value and list of a node; false for a node without a sound value.
  bool ReadNode(bool key_side, uint32_t node, MemoryChunk* node_value,
                mutable_dictionary::EntryList* list) const;
  // The record table offset held in slot `position` of a list.
  bool RecordOffset(bool key_side, const mutable_dictionary::EntryList& list, uint32_t position,
                    uint32_t* offset) const;
  // The record in slot `position` of a list.
  const char* ReadRecord(bool key_side, const mutable_dictionary::EntryList& list,
                         uint32_t position) const;
  // The position of the record whose counterpart is `counterpart`, or false.
  bool FindRecord(bool key_side, const mutable_dictionary::EntryList& list, uint32_t counterpart,
                  uint32_t* position, const char** record) const;
  bool Resolve(uint64_t id, Resolved* resolved) const;
  // The payload of (key node, value node), read from the key's list.
  bool ReadPayload(uint32_t key_node, uint32_t value_node, MemoryChunk* payload) const;
  // The value data or the fingerprint of a value node.
  bool ReadValueData(uint32_t value_node, MemoryChunk* value_data) const;
  bool ReadFingerprint(uint32_t value_node, uint16_t* fingerprint) const;
  bool ReadValueDataFrom(const MemoryChunk& value_node_value, MemoryChunk* value_data) const;
  bool ReadFingerprintFrom(const MemoryChunk& value_node_value, uint16_t* fingerprint) const;

  Layout layout_;
  Side key_;
  Side value_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_USER_MUTABLE_DICTIONARY_H_
