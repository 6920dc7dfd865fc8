// What the writers of the trie-keyed token dictionary images share: a compact trie of keys with a
// u32 each, and the token key id table that maps token indices back to those keys.
#ifndef KEYLATTICE_TOOLS_TOKEN_TRIE_TOKEN_IMAGES_H_
#define KEYLATTICE_TOOLS_TOKEN_TRIE_TOKEN_IMAGES_H_

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "storage/memory_chunk.h"

namespace i18n_input::engine::hmm {

// The saved image of a compact trie whose keys each hold a little-endian u32, padded to 8, and
// the key id of each key (in the order given). Empty when a key repeats or the trie can't be
// built.
std::string KeyedWordTrieImage(const std::vector<std::pair<std::string, uint32_t>>& keys,
                               std::vector<uint32_t>* key_ids);

// The token key id table of tokens given as (token index, key id): the indices ascending, each
// once, with the key id of its first token.
std::string TokenKeyIdTableImage(const std::vector<std::pair<uint32_t, uint32_t>>& tokens);

// A packed array image of the values.
std::string PackedArrayImage(const std::vector<uint32_t>& values);

// A new `Dictionary` loaded from a copy of the image; null when it is empty or doesn't load whole.
template <typename Dictionary>
std::unique_ptr<Dictionary> LoadedFromImage(const std::string& image) {
  MemoryChunk chunk;
  if (image.empty() || !chunk.Resize(image.size())) return nullptr;
  std::memcpy(chunk.mutable_data(), image.data(), image.size());
  auto dictionary = std::make_unique<Dictionary>();
  if (dictionary->Load(chunk) != image.size()) return nullptr;
  return dictionary;
}

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOOLS_TOKEN_TRIE_TOKEN_IMAGES_H_
