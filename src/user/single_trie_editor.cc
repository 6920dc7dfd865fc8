/*
 * Pairs a key string with a value string, both kept as nodes of one trie, and adds, rewrites or
 * removes such entries. An insert finds or adds both nodes, appends one record that names their
 * ids, puts the record's offset into both nodes' slot lists and then stores the packed lists back
 * as node values. When key and value are the same string, one node and one list serve both roles,
 * so each list change is made once. Ids can change while a string is added, so the key's id is
 * looked up again before the record is written. Node values wait in member scratch chunks between
 * lookup and store, so one editor can carry only one edit at a time.
 */
#include "user/single_trie_editor.h"

#include <cstring>
#include <utility>

#include "user/mutable_dictionary_format.h"

namespace i18n_input::engine::hmm {
namespace single_trie {

using mutable_dictionary::CanPlaceList;
using mutable_dictionary::CopyFromChunk;
using mutable_dictionary::Fingerprint;
using mutable_dictionary::kMaxEntriesPerNode;
using mutable_dictionary::LoadU16;
using mutable_dictionary::PackEntryList;
using mutable_dictionary::StoreU16;
using mutable_dictionary::StoreU32;

// The payload size and both fingerprint flags are copied from the metadata here, so a later change
// to them would go unseen. The entry count, in contrast, is written through `metadata_` on every
// change.
Editor::Editor(TrieInterface* trie, TrieInterface::EditorPtr trie_editor, PTable* slots,
               PhraseTableInterface* records, proto::MutableDictionaryMetaData* metadata)
    : parts_(trie, slots, records, static_cast<uint32_t>(metadata->payload_size())),
      key_fingerprints_(metadata->key_record_extended()),
      value_fingerprints_(metadata->value_record_extended()),
      trie_editor_(std::move(trie_editor)),
      slots_(slots),
      records_(records),
      metadata_(metadata),
      on_move_(NewPermanentCallback(this, &Editor::OnNodeMoved)) {}

Editor::~Editor() = default;

// A pair that already exists is no error: its payload is rewritten, or left alone when `payload`
// is null, and the entry count stays as it is.
bool Editor::Insert(TextSpan key, TextSpan value, const MemoryChunk* payload,
                    const MemoryChunk* value_data) {
  return IsValidEntry(key, value, payload, value_data) &&
         InsertOrUpdate(key, value, payload, /*may_insert=*/true);
}

bool Editor::Update(TextSpan key, TextSpan value, const MemoryChunk* payload,
                    const MemoryChunk* /*value_data*/) {
  return UpdatePayload(key, value, payload);
}

bool Editor::UpdatePayload(TextSpan key, TextSpan value, const MemoryChunk* payload) {
  return IsValidEntry(key, value, payload, nullptr) &&
         InsertOrUpdate(key, value, payload, /*may_insert=*/false);
}

bool Editor::UpdateValueData(TextSpan /*value*/, const MemoryChunk* /*value_data*/) {
  return false;
}

// A null payload is valid. A given one must have the exact payload size, because records have a
// fixed length and the copy into them relies on this check.
bool Editor::IsValidEntry(TextSpan key, TextSpan value, const MemoryChunk* payload,
                          const MemoryChunk* value_data) const {
  if (payload != nullptr && payload->size() != parts_.payload_size()) return false;
  if (value_data != nullptr && value_data->size() != 0) return false;
  return parts_.trie()->IsValidKey(key.data(), key.size()) &&
         parts_.trie()->IsValidKey(value.data(), value.size());
}

bool Editor::InsertOrUpdate(TextSpan key, TextSpan value, const MemoryChunk* payload,
                            bool may_insert) {
  const bool same = key.view() == value.view();
  Node key_node;
  Node value_node;
  // A shared string has one node value and so one fingerprint field, which is needed as soon as
  // either role asks for it.
  const bool key_fingerprint = same ? key_fingerprints_ || value_fingerprints_ : key_fingerprints_;
  if (!FindOrAddNode(key, key_fingerprint, may_insert, &key_scratch_, &key_node)) return false;
  Node* value_side = &key_node;
  if (!same) {
    if (!FindOrAddNode(value, value_fingerprints_, may_insert, &value_scratch_, &value_node)) {
      DropIfAdded(key_node);
      return false;
    }
    // Making room for the value may have moved the key's node.
    if (value_node.added && !parts_.trie()->Lookup(key.data(), key.size(), &key_node.id)) {
      // The record stores ids, so an outdated key id would make it name another node. The key's
      // list needs no second read, since a move changes the id and not the slots.
      DropIfAdded(value_node);
      DropIfAdded(key_node);
      return false;
    }
    value_side = &value_node;
  }

  // No record names a string that this edit has just added, so a new string makes a new entry
  // without a look through the other string's list.
  uint32_t position = 0;
  Record record;
  if (!key_node.added && !value_side->added &&
      parts_.FindPair(key_node.list, key_node.id, value_side->id, &position, &record)) {
    // With a null payload there is nothing to write to the existing entry, and that counts as
    // success.
    return payload == nullptr || RewritePayload(record.offset, *payload);
  }
  if (may_insert && AddEntry(&key_node, value_side, payload)) {
    AddToEntryCount(1);
    return true;
  }
  // An update that finds no pair ends here too; it adds no strings, so nothing is dropped. For
  // equal strings `value_node` was never filled in, and the shared node goes through `key_node`.
  if (!same) DropIfAdded(value_node);
  DropIfAdded(key_node);
  return false;
}

// The node keeps a pointer to `scratch` for its later store, so the two strings of one edit need
// different chunks.
bool Editor::FindNode(TextSpan text, MemoryChunk* scratch, Node* node) const {
  node->text = text;
  node->value = scratch;
  return parts_.trie()->Lookup(text.data(), text.size(), &node->id) &&
         parts_.ReadNode(node->id, scratch, &node->list);
}

bool Editor::FindOrAddNode(TextSpan text, bool fingerprint, bool may_insert, MemoryChunk* scratch,
                           Node* node) {
  node->text = text;
  node->value = scratch;
  const bool in_trie = parts_.trie()->Lookup(text.data(), text.size(), &node->id);
  if (in_trie && parts_.ReadNode(node->id, scratch, &node->list)) {
    if (fingerprint && LoadU16(scratch->data() + kFingerprintOffset) != Fingerprint(text)) {
      char* bytes = scratch->mutable_data();
      if (bytes == nullptr) return false;
      StoreU16(bytes + kFingerprintOffset, Fingerprint(text));
    }
    return true;
  }
  // A string that is in the trie without a sound node value is refused rather than overwritten.
  if (!may_insert || in_trie) return false;
  // The chunk may still hold the value from an earlier edit. Unless it is cleared, the old list
  // word would go into the trie with the new string.
  if (scratch->size() != kNodeValueSize && !scratch->Resize(kNodeValueSize)) return false;
  char* bytes = scratch->mutable_data();
  if (bytes == nullptr) return false;
  std::memset(bytes, 0, kNodeValueSize);
  if (fingerprint) StoreU16(bytes + kFingerprintOffset, Fingerprint(text));
  // `OnNodeMoved` can run inside this call, while `key_scratch_` already holds the key's value;
  // that is why it reads into a chunk of its own.
  if (!trie_editor_->Insert(text.data(), text.size(), *scratch, &node->id, on_move_.get())) {
    return false;
  }
  node->list = EntryList();
  node->added = true;
  return true;
}

// If undoing a list change failed, the list is not empty and the node stays, as it still refers to
// an entry.
void Editor::DropIfAdded(const Node& node) {
  if (node.added && node.list.count == 0) trie_editor_->Remove(node.text.data(), node.text.size());
}

// Whatever can be refused is tested before the first list changes. The record comes next, because
// the lists store its offset, and the node values come last, because they store where the lists
// ended up.
bool Editor::AddEntry(Node* key, Node* value, const MemoryChunk* payload) {
  const bool same = key == value;
  // For a shared node both rounds look at the same node, which only repeats the checks.
  for (const Node* node : {key, value}) {
    if (node->list.count >= kMaxEntriesPerNode || !CanPlaceList(*slots_, node->list.count + 1)) {
      return false;
    }
    if (!PrepareStore(*node)) return false;
  }
  uint32_t offset = 0;
  if (!AppendRecord(key->id, value->id, payload, &offset)) return false;
  // Inserting at `count` appends, so older entries keep their positions. With 3 entries the new
  // one goes to position 3 and the count becomes 4, which is why the undo steps below remove at
  // `count - 1`.
  if (!InsertIntoList(key, key->list.count, offset)) return false;
  if (!same && !InsertIntoList(value, value->list.count, offset)) {
    // The key's list may have moved to make room: store it where it is now.
    if (RemoveFromList(key, key->list.count - 1)) StoreNode(key);
    return false;
  }
  if (StoreNode(key) && (same || StoreNode(value))) return true;
  // Unreachable once `PrepareStore` succeeded, short of a broken trie; put the lists back.
  if (RemoveFromList(key, key->list.count - 1)) StoreNode(key);
  if (!same && RemoveFromList(value, value->list.count - 1)) StoreNode(value);
  return false;
}

// A record is the key's id, the value's id at `kValueIdOffset`, then the payload after the header.
bool Editor::AppendRecord(uint32_t key, uint32_t value, const MemoryChunk* payload,
                          uint32_t* offset) {
  const uint64_t size = parts_.record_size();
  if (record_scratch_.size() != size && !record_scratch_.Resize(size)) return false;
  char* bytes = record_scratch_.mutable_data();
  if (bytes == nullptr) return false;
  StoreU32(bytes, key);
  StoreU32(bytes + kValueIdOffset, value);
  if (payload != nullptr) {
    CopyFromChunk(*payload, bytes + kRecordHeaderSize);
  } else {
    // The scratch record is reused between inserts, so without this the entry would inherit the
    // payload of an earlier one.
    std::memset(bytes + kRecordHeaderSize, 0, parts_.payload_size());
  }
  uint64_t added_at = 0;
  // The offset has to fit a slot of the table. It is compared while still 64 bits wide, before
  // narrowing could hide an overflow.
  if (!records_->Add(bytes, size, &added_at) || added_at > PTable::kMaxValue) return false;
  *offset = static_cast<uint32_t>(added_at);
  return true;
}

// Overwrites the payload in place. Offset, ids and both lists stay valid, so no node has to be
// stored.
bool Editor::RewritePayload(uint32_t offset, const MemoryChunk& payload) {
  char* bytes = nullptr;
  uint64_t length = 0;
  if (!records_->GetMutable(offset, &bytes, &length) || length != parts_.record_size()) {
    return false;
  }
  CopyFromChunk(payload, bytes + kRecordHeaderSize);
  return true;
}

// An empty list has no slots to extend, so its first entry allocates them and `position` plays no
// part. Otherwise the table may relocate the list and reports the new place in `range`.
bool Editor::InsertIntoList(Node* node, uint32_t position, uint32_t offset) {
  SlotRange range{static_cast<int32_t>(node->list.start), static_cast<int32_t>(node->list.count)};
  const bool inserted = node->list.count == 0
                            ? slots_->AllocateValue(offset, &range)
                            : slots_->InsertAt(offset, static_cast<int32_t>(position), &range);
  if (!inserted) return false;
  const EntryList list{static_cast<uint32_t>(range.start), static_cast<uint32_t>(range.length)};
  uint32_t word = 0;
  // This only tests that the new place fits a node value's list word; `StoreNode` packs it again
  // for the actual write.
  if (!PackEntryList(list, &word)) {
    slots_->RemoveAt(static_cast<int32_t>(position), &range);
    return false;
  }
  node->list = list;
  return true;
}

// An emptied list goes back to the default `EntryList`, so that a later insert allocates afresh
// instead of extending slots it no longer has.
bool Editor::RemoveFromList(Node* node, uint32_t position) {
  SlotRange range{static_cast<int32_t>(node->list.start), static_cast<int32_t>(node->list.count)};
  if (!slots_->RemoveAt(static_cast<int32_t>(position), &range)) return false;
  node->list = range.length > 0 ? EntryList{static_cast<uint32_t>(range.start),
                                            static_cast<uint32_t>(range.length)}
                                : EntryList();
  return true;
}

// Only the list word is replaced. The rest of the scratch value goes along, which is how a
// fingerprint filled in by `FindOrAddNode` reaches the trie. The store goes by text, so it does
// not depend on the node's id.
bool Editor::StoreNode(Node* node) {
  uint32_t word = 0;
  char* bytes = node->value->mutable_data();
  if (bytes == nullptr || !PackEntryList(node->list, &word)) return false;
  StoreU32(bytes, word);
  return trie_editor_->Update(node->text.data(), node->text.size(), *node->value);
}

bool Editor::StoreOrDropNode(Node* node) {
  if (node->list.count > 0) return StoreNode(node);
  return trie_editor_->Remove(node->text.data(), node->text.size());
}

// A node added by this edit has just been written, so only a found one is rewritten.
bool Editor::PrepareStore(const Node& node) {
  return node.added || trie_editor_->Update(node.text.data(), node.text.size(), *node.value);
}

void Editor::AddToEntryCount(int32_t delta) {
  mutable_dictionary::AddToEntryCount(metadata_, delta);
}

bool Editor::RemoveValue(TextSpan key, TextSpan value) {
  const bool same = key.view() == value.view();
  Node key_node;
  Node value_node;
  if (!FindNode(key, &key_scratch_, &key_node)) return false;
  if (!same && !FindNode(value, &value_scratch_, &value_node)) return false;
  Node* value_side = same ? &key_node : &value_node;
  uint32_t key_position = 0;
  uint32_t value_position = 0;
  Record record;
  // The record has its own position in each list. If a key has entries for x, y and z, the pair
  // with z may be at position 2 in the key's list and at 0 in z's.
  if (!parts_.FindPair(key_node.list, key_node.id, value_side->id, &key_position, &record) ||
      (!same &&
       !parts_.FindPair(value_node.list, key_node.id, value_node.id, &value_position, &record))) {
    return false;
  }
  if (!PrepareStore(key_node) || (!same && !PrepareStore(value_node))) return false;
  if (!RemoveFromList(&key_node, key_position)) return false;
  if (!same && !RemoveFromList(&value_node, value_position)) {
    // The offset returns to its old position, because entry ids count places in this order. The
    // list may now lie elsewhere, so the node is stored again.
    if (InsertIntoList(&key_node, key_position, record.offset)) StoreNode(&key_node);
    return false;
  }
  // The entry is out of both lists from here on, so the count follows whatever the stores do.
  AddToEntryCount(-1);
  // Kept in a variable so that the value's node is stored or dropped even when the key's store
  // fails.
  const bool key_stored = StoreOrDropNode(&key_node);
  return (same || StoreOrDropNode(&value_node)) && key_stored;
}

// Reads the list through `new_id`, so the trie must already hold the value there when it calls. If
// node 7 moves to 12, record (7, 9) becomes (12, 9), and (7, 7) becomes (12, 12), which is why
// both ids are tested independently.
void Editor::OnNodeMoved(unsigned old_id, unsigned new_id) {
  if (old_id == new_id) return;
  EntryList list;
  if (!parts_.ReadNode(new_id, &moved_scratch_, &list)) return;
  for (uint32_t position = 0; position < list.count; ++position) {
    Record record;
    char* bytes = nullptr;
    uint64_t length = 0;
    if (!parts_.ReadRecord(list, position, &record) ||
        !records_->GetMutable(record.offset, &bytes, &length)) {
      return;
    }
    if (record.key == old_id) StoreU32(bytes, new_id);
    if (record.value == old_id) StoreU32(bytes + kValueIdOffset, new_id);
  }
}

}  // namespace single_trie
}  // namespace i18n_input::engine::hmm
