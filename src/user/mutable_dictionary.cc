#include "user/mutable_dictionary.h"

#include <limits>
#include <new>
#include <utility>

#include "base/logging.h"
#include "trie/trie_factory.h"
#include "user/mutable_dictionary_editor.h"
#include "user/mutable_dictionary_iterators.h"

namespace i18n_input::engine::hmm {

using mutable_dictionary::EntryList;
using proto::MutableDictionaryMetaData;
namespace format = mutable_dictionary;

namespace {

DictionaryInterface* NewMutableDictionary() { return new (std::nothrow) MutableDictionary(); }

const DictionaryRegisterer::Registration kRegistration =
    DictionaryRegisterer::Register(MutableDictionary::kClassName, "user/mutable_dictionary.h",
                                   NewPermanentCallback(&NewMutableDictionary));

}  // namespace

uint64_t MutableDictionary::Layout::key_node_size() const {
  return format::kRangeWordSize + (key_fingerprints ? format::kFingerprintSize : 0);
}

uint64_t MutableDictionary::Layout::value_data_offset() const {
  return format::kRangeWordSize + (value_fingerprints ? format::kFingerprintSize : 0);
}

uint64_t MutableDictionary::Layout::value_node_size() const {
  return value_data_offset() + value_data_size;
}

MutableDictionary::MutableDictionary() = default;

MutableDictionary::MutableDictionary(const MutableDictionaryMetaData& metadata, Side key_side,
                                     Side value_side)
    : key_(std::move(key_side)), value_(std::move(value_side)) {
  metadata_ = metadata;
  loaded_ = MakeLayout(metadata_, &layout_) && key_.complete() && value_.complete();
}

MutableDictionary::~MutableDictionary() = default;

bool MutableDictionary::MakeLayout(const MutableDictionaryMetaData& metadata, Layout* layout) {
  if (!HasSoundSizes(metadata)) return false;
  layout->payload_size = static_cast<uint32_t>(metadata.payload_size());
  layout->value_data_size = static_cast<uint32_t>(metadata.value_record_size());
  layout->key_fingerprints = metadata.key_record_extended();
  layout->value_fingerprints = metadata.value_record_extended();
  return true;
}

bool MutableDictionary::PartsFitLayout(const Layout& layout, const Side& key_side,
                                       const Side& value_side) {
  return format::HasRecordSize(*key_side.records, layout.key_record_size()) &&
         format::HasRecordSize(*value_side.records, Layout::kValueRecordSize) &&
         format::FirstNodeHasSize(*key_side.trie, layout.key_node_size()) &&
         format::FirstNodeHasSize(*value_side.trie, layout.value_node_size());
}

uint64_t MutableDictionary::ReadImage(const MemoryChunk& image, uint32_t major) {
  uint64_t pos = 0;
  MutableDictionaryMetaData metadata;
  Layout layout;
  if (!format::ReadMetadata(image, major, &pos, &metadata) || !MakeLayout(metadata, &layout)) {
    return 0;
  }
  Side key_side;
  Side value_side;
  if ((key_side.trie = format::ReadTrie(image, &pos)) == nullptr) return 0;
  if ((value_side.trie = format::ReadTrie(image, &pos)) == nullptr) return 0;
  if ((key_side.slots = format::ReadSlotTable(image, &pos)) == nullptr) return 0;
  if ((value_side.slots = format::ReadSlotTable(image, &pos)) == nullptr) return 0;
  if ((key_side.records = format::ReadRecordTable(image, &pos)) == nullptr) return 0;
  if ((value_side.records = format::ReadRecordTable(image, &pos)) == nullptr) return 0;
  if (!PartsFitLayout(layout, key_side, value_side)) {
    LOG(ERROR) << "Mutable dictionary parts disagree with its meta data.";
    return 0;
  }
  metadata_ = std::move(metadata);
  layout_ = layout;
  key_ = std::move(key_side);
  value_ = std::move(value_side);
  loaded_ = true;
  return pos;
}

bool MutableDictionary::WriteImage(StoragePersisterInterface* writer) const {
  return format::WriteMetadata(metadata_, writer) && format::WriteTrie(*key_.trie, writer) &&
         format::WriteTrie(*value_.trie, writer) && format::WriteSlotTable(*key_.slots, writer) &&
         format::WriteSlotTable(*value_.slots, writer) &&
         format::WriteRecordTable(*key_.records, writer) &&
         format::WriteRecordTable(*value_.records, writer);
}

uint64_t MutableDictionary::SizeOfImage(uint32_t major) const {
  return format::MetadataSize(metadata_, major) + format::TrieSize(*key_.trie) +
         format::TrieSize(*value_.trie) + format::SlotTableSize(*key_.slots) +
         format::SlotTableSize(*value_.slots) + format::RecordTableSize(*key_.records) +
         format::RecordTableSize(*value_.records);
}

DictionaryInterface::IteratorPtr MutableDictionary::NewKeyIterator(uint32_t type) const {
  if (!loaded_) return nullptr;
  TrieInterface::IteratorPtr trie_iterator = NewTrieIterator(key_.trie.get(), type);
  if (trie_iterator == nullptr) return nullptr;
  return IteratorPtr(new (std::nothrow)
                         KeyIteratorImpl<DFSIteratorBase>(this, std::move(trie_iterator)));
}

DictionaryInterface::IteratorPtr MutableDictionary::NewValueIterator(uint32_t type) const {
  if (!loaded_) return nullptr;
  TrieInterface::IteratorPtr trie_iterator = NewTrieIterator(value_.trie.get(), type);
  if (trie_iterator == nullptr) return nullptr;
  return IteratorPtr(new (std::nothrow)
                         ValueIteratorImpl<DFSIteratorBase>(this, std::move(trie_iterator)));
}

DictionaryInterface::BFSIteratorPtr MutableDictionary::NewBFSKeyIterator(
    const TrieInterface::BFSIteratorOptions& options) const {
  if (!IsKnownBFSType(options.type) || !loaded_) return nullptr;
  TrieInterface::BFSIteratorPtr trie_iterator = key_.trie->NewBFSIterator(options);
  if (trie_iterator == nullptr) return nullptr;
  return BFSIteratorPtr(new (std::nothrow)
                            KeyIteratorImpl<BFSIteratorBase>(this, std::move(trie_iterator)));
}

DictionaryInterface::EditorPtr MutableDictionary::NewEditor() {
  if (!loaded_) return nullptr;
  return EditorImpl::Create(this);
}

bool MutableDictionary::ReadNode(bool key_side, uint32_t node, MemoryChunk* node_value,
                                 EntryList* list) const {
  return side(key_side).trie->GetValue(node, 0, node_value) &&
         format::ReadEntryList(*node_value, node_size(key_side), list);
}

bool MutableDictionary::RecordOffset(bool key_side, const EntryList& list, uint32_t position,
                                     uint32_t* offset) const {
  if (position >= list.count) return false;
  const uint64_t slot = uint64_t{list.start} + position;
  return slot <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) &&
         side(key_side).slots->GetValue(static_cast<int32_t>(slot), offset);
}

