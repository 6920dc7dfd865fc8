/*
 * Edits the two-trie dictionary while keeping its halves in step. An entry is a pair of records:
 * the key's names the value's node and carries the payload, the value's names the key's node. A
 * range word in each trie node locates a list of slots, and each slot holds a record offset.
 * `Insert` and `Update` meet in `InsertOrUpdate`, which changes an entry in place or hands a new
 * one to `AddEntry`. `FindNode` leaves the node's value in the side's `node_value`, which later
 * steps patch and store, so the calls must keep that order.
 */
#include "user/mutable_dictionary_editor.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <tuple>

namespace i18n_input::engine::hmm {

namespace format = mutable_dictionary;
using format::EntryList;

DictionaryInterface::EditorPtr MutableDictionary::EditorImpl::Create(
    MutableDictionary* dictionary) {
  try {
    std::unique_ptr<EditorImpl> editor(new EditorImpl(dictionary));
    // The constructor cannot report failure, so its results are tested here: both tries must have
    // given an editor, and the record buffer must have reached its full size.
    if (editor->key_.editor == nullptr || editor->value_.editor == nullptr ||
        editor->key_record_.size() != dictionary->layout_.key_record_size()) {
      return nullptr;
    }
    return EditorPtr(editor.release());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

MutableDictionary::EditorImpl::EditorImpl(MutableDictionary* dictionary) : dictionary_(dictionary) {
  const Layout& layout = dictionary->layout_;
  key_.key_side = true;
  key_.parts = &dictionary->key_;
  key_.fingerprints = layout.key_fingerprints;
  key_.node_size = layout.key_node_size();
  key_.editor = dictionary->key_.trie->NewEditor();
  // Permanent because the trie may run it more than once, for several moved nodes or over several
  // inserts. It is bound to this editor, and the side keeps it and only lends it to the trie.
  key_.on_move = NewPermanentCallback(this, &EditorImpl::OnKeyNodeMoved);
  value_.key_side = false;
  value_.parts = &dictionary->value_;
  value_.fingerprints = layout.value_fingerprints;
  value_.node_size = layout.value_node_size();
  value_.editor = dictionary->value_.trie->NewEditor();
  value_.on_move = NewPermanentCallback(this, &EditorImpl::OnValueNodeMoved);
  key_record_.Resize(layout.key_record_size());
}

MutableDictionary::EditorImpl::~EditorImpl() = default;

// A given chunk must have the exact width: with a payload size of 4, both 3 and 5 bytes are
// refused. A null chunk passes. On an existing entry it leaves the stored bytes alone; on a new
// entry the payload becomes zeros, and the value data becomes zeros only if the value's node is
// new too.
bool MutableDictionary::EditorImpl::IsValidEntry(TextSpan key, TextSpan value,
                                                 const MemoryChunk* payload,
                                                 const MemoryChunk* value_data) const {
  if (payload != nullptr && payload->size() != layout().payload_size) return false;
  if (value_data != nullptr && value_data->size() != layout().value_data_size) return false;
  return dictionary_->key_.trie->IsValidKey(key.data(), key.size()) &&
         dictionary_->value_.trie->IsValidKey(value.data(), value.size());
}

bool MutableDictionary::EditorImpl::Insert(TextSpan key, TextSpan value, const MemoryChunk* payload,
                                           const MemoryChunk* value_data) {
  return IsValidEntry(key, value, payload, value_data) &&
         InsertOrUpdate(key, value, payload, value_data, /*allow_insertion=*/true);
}

bool MutableDictionary::EditorImpl::Update(TextSpan key, TextSpan value, const MemoryChunk* payload,
                                           const MemoryChunk* value_data) {
  return IsValidEntry(key, value, payload, value_data) &&
         InsertOrUpdate(key, value, payload, value_data, /*allow_insertion=*/false);
}

// A null payload changes nothing and just tells whether the entry is there.
bool MutableDictionary::EditorImpl::UpdatePayload(TextSpan key, TextSpan value,
                                                  const MemoryChunk* payload) {
  return IsValidEntry(key, value, payload, nullptr) &&
         InsertOrUpdate(key, value, payload, nullptr, /*allow_insertion=*/false);
}

// Absent and unsound are kept apart because only an absent text may lead to a new node; a damaged
// one stops the edit. After `kPresent`, `side.node_value` holds the whole stored value, so a
// caller can change one field and write the rest back as it was.
MutableDictionary::EditorImpl::Found MutableDictionary::EditorImpl::FindNode(TrieSide& side,
                                                                             TextSpan text,
                                                                             Node* node) {
  uint32_t id = 0;
  if (!side.parts->trie->Lookup(text.data(), text.size(), &id)) return Found::kAbsent;
  if (!side.parts->trie->GetValue(id, 0, &side.node_value) ||
      !format::ReadEntryList(side.node_value, side.node_size, &node->list)) {
    return Found::kUnsound;
  }
  node->id = id;
  node->added = false;
  return Found::kPresent;
}

bool MutableDictionary::EditorImpl::InsertOrUpdate(TextSpan key, TextSpan value,
                                                   const MemoryChunk* payload,
                                                   const MemoryChunk* value_data,
                                                   bool allow_insertion) {
  try {
    Node key_node;
    Node value_node;
    const Found key_found = FindNode(key_, key, &key_node);
    const Found value_found = FindNode(value_, value, &value_node);
    if (key_found == Found::kUnsound || value_found == Found::kUnsound) return false;
    if (key_found == Found::kPresent && value_found == Found::kPresent) {
      uint32_t key_position = 0;
      // Both directions are searched, because an entry counts as present only when each list names
      // the other node.
      const bool in_key_list =
          dictionary_->FindRecord(true, key_node.list, value_node.id, &key_position, nullptr);
      const bool in_value_list =
          dictionary_->FindRecord(false, value_node.list, key_node.id, nullptr, nullptr);
      if (in_key_list && in_value_list) {
        uint32_t offset = 0;
        char* record = nullptr;
        uint64_t length = 0;
        // The record is made writable before the value data is stored, so a failure here leaves
        // the entry unchanged.
        if (payload != nullptr &&
            (!dictionary_->RecordOffset(true, key_node.list, key_position, &offset) ||
             !key_.parts->records->GetMutable(offset, &record, &length) ||
             length != layout().key_record_size())) {
          return false;
        }
        if (value_data != nullptr) {
          format::CopyFromChunk(*value_data,
                                value_.node_value.mutable_data() + layout().value_data_offset());
          if (!value_.editor->Update(value.data(), value.size(), value_.node_value)) return false;
        }
        // Written last, when nothing more can fail, so a refused value data update leaves the
        // payload as it was.
        if (payload != nullptr) format::CopyFromChunk(*payload, record + format::kNodeIdSize);
        return true;
      }
      // One half of the entry without the other: the lists are damaged.
      if (in_key_list || in_value_list) return false;
    }
    // Two present nodes need not be linked. With entries ("a", "x") and ("b", "y"), inserting
    // ("a", "y") finds both nodes but no record joining them, so it gets here and adds records
    // without adding nodes.
    if (!allow_insertion) return false;
    key_node.added = key_found == Found::kAbsent;
    value_node.added = value_found == Found::kAbsent;
    return AddEntry(key, value, payload, value_data, &key_node, &value_node);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Works from what is easiest to take back to what is hardest: checks, new nodes, records, slots,
// and at last the range words in the tries. A failure after a step is undone through `UndoAppend`,
// whose last argument tells whether that side's slot was already appended.
bool MutableDictionary::EditorImpl::AddEntry(TextSpan key, TextSpan value,
                                             const MemoryChunk* payload,
                                             const MemoryChunk* value_data, Node* key_node,
                                             Node* value_node) {
  // Nodes that already exist are checked and made writable first, so that storing their new
  // lists at the end cannot fail for want of a private copy.
  for (auto [side, text, node] :
       {std::tuple{&key_, key, key_node}, std::tuple{&value_, value, value_node}}) {
    if (node->added) continue;
    if (node->list.count >= format::kMaxEntriesPerNode ||
        !side->editor->Update(text.data(), text.size(), side->node_value)) {
      return false;
    }
  }
  // Asks for the length after the append: a node with 2 entries is tested for a list of 3.
  if (!format::CanPlaceList(*key_.parts->slots, key_node->list.count + 1) ||
      !format::CanPlaceList(*value_.parts->slots, value_node->list.count + 1)) {
    return false;
  }
  if (key_node->added && !AddNode(key_, key, key_node)) return false;
  if (value_node->added && !AddNode(value_, value, value_node)) {
    UndoAppend(key_, key, key_node, false);
    return false;
  }
  char* record = key_record_.mutable_data();
  // Both ids are settled by now: new nodes got theirs from `AddNode`, and nothing is inserted into
  // either trie after this point.
  format::StoreU32(record, value_node->id);
  if (payload != nullptr) {
    format::CopyFromChunk(*payload, record + format::kNodeIdSize);
  } else {
    // The buffer is reused from one entry to the next, so without this the payload of an earlier
    // insert would end up in the new record.
    std::memset(record + format::kNodeIdSize, 0, layout().payload_size);
  }
  char value_record[Layout::kValueRecordSize];
  format::StoreU32(value_record, key_node->id);
  uint64_t key_offset = 0;
  uint64_t value_offset = 0;
  // A slot cannot hold a number above `PTable::kMaxValue`, so a record placed beyond that could
  // not be reached from a list.
  if (!key_.parts->records->Add(record, key_record_.size(), &key_offset) ||
      !value_.parts->records->Add(value_record, sizeof(value_record), &value_offset) ||
      key_offset > PTable::kMaxValue || value_offset > PTable::kMaxValue) {
    UndoAppend(value_, value, value_node, false);
    UndoAppend(key_, key, key_node, false);
    return false;
  }
  if (!AppendToList(key_, static_cast<uint32_t>(key_offset), key_node)) {
    UndoAppend(value_, value, value_node, false);
    UndoAppend(key_, key, key_node, false);
    return false;
  }
  if (!AppendToList(value_, static_cast<uint32_t>(value_offset), value_node)) {
    UndoAppend(value_, value, value_node, false);
    // The key's slot is in place but the value's is not, hence true here and false for the value.
    UndoAppend(key_, key, key_node, true);
    return false;
  }
  // Goes only into the buffer; `StoreNode` then writes it together with the range word in a single
  // update. With no data given, the buffer still holds what `FindNode` read, or zeros for a new
  // node.
  if (value_data != nullptr) {
    format::CopyFromChunk(*value_data,
                          value_.node_value.mutable_data() + layout().value_data_offset());
  }
  if (!StoreNode(key_, key, *key_node) || !StoreNode(value_, value, *value_node)) {
    UndoAppend(value_, value, value_node, true);
    UndoAppend(key_, key, key_node, true);
    return false;
  }
  // Counted only once both halves are stored, so no failure path has to lower the count.
  AddToEntryCount(1);
  return true;
}

bool MutableDictionary::EditorImpl::AddNode(TrieSide& side, TextSpan text, Node* node) {
  if (!side.node_value.Resize(side.node_size)) return false;
  // Clears what an earlier entry left in the shared buffer, such as its value data and range word.
  // The true range word follows in `StoreNode`, once the list has its slots.
  side.node_value.Zero();
  if (side.fingerprints) {
    format::StoreU16(side.node_value.mutable_data() + format::kRangeWordSize,
                     format::Fingerprint(text));
  }
  uint32_t id = 0;
  // Adding a text can give existing nodes new ids, and the partner side's records name nodes by
  // id, so the callback has to go along with each insertion.
  if (!side.editor->Insert(text.data(), text.size(), side.node_value, &id, side.on_move.get())) {
    return false;
  }
  node->id = id;
  node->list = {};
  node->added = true;
  return true;
}

// An empty list owns no slots and needs a fresh range; otherwise the offset goes in behind the
// last one, at index 3 for a list of 3. The start is read back as well as the length, because the
// table may return a different one through the range.
bool MutableDictionary::EditorImpl::AppendToList(TrieSide& side, uint32_t offset, Node* node) {
  PTable& slots = *side.parts->slots;
  SlotRange range{static_cast<int32_t>(node->list.start), static_cast<int32_t>(node->list.count)};
  const bool appended =
      node->list.count == 0
          ? slots.AllocateValue(offset, &range)
          : slots.InsertAt(offset, static_cast<int32_t>(node->list.count), &range);
  if (!appended || range.start < 0 || range.length <= 0) return false;
  node->list = {static_cast<uint32_t>(range.start), static_cast<uint32_t>(range.length)};
  return true;
}

// Expects the node's current value in `side.node_value` and replaces only its range word, so the
// fingerprint and value data behind it are kept. An empty list means that no entry uses the text
// any more, and the node is removed instead.
bool MutableDictionary::EditorImpl::StoreNode(TrieSide& side, TextSpan text, const Node& node) {
  if (node.list.count == 0) return side.editor->Remove(text.data(), text.size());
  uint32_t word = 0;
  if (!format::PackEntryList(node.list, &word)) return false;
  format::StoreU32(side.node_value.mutable_data(), word);
  return side.editor->Update(text.data(), text.size(), side.node_value);
}

// Takes one side back to its state before the edit. A node that had 2 entries and got a third
// drops the slot at index 2 and has its old count stored again. A node added by this edit falls
// from 1 to 0 and leaves the trie. With no slot appended, a node that existed before needs
// nothing.
void MutableDictionary::EditorImpl::UndoAppend(TrieSide& side, TextSpan text, Node* node,
                                               bool appended) {
  if (appended) {
    SlotRange range{static_cast<int32_t>(node->list.start), static_cast<int32_t>(node->list.count)};
    if (side.parts->slots->RemoveAt(range.length - 1, &range)) {
      node->list.start = range.length > 0 ? static_cast<uint32_t>(range.start) : 0;
      node->list.count = static_cast<uint32_t>(std::max(range.length, 0));
    }
  }
  if (node->added && node->list.count == 0) {
    side.editor->Remove(text.data(), text.size());
    return;
  }
  // The trie still holds the node's value from before the edit, or the value that a store of
  // this edit wrote: either way only the range word needs restoring.
  if (appended && side.parts->trie->GetValue(node->id, 0, &side.node_value)) {
    StoreNode(side, text, *node);
  }
}

bool MutableDictionary::EditorImpl::UpdateValueData(TextSpan value, const MemoryChunk* value_data) {
  // Unlike in `Insert` and `Update`, a shorter chunk is accepted. It is laid over the stored value
  // that `FindNode` read, so the bytes behind it keep their old content. The data belongs to the
  // value's node and so changes for whatever keys the value is paired with.
  if (value_data == nullptr || value_data->size() > layout().value_data_size) return false;
  try {
    Node value_node;
    if (FindNode(value_, value, &value_node) != Found::kPresent) return false;
    format::CopyFromChunk(*value_data,
                          value_.node_value.mutable_data() + layout().value_data_offset());
    return value_.editor->Update(value.data(), value.size(), value_.node_value);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool MutableDictionary::EditorImpl::RemoveValue(TextSpan key, TextSpan value) {
  try {
    Node key_node;
    Node value_node;
    uint32_t key_position = 0;
    uint32_t value_position = 0;
    uint32_t key_offset = 0;
    if (FindNode(key_, key, &key_node) != Found::kPresent ||
        FindNode(value_, value, &value_node) != Found::kPresent ||
        !dictionary_->FindRecord(true, key_node.list, value_node.id, &key_position, nullptr) ||
        !dictionary_->FindRecord(false, value_node.list, key_node.id, &value_position, nullptr) ||
        !dictionary_->RecordOffset(true, key_node.list, key_position, &key_offset)) {
      return false;
    }
    // Make both tries writable before the lists change.
    if (!key_.editor->Update(key.data(), key.size(), key_.node_value) ||
        !value_.editor->Update(value.data(), value.size(), value_.node_value)) {
      return false;
    }
    SlotRange key_range{static_cast<int32_t>(key_node.list.start),
                        static_cast<int32_t>(key_node.list.count)};
    SlotRange value_range{static_cast<int32_t>(value_node.list.start),
                          static_cast<int32_t>(value_node.list.count)};
    if (!key_.parts->slots->RemoveAt(static_cast<int32_t>(key_position), &key_range)) {
      return false;
    }
    // A range emptied by the removal becomes the default list, whose count of 0 makes `StoreNode`
    // remove the node.
    auto to_list = [](const SlotRange& range) {
      return range.length > 0 ? EntryList{static_cast<uint32_t>(range.start),
                                          static_cast<uint32_t>(range.length)}
                              : EntryList{};
    };
    if (!value_.parts->slots->RemoveAt(static_cast<int32_t>(value_position), &value_range)) {
      // Put the key's half back where it was.
      const bool restored = key_range.length > 0
                                ? key_.parts->slots->InsertAt(
                                      key_offset, static_cast<int32_t>(key_position), &key_range)
                                : key_.parts->slots->AllocateValue(key_offset, &key_range);
      if (restored) {
        key_node.list = to_list(key_range);
        StoreNode(key_, key, key_node);
      }
      return false;
    }
    key_node.list = to_list(key_range);
    value_node.list = to_list(value_range);
    AddToEntryCount(-1);
    // Kept in a variable so that the value's node is stored even when the key's store fails; a
    // plain chain with the key first would skip it.
    const bool key_stored = StoreNode(key_, key, key_node);
    return StoreNode(value_, value, value_node) && key_stored;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// A node's id is written in the partner side's records, not in its own. The node's own list leads
// to those partners, and in each partner's list the record that still holds the old id is
// rewritten. If key node 5 becomes 9 and its records name value nodes 2 and 7, the record holding
// 5 in each of their lists gets 9.
void MutableDictionary::EditorImpl::UpdateNodeId(TrieSide& side, unsigned old_id, unsigned new_id) {
  if (old_id == new_id) return;
  TrieSide& partner = other(side);
  EntryList list;
  // Read under the new id, so the trie must have put the value there before it reports the move.
  // `moved_value` is a separate buffer because this runs in the middle of an insert whose
  // `node_value` buffers are still needed.
  if (!side.parts->trie->GetValue(new_id, 0, &side.moved_value) ||
      !format::ReadEntryList(side.moved_value, side.node_size, &list)) {
    return;
  }
  for (uint32_t i = 0; i < list.count; ++i) {
    const char* record = dictionary_->ReadRecord(side.key_side, list, i);
    if (record == nullptr) return;
    EntryList partner_list;
    if (!partner.parts->trie->GetValue(format::LoadU32(record), 0, &partner.moved_value) ||
        !format::ReadEntryList(partner.moved_value, partner.node_size, &partner_list)) {
      return;
    }
    uint32_t position = 0;
    uint32_t offset = 0;
    char* partner_record = nullptr;
    uint64_t length = 0;
    if (!dictionary_->FindRecord(partner.key_side, partner_list, old_id, &position, nullptr) ||
        !dictionary_->RecordOffset(partner.key_side, partner_list, position, &offset) ||
        !partner.parts->records->GetMutable(offset, &partner_record, &length) ||
        length < format::kNodeIdSize) {
      return;
    }
    // Only the id at the front is replaced, so the payload behind it survives when the partner is
    // the key side.
    format::StoreU32(partner_record, new_id);
  }
}

void MutableDictionary::EditorImpl::AddToEntryCount(int32_t delta) {
  format::AddToEntryCount(&dictionary_->metadata_, delta);
}

}  // namespace i18n_input::engine::hmm
