// The abstract dictionary of (key, value) entries behind the static dictionaries, the generation
// model and the user dictionaries. Keys are what the user types, in the engine's key encoding;
// values are words. Each entry carries a payload, and each value may carry raw value data and a
// 16-bit fingerprint. Ids follow entry_id.h.
//
// Dictionaries are created by class name (`DictionaryRegisterer`) and then loaded, or are made
// loaded by a builder (`DictionaryBuilderInterface`). Every query on a dictionary that is not
// loaded answers false, 0 or null. Iterators and editors hold their dictionary by plain pointer,
// must be released before it is destroyed, and come back as `ReleasedPtr`s.
#ifndef KEYLATTICE_DICTIONARY_DICTIONARY_INTERFACE_H_
#define KEYLATTICE_DICTIONARY_DICTIONARY_INTERFACE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/registerer.h"
#include "base/text_span.h"
#include "dictionary/entry_id.h"
#include "storage/framing.h"
#include "storage/memory_chunk.h"
#include "storage/persister.h"
#include "trie/lexicon_interface.h"
#include "trie/trie_interface.h"

namespace i18n_input::engine::hmm {

// The version record that heads a user dictionary file; the dictionaries that keep versions
// load and measure themselves by it.
struct DictionaryVersion {
  uint64_t checksum = 0;
  uint32_t major = 0;
  uint32_t minor = 0;
};

// The id, fingerprint, payload byte and value word of one entry, as the iterators' getters of
// those names give them; a value word of 0 when there is no value data. Kinds that know the
// entry's value id at hand also give it, as the dictionary's `GetValueIdById` would for the id.
struct DictionaryEntryFields {
  uint64_t id = 0;
  uint64_t value_word = 0;
  uint32_t value_id = 0;
  uint16_t fingerprint = 0;
  uint8_t payload_byte = 0;
  bool has_fingerprint = false;
  bool has_payload_byte = false;
  bool has_value_id = false;
};

namespace dictionary_internal {

// The default readings of a payload byte and a value word from the chunk an iterator filled.
inline bool ReadPayloadByte(bool read, const MemoryChunk& payload, uint8_t* byte) {
  if (!read || payload.size() == 0 || payload.data() == nullptr) return false;
  *byte = static_cast<uint8_t>(payload.data()[0]);
  return true;
}
inline bool ReadValueWord(bool read, const MemoryChunk& value_data, uint64_t* word) {
  if (!read || value_data.data() == nullptr) return false;
  *word = LoadLittleEndianWord(value_data.data(), value_data.size());
  return true;
}

// The default `ReadEntry`: the four getters in turn.
template <typename Iterator>
bool ReadEntryFields(Iterator& iterator, MemoryChunk* scratch, DictionaryEntryFields* fields) {
  if (!iterator.GetId(&fields->id)) return false;
  fields->has_fingerprint = iterator.GetFingerprint(&fields->fingerprint);
  fields->has_payload_byte = iterator.GetPayloadByte(scratch, &fields->payload_byte);
  if (!iterator.GetValueWord(scratch, &fields->value_word)) fields->value_word = 0;
  return true;
}

}  // namespace dictionary_internal

class DictionaryInterface {
 public:
  // Match kinds of the depth-first iterators and of `BFSIteratorOptions::type`.
  static constexpr uint32_t kExactMatch = TrieInterface::kExactMatch;
  static constexpr uint32_t kPrefixMatch = TrieInterface::kPrefixMatch;

  using EntryFields = DictionaryEntryFields;

