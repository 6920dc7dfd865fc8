// The editable dictionaries that hold what a user has taught the keyboard. They are ordinary
// dictionaries to their readers, plus the few questions that the user dictionaries ask of their
// inner store: the width of an entry payload, the length of one node's entry list, and the payload
// of one (key, value) pair.
//
// Keys and values are byte strings in a many-to-many relation: every (key, value) pair is one
// entry with a payload of a fixed width. Entry ids name a trie node and a position in that node's
// entry list (mutable_dictionary_format.h); ids from key iterators have bit 47 set, ids from value
// iterators have it clear, and the look-ups by id accept both.
#ifndef KEYLATTICE_USER_MUTABLE_DICTIONARY_INTERFACE_H_
#define KEYLATTICE_USER_MUTABLE_DICTIONARY_INTERFACE_H_

#include <cstdint>

#include "base/text_span.h"
#include "dictionary/dictionary_interface.h"
#include "storage/memory_chunk.h"

namespace i18n_input::engine::hmm {

class MutableDictionaryInterface : public DictionaryInterface {
 public:
  // The second base of every iterator that a mutable dictionary hands out. A holder of a
  // `DictionaryInterface::Iterator` from a mutable dictionary reaches it with `dynamic_cast`.
  class IteratorBase {
   public:
    // The position of the current entry in its node's entry list.
    virtual uint64_t GetEntryIndex() const = 0;
    // The length of that list.
    virtual uint64_t GetEntryCount() const = 0;
    virtual ~IteratorBase() = default;
  };

  // The byte width of every entry payload.
  virtual uint32_t GetPayloadSize() const = 0;
  // The number of entries in the list of the node that the id names (a key node for an id with
  // bit 47 set, a value node otherwise); 0 when not loaded or the node has no list.
  virtual uint32_t GetValueEntryCount(uint64_t entry_id) const = 0;
  // Copies the payload of the (key, value) entry; false, with `payload` untouched, when there is
  // no such entry.
  virtual bool FindPayload(TextSpan key, TextSpan value, MemoryChunk* payload) const = 0;
};

// The iterator base of a mutable dictionary's iterator, or null for any other iterator.
inline MutableDictionaryInterface::IteratorBase* AsMutableIterator(
    DictionaryInterface::Iterator* iterator) {
  return dynamic_cast<MutableDictionaryInterface::IteratorBase*>(iterator);
}
inline MutableDictionaryInterface::IteratorBase* AsMutableIterator(
    DictionaryInterface::BFSIterator* iterator) {
  return dynamic_cast<MutableDictionaryInterface::IteratorBase*>(iterator);
}

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_USER_MUTABLE_DICTIONARY_INTERFACE_H_