const char* MutableDictionary::ReadRecord(bool key_side, const EntryList& list,
                                          uint32_t position) const {
  uint32_t offset = 0;
  if (!RecordOffset(key_side, list, position, &offset)) return nullptr;
  const char* record = nullptr;
  uint64_t length = 0;
  if (!side(key_side).records->Get(offset, &record, &length) || length != record_size(key_side)) {
    return nullptr;
  }
  return record;
}

bool MutableDictionary::FindRecord(bool key_side, const EntryList& list, uint32_t counterpart,
                                   uint32_t* position, const char** record) const {
  for (uint32_t i = 0; i < list.count; ++i) {
    const char* candidate = ReadRecord(key_side, list, i);
    if (candidate != nullptr && format::LoadU32(candidate) == counterpart) {
      if (position != nullptr) *position = i;
      if (record != nullptr) *record = candidate;
      return true;
    }
  }
  return false;
}

bool MutableDictionary::Resolve(uint64_t id, Resolved* resolved) const {
  if (!loaded_) return false;
  const bool key_side = format::IsKeySideId(id);
  resolved->node = format::EntryNode(id);
  MemoryChunk node_value;
  EntryList list;
  if (!ReadNode(key_side, resolved->node, &node_value, &list)) return false;
  resolved->record = ReadRecord(key_side, list, format::EntryPosition(id));
  if (resolved->record == nullptr) return false;
  resolved->counterpart = format::LoadU32(resolved->record);
  return true;
}

