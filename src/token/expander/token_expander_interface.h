// A token expander maps one token to a set of scored alternative tokens: the spellings a decoded
// token may also stand for, or the keystroke tokens that type a character. Every kind begins its
// image with a serialized `proto::TokenExpanderMetaData`, which names the expander's type (who
// chains it) and the category and language of the tokens it accepts.
//
//   TokenExpanderInterface::IteratorPtr it = expander->NewIterator();
//   if (it != nullptr && it->Expand(source)) {
//     for (; !it->Done(); it->Next()) {
//       if (it->GetValue(&target, &score)) ...   // score: 0.0 or a negative cost
//     }
//   }
//
// Expanders take no lock: a loaded expander serves any number of iterators at once, and the owner
// of an editable one serialises its edits with its reads.
#ifndef KEYLATTICE_TOKEN_EXPANDER_TOKEN_EXPANDER_INTERFACE_H_
#define KEYLATTICE_TOKEN_EXPANDER_TOKEN_EXPANDER_INTERFACE_H_

#include <cstdint>
#include <string>

#include "storage/memory_chunk.h"
#include "storage/persister.h"
#include "token/token_value.h"
#include "trie/trie_interface.h"

namespace i18n_input::engine::hmm {

class TokenExpanderInterface {
 public:
  // A cursor over the expansions of one source token at a time.
  class Iterator {
   public:
    // Positions on the expansions of `source`. False when the expander does not accept the
    // source's category or language; then the position is undefined. True otherwise, also when
    // nothing is stored for the source (then `Done` is true at once, unless the kind falls back
    // to the source itself).
    virtual bool Expand(const TokenValue& source) = 0;
    // Writes the current expansion into the out-parameters that are not null. Each kind writes
    // only the token fields that it documents; the others keep the caller's values. False when
    // `Done` or when there is no value to give.
    virtual bool GetValue(TokenValue* target, float* score) = 0;
    virtual void Next() = 0;
    virtual bool Done() = 0;
    virtual void Release() { delete this; }
    virtual ~Iterator() = default;
  };

  // In-place editing of the editable kind. Only the token ids of the arguments are used.
  class Editor {
   public:
    // Adds the target to the source's expansions, or replaces the score of a present target.
    virtual bool Insert(const TokenValue& source, const TokenValue& target, float score) = 0;
    // Removes the target from the source's expansions; false when it is not there.
    virtual bool Remove(const TokenValue& source, const TokenValue& target) = 0;
    // Removes every expansion of the source; false when it has none.
    virtual bool RemoveAll(const TokenValue& source) = 0;
    virtual void Release() { delete this; }
    virtual ~Editor() = default;
  };

  using IteratorPtr = ReleasedPtr<Iterator>;
  using EditorPtr = ReleasedPtr<Editor>;

  virtual ~TokenExpanderInterface() = default;

  // The kind's name, as stored at the head of its data items.
  virtual std::string GetTypeName() const = 0;
  // Returns the bytes consumed, 0 on failure; a refused image leaves the expander as it was. The
  // expander may keep views of `image`.
  virtual uint64_t Load(const MemoryChunk& image) = 0;
  // On success exactly `GetSerializedSize` bytes were written.
  virtual bool Save(StoragePersisterInterface* writer) const = 0;
  virtual uint64_t GetSerializedSize() const = 0;
  // The metadata's `type` (a `proto::TokenExpanderMetaData::ExpanderType`); 0, no type, before
  // anything was loaded.
  virtual int32_t GetType() const = 0;
  // Null when the expander has nothing to iterate.
  virtual IteratorPtr NewIterator() const = 0;
  // Null for the read-only kinds.
  virtual EditorPtr NewEditor() = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOKEN_EXPANDER_TOKEN_EXPANDER_INTERFACE_H_
