// A trie stored inside a larger image together with its type name:
//
//   type name   u32 length L, L bytes, zero padding so that 4 + L is a multiple of 8
//   image       the bytes of the trie's `Save`
//   padding     zero bytes up to the next multiple of 8 of the image size
#ifndef KEYLATTICE_TRIE_TRIE_CONTAINER_H_
#define KEYLATTICE_TRIE_TRIE_CONTAINER_H_

#include <cstdint>
#include <memory>

#include "storage/memory_chunk.h"
#include "storage/persister.h"
#include "trie/trie_interface.h"

namespace i18n_input::engine::hmm {

// False at the first failed write.
bool WriteTrieWithTypeName(const TrieInterface* trie, StoragePersisterInterface* writer);

// Reads the trie stored at *offset and advances *offset past it, rounded up to `alignment`.
// Null, with *offset unchanged, on any failure.
std::unique_ptr<TrieInterface> ReadTrieWithTypeName(const MemoryChunk& chunk, uint64_t alignment,
                                                    uint64_t* offset);

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TRIE_TRIE_CONTAINER_H_
