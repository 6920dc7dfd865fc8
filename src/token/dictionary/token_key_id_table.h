// The two tables through which a trie-based token dictionary turns a token id back into the
// string that its trie stores: the ascending index parts (id & 0x1FFFFF) of its token ids, and at
// each position the trie key id of that token's string. Both are packed arrays, one after the
// other in the image, and as long as each other.
#ifndef KEYLATTICE_TOKEN_DICTIONARY_TOKEN_KEY_ID_TABLE_H_
#define KEYLATTICE_TOKEN_DICTIONARY_TOKEN_KEY_ID_TABLE_H_

#include <cstdint>

#include "storage/flat_vector.h"
#include "storage/memory_chunk.h"
#include "storage/persister.h"

namespace i18n_input::engine::hmm {

// The little-endian u32 at the start of a trie value; false when the value is shorter.
bool ReadLeadingWord(const MemoryChunk& value, uint32_t* word);

// The first position of the ascending table whose value is not below `value`; the size when none.
uint32_t LowerBoundOf(const FlatVector& ascending, uint32_t value);

class TokenKeyIdTable {
 public:
  // Reads both tables at *pos of `image` and moves *pos past them; false, with nothing changed,
  // when either doesn't fit or their lengths differ.
  bool Read(const MemoryChunk& image, uint64_t* pos);
  bool Write(StoragePersisterInterface* writer) const;
  uint64_t GetSerializedSize() const;

  // The number of tokens.
  uint32_t size() const { return indices_.size(); }
  // The trie key id of the token whose index is `index`; false when no token has it.
  bool FindKeyId(uint32_t index, uint32_t* key_id) const;

 private:
  FlatVector indices_;
  FlatVector key_ids_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOKEN_DICTIONARY_TOKEN_KEY_ID_TABLE_H_
