// The editor of the single-trie mutable dictionary. It keeps the trie's node values, the entry
// lists in the slot table, the records and the entry count in the metadata consistent, also when
// the trie moves a node to another id while making room for a new string.
//
// An edit that fails leaves the dictionary as it was: the strings it added to the trie are taken
// out again and list changes are undone. Only a record appended to the record table stays there,
// unreferenced, as records of removed entries do.
#ifndef KEYLATTICE_USER_SINGLE_TRIE_EDITOR_H_
#define KEYLATTICE_USER_SINGLE_TRIE_EDITOR_H_

#include <cstdint>
#include <memory>

#include "base/callback.h"
#include "base/text_span.h"
#include "dictionary/dictionary_interface.h"
#include "proto/mutable_dictionary_metadata.pb.h"
#include "storage/memory_chunk.h"
#include "storage/p_table.h"
#include "storage/phrase_table.h"
#include "trie/trie_interface.h"
#include "user/single_trie_parts.h"

namespace i18n_input::engine::hmm {
namespace single_trie {

class Editor final : public DictionaryInterface::Editor {
 public:
  // Borrows the parts and the metadata of a loaded dictionary.
  Editor(TrieInterface* trie, TrieInterface::EditorPtr trie_editor, PTable* slots,
         PhraseTableInterface* records, proto::MutableDictionaryMetaData* metadata);
  ~Editor() override;
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  // `value_data` must be absent or empty: this dictionary keeps none.
  bool Insert(TextSpan key, TextSpan value, const MemoryChunk* payload,
              const MemoryChunk* value_data) override;
  // As `UpdatePayload`; `value_data` is not read.
  bool Update(TextSpan key, TextSpan value, const MemoryChunk* payload,
              const MemoryChunk* value_data) override;
  bool UpdatePayload(TextSpan key, TextSpan value, const MemoryChunk* payload) override;
  // There is no value data to write: always false.
  bool UpdateValueData(TextSpan value, const MemoryChunk* value_data) override;
  bool RemoveValue(TextSpan key, TextSpan value) override;

 private:
  // One string of an edit, as found in or added to the trie.
  struct Node {
    TextSpan text;
    uint32_t id = 0;
    EntryList list;
    // Added to the trie by this edit.
    bool added = false;
    // The node value, kept in one of the editor's scratch chunks.
    MemoryChunk* value = nullptr;
  };

  bool IsValidEntry(TextSpan key, TextSpan value, const MemoryChunk* payload,
                    const MemoryChunk* value_data) const;
  bool InsertOrUpdate(TextSpan key, TextSpan value, const MemoryChunk* payload, bool may_insert);
  bool FindNode(TextSpan text, MemoryChunk* scratch, Node* node) const;
  // Finds the string, or adds it when allowed. With `fingerprint`, a node value whose fingerprint
  // is missing gets it (written with the node's next store).
  bool FindOrAddNode(TextSpan text, bool fingerprint, bool may_insert, MemoryChunk* scratch,
                     Node* node);
  // Takes a node that this edit added out of the trie again.
  void DropIfAdded(const Node& node);
  // Appends the record of a new entry and lists it with both its nodes (`value` may be `key`).
  bool AddEntry(Node* key, Node* value, const MemoryChunk* payload);
  bool AppendRecord(uint32_t key, uint32_t value, const MemoryChunk* payload, uint32_t* offset);
  bool RewritePayload(uint32_t offset, const MemoryChunk& payload);
  bool InsertIntoList(Node* node, uint32_t position, uint32_t offset);
  bool RemoveFromList(Node* node, uint32_t position);
  // Stores the node's value with its current list.
  bool StoreNode(Node* node);
  // Stores the node, or takes it out of the trie when its list is empty.
  bool StoreOrDropNode(Node* node);
  // Rewrites a found node's value as it is, so that the allocations its store needs (a mapped
  // image being copied, say) happen before any list changes and the final stores cannot fail
  // half way.
  bool PrepareStore(const Node& node);
  void AddToEntryCount(int32_t delta);
  // Follows a node that the trie moved from `old_id` to `new_id`: the records in its list name it
  // again. Each record sits in the lists of both its strings, so this repairs both sides.
  void OnNodeMoved(unsigned old_id, unsigned new_id);

  Parts parts_;
  bool key_fingerprints_;
  bool value_fingerprints_;
  TrieInterface::EditorPtr trie_editor_;
  PTable* slots_;
  PhraseTableInterface* records_;
  proto::MutableDictionaryMetaData* metadata_;
  std::unique_ptr<Callback2<unsigned, unsigned>> on_move_;
  MemoryChunk record_scratch_;
  MemoryChunk key_scratch_;
  MemoryChunk value_scratch_;
  MemoryChunk moved_scratch_;
};

}  // namespace single_trie
}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_USER_SINGLE_TRIE_EDITOR_H_