  // A depth-first cursor over the keys (or the value strings) that equal, or start with, the text
  // accumulated by `Extend`. A key iterator stands on one entry at a time: all entries of one key,
  // in entry order, before the next key.
  class Iterator {
   public:
    // Appends the bytes to the search text and searches; false when nothing starts with it.
    virtual bool Extend(const char* bytes, uint64_t length) = 0;
    // Undoes the last successful `Extend`.
    virtual bool Pop() = 0;
    // The number of extensions not yet popped.
    virtual uint64_t GetDepth() = 0;
    // The bytes that an `Extend` may begin with: one whose bytes begin with any other fails.
    // False when the iterator can't tell, and then any byte may do.
    virtual bool GetNextBytes(ByteSet* /*bytes*/) { return false; }
    virtual bool GetKey(std::string* key) = 0;
    virtual bool GetValue(std::string* value) = 0;
    virtual bool GetPayload(MemoryChunk* payload) = 0;
    virtual bool GetValueData(MemoryChunk* value_data) = 0;
    // The payload's first byte, and the value data's first eight bytes as a little-endian word
    // (zero-padded); false when there is no payload byte or no value data. Kinds that keep them
    // in place read them directly; the others through `scratch`.
    virtual bool GetPayloadByte(MemoryChunk* scratch, uint8_t* byte) {
      return dictionary_internal::ReadPayloadByte(GetPayload(scratch), *scratch, byte);
    }
    virtual bool GetValueWord(MemoryChunk* scratch, uint64_t* word) {
      return dictionary_internal::ReadValueWord(GetValueData(scratch), *scratch, word);
    }
    // An entry id for key iterators, a value id for value iterators.
    virtual bool GetId(uint64_t* id) = 0;
    virtual bool GetFingerprint(uint16_t* fingerprint) = 0;
    // What a merge reads of the current entry, in one call: false when there is no id, and then
    // nothing else is read.
    virtual bool ReadEntry(MemoryChunk* scratch, DictionaryEntryFields* fields) {
      return dictionary_internal::ReadEntryFields(*this, scratch, fields);
    }
    // `ReadEntry` and `Next` for the current entry and every further entry of the same key: the
    // fields of those that have an id are appended to `fields` in entry order. Kinds that know
    // where a key's entries end read them in one go; the others one entry a call. May throw
    // std::bad_alloc.
    virtual void ReadKeyEntries(MemoryChunk* scratch, std::vector<DictionaryEntryFields>* fields) {
      DictionaryEntryFields entry;
      if (ReadEntry(scratch, &entry)) fields->push_back(entry);
      Next();
    }
    virtual bool Done() = 0;
    virtual void Next() = 0;
    // Forgets the search text.
    virtual void Reset() = 0;
    virtual void Release() { delete this; }
    virtual ~Iterator() = default;
  };

  // A breadth-first cursor that matches the keys against the caller's lattice; the lattice
  // operations mean what they mean for `TrieInterface::BFSIterator`, and the entry operations
  // give the dictionary's view of the current node.
  class BFSIterator {
   public:
    virtual void Expand(const BFSExpandEdge& edge) = 0;
    virtual bool MoveToLevel(int32_t level) = 0;
    virtual void Rollback(int32_t level) = 0;
    virtual bool GetCurrentNode(uint32_t* node) = 0;
    virtual bool GetEdgePath(uint32_t node, std::vector<std::pair<uint32_t, uint32_t>>* path) = 0;
    virtual bool GetNodeInfo(uint32_t node, std::pair<uint32_t, uint32_t>* info) = 0;
    virtual bool GetNodeScore(uint32_t node, float* score) = 0;
    virtual bool GetKey(std::string* key) = 0;
    virtual bool GetValue(std::string* value) = 0;
    virtual bool GetPayload(MemoryChunk* payload) = 0;
    virtual bool GetValueData(MemoryChunk* value_data) = 0;
    // As for `Iterator`.
    virtual bool GetPayloadByte(MemoryChunk* scratch, uint8_t* byte) {
      return dictionary_internal::ReadPayloadByte(GetPayload(scratch), *scratch, byte);
    }
    virtual bool GetValueWord(MemoryChunk* scratch, uint64_t* word) {
      return dictionary_internal::ReadValueWord(GetValueData(scratch), *scratch, word);
    }
    virtual bool GetId(uint64_t* id) = 0;
    virtual bool GetFingerprint(uint16_t* fingerprint) = 0;
    virtual bool ReadEntry(MemoryChunk* scratch, DictionaryEntryFields* fields) {
      return dictionary_internal::ReadEntryFields(*this, scratch, fields);
    }
    virtual bool HasValue() = 0;
    virtual void Next() = 0;
    virtual bool Done() = 0;
    virtual void SetPruner(BFSPrunerInterface* pruner) = 0;
    virtual void SetPrefixArbiter(BFSPrefixArbiterInterface* arbiter) = 0;
    virtual void Release() { delete this; }
    virtual ~BFSIterator() = default;
  };

