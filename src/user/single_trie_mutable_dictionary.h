// The one-trie mutable dictionary: the editable store inside a single-trie user dictionary. Key
// strings and value strings are nodes of one trie, a string used both ways being one node, and
// every entry is one record shared by the lists of its key and its value (single_trie_parts.h).
// It keeps no value data.
//
// Image, each piece starting at a multiple of 8 (pieces as in mutable_dictionary_format.h):
//
//   metadata | trie | slot table | record table
//
// Made empty and unloaded by the registry ("SingleTrieMutableDictionary"), then loaded from an
// image, or made loaded from its parts by its builder. Iterators and editors borrow the parts and
// must be released before the dictionary is destroyed or loaded again. Nothing inside locks: the
// owner serializes every call.
#ifndef KEYLATTICE_USER_SINGLE_TRIE_MUTABLE_DICTIONARY_H_
#define KEYLATTICE_USER_SINGLE_TRIE_MUTABLE_DICTIONARY_H_

#include <cstdint>
#include <memory>
#include <string>

#include "proto/mutable_dictionary_metadata.pb.h"
#include "storage/p_table.h"
#include "storage/phrase_table.h"
#include "trie/trie_interface.h"
#include "user/mutable_dictionary_base.h"
#include "user/single_trie_parts.h"

namespace i18n_input::engine::hmm {

class SingleTrieMutableDictionary : public MutableDictionaryBase {
 public:
  static constexpr char kClassName[] = "SingleTrieMutableDictionary";

  // Empty and unloaded, with default metadata.
  SingleTrieMutableDictionary();
  // Loaded, from the metadata and the parts that a builder made; unloaded when a part is missing
  // or does not fit the metadata.
  SingleTrieMutableDictionary(const proto::MutableDictionaryMetaData& metadata,
                              std::unique_ptr<TrieInterface> trie, std::unique_ptr<PTable> slots,
                              std::unique_ptr<PhraseTableInterface> records);
  ~SingleTrieMutableDictionary() override;
  SingleTrieMutableDictionary(const SingleTrieMutableDictionary&) = delete;
  SingleTrieMutableDictionary& operator=(const SingleTrieMutableDictionary&) = delete;

  IteratorPtr NewKeyIterator(uint32_t type) const override;
  IteratorPtr NewValueIterator(uint32_t type) const override;
  BFSIteratorPtr NewBFSKeyIterator(const TrieInterface::BFSIteratorOptions& options) const override;
  bool GetKeyById(uint64_t id, std::string* key) const override;
  bool GetValueById(uint64_t id, std::string* value) const override;
  bool GetPayloadById(uint64_t id, MemoryChunk* payload) const override;
  // There is no value data.
  bool GetValueDataById(uint64_t id, MemoryChunk* value_data) const override;
  bool GetFingerprintById(uint64_t id, uint16_t* fingerprint) const override;
  EditorPtr NewEditor() override;

  // The entries of the node in the id's role only.
  uint32_t GetValueEntryCount(uint64_t entry_id) const override;
  bool FindPayload(TextSpan key, TextSpan value, MemoryChunk* payload) const override;

 private:
  // The parts as a loaded dictionary holds them.
  struct Store {
    std::unique_ptr<TrieInterface> trie;
    std::unique_ptr<PTable> slots;
    std::unique_ptr<PhraseTableInterface> records;
  };

  // Whether the parts can serve the metadata: sound sizes and counts, records of the payload
  // size, node values of 6 bytes.
  static bool Fits(const proto::MutableDictionaryMetaData& metadata, const Store& store);
  // Parts whose record or node sizes disagree with the metadata are refused.
  uint64_t ReadImage(const MemoryChunk& image, uint32_t major) override;
  bool WriteImage(StoragePersisterInterface* writer) const override;
  uint64_t SizeOfImage(uint32_t major) const override;
  single_trie::Parts parts() const;
  IteratorPtr NewDFSIterator(uint32_t type, bool key_side) const;
  // The record of an entry id: the id's node, its list and the entry of the id's role and rank.
  bool Resolve(uint64_t id, single_trie::Record* record) const;
  // The fingerprint stored with a value node.
  bool ReadFingerprint(uint32_t node, uint16_t* fingerprint) const;

  Store store_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_USER_SINGLE_TRIE_MUTABLE_DICTIONARY_H_
