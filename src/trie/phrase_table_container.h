// A value store kept inside a larger image together with its type name, in the layout of a trie
// in a container (trie_container.h):
//
//   type name   u32 length L, L bytes, zero padding so that 4 + L is a multiple of 8
//   image       the bytes of the store's `Save`
//   padding     zero bytes up to the next multiple of 8 of the image size
#ifndef KEYLATTICE_TRIE_PHRASE_TABLE_CONTAINER_H_
#define KEYLATTICE_TRIE_PHRASE_TABLE_CONTAINER_H_

#include <cstdint>
#include <memory>

#include "storage/memory_chunk.h"
#include "storage/persister.h"
#include "storage/phrase_table.h"

namespace i18n_input::engine::hmm {

// False at the first failed write.
bool WritePhraseTableWithTypeName(const PhraseTableInterface* table,
                                  StoragePersisterInterface* writer);

// Reads the store at *offset ("FixedPhraseTable" is the one name known) and advances *offset past
// it, rounded up to `alignment`. Null, with *offset unchanged, on any failure.
std::unique_ptr<PhraseTableInterface> ReadPhraseTableWithTypeName(const MemoryChunk& chunk,
                                                                  uint64_t alignment,
                                                                  uint64_t* offset);

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TRIE_PHRASE_TABLE_CONTAINER_H_