  // In-place editing of a mutable dictionary. A null chunk is one that is not given: that part of
  // the entry stays as it is (or starts empty).
  class Editor {
   public:
    // Adds the entry, or overwrites the payload and value data of an existing one.
    virtual bool Insert(TextSpan key, TextSpan value, const MemoryChunk* payload,
                        const MemoryChunk* value_data) = 0;
    // As `Insert`, but fails when the entry does not exist.
    virtual bool Update(TextSpan key, TextSpan value, const MemoryChunk* payload,
                        const MemoryChunk* value_data) = 0;
    // Changes only the payload of an existing entry.
    virtual bool UpdatePayload(TextSpan key, TextSpan value, const MemoryChunk* payload) = 0;
    // Writes new value data for an existing value string.
    virtual bool UpdateValueData(TextSpan value, const MemoryChunk* value_data) = 0;
    // Removes the one (key, value) entry.
    virtual bool RemoveValue(TextSpan key, TextSpan value) = 0;
    virtual void Release() { delete this; }
    virtual ~Editor() = default;
  };

  using IteratorPtr = ReleasedPtr<Iterator>;
  using BFSIteratorPtr = ReleasedPtr<BFSIterator>;
  using EditorPtr = ReleasedPtr<Editor>;

  virtual ~DictionaryInterface() = default;

  // Returns the bytes consumed, 0 on failure; a refused image leaves the dictionary as it was.
  // The dictionary keeps views of `image`.
  virtual uint64_t Load(const MemoryChunk& image) = 0;
  // Loads an image whose layout the version record names. Dictionaries without versions log
  // that they do not support it and give 0.
  virtual uint64_t LoadByVersion(const MemoryChunk& image, const DictionaryVersion* version);
  // Loads the image, or starts a new empty dictionary of the category where the kind can. Kinds
  // that cannot start empty just load.
  virtual uint64_t LoadOrInitialize(const MemoryChunk& image, uint32_t /*token_category*/) {
    return Load(image);
  }
  virtual bool Save(StoragePersisterInterface* writer) const = 0;
  // The bytes that `Save` writes; 0 when not loaded.
  virtual uint64_t GetSerializedSize() const = 0;
  virtual uint64_t GetSizeByVersion(const DictionaryVersion* version) const;
  virtual uint32_t GetNumEntries() const = 0;
  // The token category of the dictionary's words, as its builder was given it.
  virtual uint32_t GetTokenCategory() const = 0;
  virtual bool IsReadOnly() const = 0;
  // Iterators of match kind `kExactMatch` or `kPrefixMatch`; null otherwise or when there is no
  // structure to walk.
  virtual IteratorPtr NewKeyIterator(uint32_t type) const = 0;
  virtual IteratorPtr NewValueIterator(uint32_t type) const = 0;
  virtual BFSIteratorPtr NewBFSKeyIterator(
      const TrieInterface::BFSIteratorOptions& options) const = 0;
  virtual BFSIteratorPtr NewBFSValueIterator(
      const TrieInterface::BFSIteratorOptions& /*options*/) const {
    return nullptr;
  }
  // Entry ids only.
  virtual bool GetKeyById(uint64_t id, std::string* key) const = 0;
  // Entry ids and value ids.
  virtual bool GetValueById(uint64_t id, std::string* value) const = 0;
  // Entry ids only.
  virtual bool GetPayloadById(uint64_t id, MemoryChunk* payload) const = 0;
  // Entry ids and value ids.
  virtual bool GetValueDataById(uint64_t id, MemoryChunk* value_data) const = 0;
  virtual bool GetFingerprintById(uint64_t id, uint16_t* fingerprint) const = 0;
  // Entry ids and value ids: the id under which the value string is kept. Two ids give equal
  // value strings exactly when they give equal value ids, so that values are compared without
  // being read. False for a dictionary that keeps no such id.
  virtual bool GetValueIdById(uint64_t /*id*/, uint32_t* /*value_id*/) const { return false; }
  // Null when the dictionary cannot change.
  virtual EditorPtr NewEditor() = 0;
  // The serialized dictionary property record kept with the dictionary.
  virtual bool GetPropertyPayload(MemoryChunk* /*payload*/) const { return false; }
  // A lexicon over the dictionary, owned by the caller and not to outlive the dictionary; null
  // for kinds that offer none.
  virtual std::unique_ptr<keyboard::decoder::LexiconInterface> NewTraversableLexicon() const {
    return nullptr;
  }
};

// Turns a list of entries into a new loaded dictionary. Builders hold no state between builds.
class DictionaryBuilderInterface {
 public:
  struct Entry {
    // May be empty: an entry with a value only. The bytes belong to the caller.
    TextSpan key;
    TextSpan value;
    MemoryChunk payload;
    // Raw data stored with the value.
    MemoryChunk value_data;
    // Written by `Build`.
    uint64_t entry_id = 0;
    uint64_t value_id = 0;
  };

