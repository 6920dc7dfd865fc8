// The editor of the two-trie mutable dictionary. It keeps both halves of every entry, the entry
// lists, the node values and the entry count consistent, also when a trie moves a node to
// another id while making room for a new string.
//
// An edit that fails leaves the entries as they were: every check is made before the first
// change, and the few steps that can still fail afterwards (memory running out, a damaged slot
// table) are undone. Records appended by a failed insertion stay in the record tables,
// unreferenced, like those of removed entries.
#ifndef KEYLATTICE_USER_MUTABLE_DICTIONARY_EDITOR_H_
#define KEYLATTICE_USER_MUTABLE_DICTIONARY_EDITOR_H_

#include <cstdint>
#include <memory>

#include "base/callback.h"
#include "user/mutable_dictionary.h"

namespace i18n_input::engine::hmm {

class MutableDictionary::EditorImpl final : public DictionaryInterface::Editor {
 public:
  // Null when either trie gives no editor.
  static EditorPtr Create(MutableDictionary* dictionary);
  ~EditorImpl() override;

  bool Insert(TextSpan key, TextSpan value, const MemoryChunk* payload,
              const MemoryChunk* value_data) override;
  bool Update(TextSpan key, TextSpan value, const MemoryChunk* payload,
              const MemoryChunk* value_data) override;
  bool UpdatePayload(TextSpan key, TextSpan value, const MemoryChunk* payload) override;
  bool UpdateValueData(TextSpan value, const MemoryChunk* value_data) override;
  bool RemoveValue(TextSpan key, TextSpan value) override;

 private:
  // One trie with what editing it needs.
  struct TrieSide {
    bool key_side = false;
    Side* parts = nullptr;
    TrieInterface::EditorPtr editor;
    bool fingerprints = false;
    uint64_t node_size = 0;
    // Follows the moves of this trie's nodes.
    std::unique_ptr<Callback2<unsigned, unsigned>> on_move;
    // The node value of the string being edited.
    MemoryChunk node_value;
    // The node value of a moved node, apart so that a move never disturbs an edit.
    MemoryChunk moved_value;
  };

  // A string's node as found before an edit.
  struct Node {
    uint32_t id = 0;
    mutable_dictionary::EntryList list;
    bool added = false;
  };

  enum class Found { kAbsent, kPresent, kUnsound };

  explicit EditorImpl(MutableDictionary* dictionary);

  bool IsValidEntry(TextSpan key, TextSpan value, const MemoryChunk* payload,
                    const MemoryChunk* value_data) const;
  bool InsertOrUpdate(TextSpan key, TextSpan value, const MemoryChunk* payload,
                      const MemoryChunk* value_data, bool allow_insertion);
  bool AddEntry(TextSpan key, TextSpan value, const MemoryChunk* payload,
                const MemoryChunk* value_data, Node* key_node, Node* value_node);

  // Looks the string up; its node value goes to the side's scratch.
  Found FindNode(TrieSide& side, TextSpan text, Node* node);
  // Adds the string with an empty list (and its fingerprint).
  bool AddNode(TrieSide& side, TextSpan text, Node* node);
  // Appends a record offset to a node's list.
  bool AppendToList(TrieSide& side, uint32_t offset, Node* node);
  // Stores the node's list in its node value, or removes the string when the list is empty.
  bool StoreNode(TrieSide& side, TextSpan text, const Node& node);
  // Undoes an added node and an appended list entry after a later step failed.
  void UndoAppend(TrieSide& side, TextSpan text, Node* node, bool appended);

  // Points the records that name a moved node at its new id.
  void UpdateNodeId(TrieSide& side, unsigned old_id, unsigned new_id);
  void OnKeyNodeMoved(unsigned old_id, unsigned new_id) { UpdateNodeId(key_, old_id, new_id); }
  void OnValueNodeMoved(unsigned old_id, unsigned new_id) { UpdateNodeId(value_, old_id, new_id); }

  TrieSide& other(const TrieSide& side) { return side.key_side ? value_ : key_; }
  const Layout& layout() const { return dictionary_->layout_; }
  void AddToEntryCount(int32_t delta);

  MutableDictionary* dictionary_;
  TrieSide key_;
  TrieSide value_;
  MemoryChunk key_record_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_USER_MUTABLE_DICTIONARY_EDITOR_H_
