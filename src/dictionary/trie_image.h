// Tries stored inside a dictionary image whose header names their kinds: each trie's own image
// followed by zero bytes up to a multiple of 8.
#ifndef KEYLATTICE_DICTIONARY_TRIE_IMAGE_H_
#define KEYLATTICE_DICTIONARY_TRIE_IMAGE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "storage/memory_chunk.h"
#include "storage/persister.h"
#include "trie/trie_container.h"
#include "trie/trie_interface.h"

namespace i18n_input::engine::hmm {

inline constexpr uint64_t kDictionaryAlignment = 8;

// Creates a trie of the kind and loads it from the bytes at *pos, which then moves past the
// trie's padded image. Null, with *pos unchanged, when the kind is unknown, the trie does not
// load or its padded image passes the end.
std::unique_ptr<TrieInterface> LoadTrieAt(const std::string& type_name, const MemoryChunk& image,
                                          uint64_t* pos);

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DICTIONARY_TRIE_IMAGE_H_