  // How to build one of the dictionary's tries.
  struct TrieOptions {
    // The bytes that keys may contain; all bytes 1-255 by default.
    std::vector<uint8_t> alphabet = DefaultAlphabet();
    uint8_t wildcard = 0;
    // A trie kind (trie_factory.h).
    std::string trie_type;
    // The inner kind of the trie kinds that hold another trie.
    std::string inner_trie_type;

    static std::vector<uint8_t> DefaultAlphabet();
  };

  // The sort order of the entries: true when the first goes before the second.
  using Comparator = std::function<bool(const Entry&, const Entry&)>;

  struct Options {
    TrieOptions key_trie_options;
    TrieOptions value_trie_options;
    // Empty: the entries keep their order among equal keys (a stable sort by key).
    Comparator comparator;
    // Mutable dictionaries: bytes of payload per entry and of value data per value, and whether
    // each value record keeps the value's fingerprint.
    uint32_t payload_size = 0;
    uint32_t value_data_size = 0;
    bool value_fingerprints = false;
    // Static dictionaries: the compacted layout.
    bool compact = false;
    uint32_t token_category = 0;
    // Build only the value structure, no keys.
    bool build_value_only = false;
    // Stored in the dictionary unchanged.
    uint8_t carried_flag = 1;
    // Stored in the dictionary; nonzero makes it answer `IsReadOnly`.
    uint8_t read_only_flag = 1;
  };

  virtual ~DictionaryBuilderInterface() = default;

  // A new loaded dictionary of the entries, or null after logging the reason. The builder may
  // reorder the entries, and writes their entry ids and value ids.
  virtual std::unique_ptr<DictionaryInterface> Build(const Options& options,
                                                     std::vector<Entry>* entries) = 0;
};

using DictionaryRegisterer = Registerer<DictionaryInterface>;
using DictionaryBuilderRegisterer = Registerer<DictionaryBuilderInterface>;

// Builds with the builder registered under the alias `builder_name` (a dictionary class's name
// finds its builder) and deletes the builder afterwards. An unknown name gives null after the
// registry's failed check.
std::unique_ptr<DictionaryInterface> BuildWithRegisteredBuilder(
    const std::string& builder_name, const DictionaryBuilderInterface::Options& options,
    std::vector<DictionaryBuilderInterface::Entry>* entries);

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DICTIONARY_DICTIONARY_INTERFACE_H_
