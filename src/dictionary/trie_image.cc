/*
 * Creates a trie by its kind, lets it load from the rest of the image and moves the position past
 * its padding.
 */
#include "dictionary/trie_image.h"

#include "storage/framing.h"
#include "trie/trie_factory.h"

namespace i18n_input::engine::hmm {

std::unique_ptr<TrieInterface> LoadTrieAt(const std::string& type_name, const MemoryChunk& image,
                                          uint64_t* pos) {
  if (*pos >= image.size()) return nullptr;
  std::unique_ptr<TrieInterface> trie = CreateTrie(type_name);
  if (trie == nullptr) return nullptr;
  const uint64_t left = image.size() - *pos;
  const uint64_t consumed = trie->Load(image.SubChunk(*pos, left));
  const uint64_t padded = RoundUpToAlignment(consumed, kDictionaryAlignment);
  // The second test catches rounding that wraps. A trie of 13 bytes needs 16, so 15 left are
  // refused.
  if (consumed == 0 || padded < consumed || padded > left) return nullptr;
  *pos += padded;
  return trie;
}

}  // namespace i18n_input::engine::hmm
