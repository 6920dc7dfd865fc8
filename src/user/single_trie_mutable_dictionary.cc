/*
 * Owns the metadata, trie, slot table and record table of one dictionary and answers lookups or
 * creates iterators and editors over them. The parts arrive through the constructor or `ReadImage`
 * and are adopted only after `Fits` accepts them together. Until then lookups return false or 0
 * and the factories return null. An entry id combines a node, a rank and a side: the string of its
 * own side is read straight from the node, anything else through the record that `Resolve` finds.
 */
#include "user/single_trie_mutable_dictionary.h"

#include <limits>
#include <utility>

#include "base/callback.h"
#include "base/logging.h"
#include "trie/trie_factory.h"
#include "user/mutable_dictionary_format.h"
#include "user/single_trie_editor.h"
#include "user/single_trie_iterators.h"

namespace i18n_input::engine::hmm {
namespace {

using mutable_dictionary::CopyToChunk;
using mutable_dictionary::EntryNode;
using mutable_dictionary::EntryPosition;
using mutable_dictionary::IsKeySideId;
using single_trie::EntryList;
using single_trie::Parts;
using single_trie::Record;

DictionaryInterface* NewSingleTrieMutableDictionary() { return new SingleTrieMutableDictionary; }

// Runs during static initialization, so the class can be created by name only in programs that
// link this object file.
const DictionaryRegisterer::Registration kRegistration = DictionaryRegisterer::Register(
    SingleTrieMutableDictionary::kClassName, "user/single_trie_mutable_dictionary.h",
    NewPermanentCallback(&NewSingleTrieMutableDictionary));

}  // namespace

SingleTrieMutableDictionary::SingleTrieMutableDictionary() = default;

// Takes ownership in either case. When the parts do not fit, they are destroyed on return and the
// dictionary stays unloaded, so the caller learns of it only from the failing calls.
SingleTrieMutableDictionary::SingleTrieMutableDictionary(
    const proto::MutableDictionaryMetaData& metadata, std::unique_ptr<TrieInterface> trie,
    std::unique_ptr<PTable> slots, std::unique_ptr<PhraseTableInterface> records) {
  Store store{std::move(trie), std::move(slots), std::move(records)};
  if (!Fits(metadata, store)) return;
  metadata_ = metadata;
  store_ = std::move(store);
  loaded_ = true;
}

SingleTrieMutableDictionary::~SingleTrieMutableDictionary() = default;

// The metadata's sizes are checked before the payload size enters the sum. Records must be exactly
// a header plus that payload, since reads and writes of payloads take their length from the
// metadata.
bool SingleTrieMutableDictionary::Fits(const proto::MutableDictionaryMetaData& metadata,
                                       const Store& store) {
  if (store.trie == nullptr || store.slots == nullptr || store.records == nullptr) return false;
  if (!HasSoundSizes(metadata)) return false;
  const uint64_t record_size =
      single_trie::kRecordHeaderSize + static_cast<uint64_t>(metadata.payload_size());
  return store.records->IsInitialized() &&
         mutable_dictionary::HasRecordSize(*store.records, record_size) &&
         mutable_dictionary::FirstNodeHasSize(*store.trie, single_trie::kNodeValueSize);
}

// Each reader continues at the `pos` where the one before stopped, so the order must stay that of
// `WriteImage`. Returns the position after the last part, or 0 on failure.
uint64_t SingleTrieMutableDictionary::ReadImage(const MemoryChunk& image, uint32_t major) {
  uint64_t pos = 0;
  proto::MutableDictionaryMetaData metadata;
  if (!mutable_dictionary::ReadMetadata(image, major, &pos, &metadata)) return 0;
  Store store;
  store.trie = mutable_dictionary::ReadTrie(image, &pos);
  if (store.trie == nullptr) return 0;
  store.slots = mutable_dictionary::ReadSlotTable(image, &pos);
  if (store.slots == nullptr) return 0;
  store.records = mutable_dictionary::ReadRecordTable(image, &pos);
  if (store.records == nullptr) return 0;
  if (!Fits(metadata, store)) {
    LOG(ERROR) << "The parts of the mutable dictionary do not fit its meta data.";
    return 0;
  }
  // Members change only after the last check, so a failed read leaves earlier content usable.
  // Success destroys the former parts, and with them the ground under iterators and editors made
  // before.
  metadata_ = std::move(metadata);
  store_ = std::move(store);
  loaded_ = true;
  return pos;
}

// Needs a loaded dictionary, because the parts are dereferenced without a test. Writing stops at
// the first part that fails, and what was written before it stays with the writer.
bool SingleTrieMutableDictionary::WriteImage(StoragePersisterInterface* writer) const {
  return mutable_dictionary::WriteMetadata(metadata_, writer) &&
         mutable_dictionary::WriteTrie(*store_.trie, writer) &&
         mutable_dictionary::WriteSlotTable(*store_.slots, writer) &&
         mutable_dictionary::WriteRecordTable(*store_.records, writer);
}

uint64_t SingleTrieMutableDictionary::SizeOfImage(uint32_t major) const {
  return mutable_dictionary::MetadataSize(metadata_, major) +
         mutable_dictionary::TrieSize(*store_.trie) +
         mutable_dictionary::SlotTableSize(*store_.slots) +
         mutable_dictionary::RecordTableSize(*store_.records);
}

// The view only borrows raw pointers. Iterators keep a copy of it, so they must not outlive this
// dictionary.
Parts SingleTrieMutableDictionary::parts() const {
  return Parts(store_.trie.get(), store_.slots.get(), store_.records.get(), GetPayloadSize());
}

DictionaryInterface::IteratorPtr SingleTrieMutableDictionary::NewKeyIterator(uint32_t type) const {
  return NewDFSIterator(type, /*key_side=*/true);
}

DictionaryInterface::IteratorPtr SingleTrieMutableDictionary::NewValueIterator(
    uint32_t type) const {
  return NewDFSIterator(type, /*key_side=*/false);
}

DictionaryInterface::IteratorPtr SingleTrieMutableDictionary::NewDFSIterator(uint32_t type,
                                                                             bool key_side) const {
  // The trie side takes a signed type. A value such as 2147483648 would turn negative in the cast,
  // so it is refused here.
  if (!loaded_ || type > std::numeric_limits<int32_t>::max()) return nullptr;
  TrieInterface::IteratorPtr iterator =
      NewTrieIterator(store_.trie.get(), static_cast<int32_t>(type));
  if (iterator == nullptr) return nullptr;
  return IteratorPtr(std::make_unique<single_trie::DFSIterator>(
                         parts(), metadata_.value_record_extended(), std::move(iterator), key_side)
                         .release());
}

// The new iterator has no current entry, so the caller starts with `MoveToLevel`, which settles
// it.
DictionaryInterface::BFSIteratorPtr SingleTrieMutableDictionary::NewBFSKeyIterator(
    const TrieInterface::BFSIteratorOptions& options) const {
  if (!IsKnownBFSType(options.type) || !loaded_) return nullptr;
  TrieInterface::BFSIteratorPtr iterator = store_.trie->NewBFSIterator(options);
  if (iterator == nullptr) return nullptr;
  return BFSIteratorPtr(std::make_unique<single_trie::BFSKeyIterator>(
                            parts(), metadata_.value_record_extended(), std::move(iterator))
                            .release());
}

// The position in the id is a rank within the id's side. A key-side id with position 1 means the
// second record that has the node as its key; records that have it only as their value are not
// counted. Removing an earlier entry shifts the ranks after it, and a moved node changes its id,
// so ids should not be kept across edits.
bool SingleTrieMutableDictionary::Resolve(uint64_t id, Record* record) const {
  const uint32_t node = EntryNode(id);
  MemoryChunk node_value;
  EntryList list;
  const Parts view = parts();
  return view.ReadNode(node, &node_value, &list) &&
         view.FindByRank(node, IsKeySideId(id), list, EntryPosition(id), record);
}

// For a key-side id the node is the key itself, so its text is read without resolving the rank.
// Only a value-side id needs the record.
bool SingleTrieMutableDictionary::GetKeyById(uint64_t id, std::string* key) const {
  if (!loaded_ || key == nullptr) return false;
  if (IsKeySideId(id)) return store_.trie->GetKey(EntryNode(id), key);
  Record record;
  return Resolve(id, &record) && store_.trie->GetKey(record.key, key);
}

bool SingleTrieMutableDictionary::GetValueById(uint64_t id, std::string* value) const {
  if (!loaded_ || value == nullptr) return false;
  if (!IsKeySideId(id)) return store_.trie->GetKey(EntryNode(id), value);
  Record record;
  return Resolve(id, &record) && store_.trie->GetKey(record.value, value);
}

bool SingleTrieMutableDictionary::GetPayloadById(uint64_t id, MemoryChunk* payload) const {
  Record record;
  return loaded_ && payload != nullptr && Resolve(id, &record) &&
         CopyToChunk(record.payload, GetPayloadSize(), payload);
}

// By id the absence of value data is reported as a failure, whereas the iterators hand out an
// empty chunk.
bool SingleTrieMutableDictionary::GetValueDataById(uint64_t /*id*/,
                                                   MemoryChunk* /*value_data*/) const {
  return false;
}

// Expects a loaded dictionary and a non-null `fingerprint`; `GetFingerprintById` checks both.
bool SingleTrieMutableDictionary::ReadFingerprint(uint32_t node, uint16_t* fingerprint) const {
  MemoryChunk node_value;
  return store_.trie->GetValue(node, 0, &node_value) &&
         Parts::FingerprintOf(node_value, fingerprint);
}

// A fingerprint belongs to the value string, so a value-side id leads to it directly and a
// key-side id goes through its record.
bool SingleTrieMutableDictionary::GetFingerprintById(uint64_t id, uint16_t* fingerprint) const {
  if (!loaded_ || fingerprint == nullptr || !metadata_.value_record_extended()) return false;
  if (!IsKeySideId(id)) return ReadFingerprint(EntryNode(id), fingerprint);
  Record record;
  return Resolve(id, &record) && ReadFingerprint(record.value, fingerprint);
}

// The editor works on this dictionary's own parts and metadata, so its changes show up here at
// once. It must be gone before the dictionary is destroyed or loads another image.
DictionaryInterface::EditorPtr SingleTrieMutableDictionary::NewEditor() {
  if (!loaded_) return nullptr;
  TrieInterface::EditorPtr trie_editor = store_.trie->NewEditor();
  if (trie_editor == nullptr) return nullptr;
  return EditorPtr(std::make_unique<single_trie::Editor>(store_.trie.get(), std::move(trie_editor),
                                                         store_.slots.get(), store_.records.get(),
                                                         &metadata_)
                       .release());
}

// Only the node and the side of the id matter; its rank is ignored. For a node listed in 5
// records, 2 as key and 3 as value, a key-side id gives 2 and a value-side id gives 3.
uint32_t SingleTrieMutableDictionary::GetValueEntryCount(uint64_t entry_id) const {
  if (!loaded_) return 0;
  const uint32_t node = EntryNode(entry_id);
  MemoryChunk node_value;
  EntryList list;
  const Parts view = parts();
  if (!view.ReadNode(node, &node_value, &list)) return 0;
  return view.CountRole(node, IsKeySideId(entry_id), list);
}

bool SingleTrieMutableDictionary::FindPayload(TextSpan key, TextSpan value,
                                              MemoryChunk* payload) const {
  if (!loaded_ || payload == nullptr) return false;
  uint32_t key_node = 0;
  uint32_t value_node = 0;
  // Records name their strings by id, so both strings must be in the trie before a pair can be
  // compared.
  if (!store_.trie->Lookup(key.data(), key.size(), &key_node) ||
      !store_.trie->Lookup(value.data(), value.size(), &value_node)) {
    return false;
  }
  MemoryChunk node_value;
  EntryList list;
  uint32_t position = 0;
  Record record;
  const Parts view = parts();
  // Every entry is in the lists of both its strings, so searching the key's list is enough.
  return view.ReadNode(key_node, &node_value, &list) &&
         view.FindPair(list, key_node, value_node, &position, &record) &&
         CopyToChunk(record.payload, GetPayloadSize(), payload);
}

}  // namespace i18n_input::engine::hmm