bool MutableDictionary::ReadPayload(uint32_t key_node, uint32_t value_node,
                                    MemoryChunk* payload) const {
  MemoryChunk node_value;
  EntryList list;
  const char* record = nullptr;
  return ReadNode(true, key_node, &node_value, &list) &&
         FindRecord(true, list, value_node, nullptr, &record) &&
         format::CopyToChunk(record + format::kNodeIdSize, layout_.payload_size, payload);
}

bool MutableDictionary::ReadValueDataFrom(const MemoryChunk& value_node_value,
                                          MemoryChunk* value_data) const {
  if (value_node_value.size() != layout_.value_node_size()) return false;
  return format::CopyToChunk(value_node_value.data() + layout_.value_data_offset(),
                             layout_.value_data_size, value_data);
}

bool MutableDictionary::ReadFingerprintFrom(const MemoryChunk& value_node_value,
                                            uint16_t* fingerprint) const {
  if (!layout_.value_fingerprints || fingerprint == nullptr ||
      value_node_value.size() != layout_.value_node_size()) {
    return false;
  }
  *fingerprint = format::LoadU16(value_node_value.data() + format::kRangeWordSize);
  return true;
}

bool MutableDictionary::ReadValueData(uint32_t value_node, MemoryChunk* value_data) const {
  MemoryChunk node_value;
  return value_.trie->GetValue(value_node, 0, &node_value) &&
         ReadValueDataFrom(node_value, value_data);
}

bool MutableDictionary::ReadFingerprint(uint32_t value_node, uint16_t* fingerprint) const {
  MemoryChunk node_value;
  return value_.trie->GetValue(value_node, 0, &node_value) &&
         ReadFingerprintFrom(node_value, fingerprint);
}

bool MutableDictionary::GetKeyById(uint64_t id, std::string* key) const {
  if (!loaded_ || key == nullptr) return false;
  if (format::IsKeySideId(id)) return key_.trie->GetKey(format::EntryNode(id), key);
  Resolved resolved;
  return Resolve(id, &resolved) && key_.trie->GetKey(resolved.counterpart, key);
}

bool MutableDictionary::GetValueById(uint64_t id, std::string* value) const {
  if (!loaded_ || value == nullptr) return false;
  if (!format::IsKeySideId(id)) return value_.trie->GetKey(format::EntryNode(id), value);
  Resolved resolved;
  return Resolve(id, &resolved) && value_.trie->GetKey(resolved.counterpart, value);
}

bool MutableDictionary::GetPayloadById(uint64_t id, MemoryChunk* payload) const {
  Resolved resolved;
  if (payload == nullptr || !Resolve(id, &resolved)) return false;
  if (format::IsKeySideId(id)) {
    return format::CopyToChunk(resolved.record + format::kNodeIdSize, layout_.payload_size,
                               payload);
  }
  return ReadPayload(resolved.counterpart, resolved.node, payload);
}

bool MutableDictionary::GetValueDataById(uint64_t id, MemoryChunk* value_data) const {
  if (!loaded_ || value_data == nullptr) return false;
  if (!format::IsKeySideId(id)) return ReadValueData(format::EntryNode(id), value_data);
  Resolved resolved;
  return Resolve(id, &resolved) && ReadValueData(resolved.counterpart, value_data);
}

bool MutableDictionary::GetFingerprintById(uint64_t id, uint16_t* fingerprint) const {
  if (!loaded_ || !layout_.value_fingerprints) return false;
  if (!format::IsKeySideId(id)) return ReadFingerprint(format::EntryNode(id), fingerprint);
  Resolved resolved;
  return Resolve(id, &resolved) && ReadFingerprint(resolved.counterpart, fingerprint);
}

uint32_t MutableDictionary::GetValueEntryCount(uint64_t entry_id) const {
  if (!loaded_) return 0;
  MemoryChunk node_value;
  EntryList list;
  return ReadNode(format::IsKeySideId(entry_id), format::EntryNode(entry_id), &node_value, &list)
             ? list.count
             : 0;
}

bool MutableDictionary::FindPayload(TextSpan key, TextSpan value, MemoryChunk* payload) const {
  if (!loaded_ || payload == nullptr) return false;
  uint32_t key_node = 0;
  uint32_t value_node = 0;
  return key_.trie->Lookup(key.data(), key.size(), &key_node) &&
         value_.trie->Lookup(value.data(), value.size(), &value_node) &&
         ReadPayload(key_node, value_node, payload);
}

}  // namespace i18n_input::engine::hmm
