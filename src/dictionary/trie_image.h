// Tries stored inside a dictionary image whose header names their kinds: each trie's own image
// followed by zero bytes up to a multiple of 8.
#ifndef KEYLATTICE_DICTIONARY_TRIE_IMAGE_H_
#define KEYLATTICE_DICTIONARY_TRIE_IMAGE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "storage/memory_chunk.h"
#include "storage/persister.h"
#include "trie/trie_interface.h"

namespace i18n_input::engine::hmm {

inline constexpr uint64_t kDictionaryAlignment = 8;

// Creates a trie of the kind and loads it from the bytes at *pos, which then moves past the
// trie's padded image. Null, with *pos unchanged, when the kind is unknown, the trie does not
// load or its padded image passes the end.
std::unique_ptr<TrieInterface> LoadTrieAt(const std::string& type_name, const MemoryChunk& image,
                                          uint64_t* pos);

// The trie's image and its padding; false at the first failed write.
bool SaveTriePadded(const TrieInterface& trie, StoragePersisterInterface* writer);

// The bytes that `SaveTriePadded` writes.
uint64_t PaddedTrieSize(const TrieInterface& trie);

// Zero bytes from `size` up to the next multiple of the alignment.
bool WritePadding(uint64_t size, StoragePersisterInterface* writer);

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DICTIONARY_TRIE_IMAGE_H_
