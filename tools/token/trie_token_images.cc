/*
 * Builds the trie and the tables that the token dictionary writers share. The trie step also
 * reports a key id for each key, which callers pair with token indices and pass to the table step.
 * Both steps get their bytes by saving a library object to memory.
 */
#include "tools/token/trie_token_images.h"

#include <cstring>

#include "storage/flat_vector.h"
#include "storage/memory_chunk.h"
#include "storage/persister.h"
#include "tools/storage/image_bytes.h"
#include "trie/marisa/marisa_trie_builder.h"

namespace i18n_input::engine::hmm {

std::string KeyedWordTrieImage(const std::vector<std::pair<std::string, uint32_t>>& keys,
                               std::vector<uint32_t>* key_ids) {
  std::vector<TrieBuilderInterface::Entry> entries;
  for (const auto& [key, word] : keys) {
    MemoryChunk value;
    value.Resize(4);
    std::memcpy(value.mutable_data(), &word, 4);
    entries.push_back(TrieBuilderInterface::Entry{key, {value}, 0.0f, 0});
  }
  TrieBuilderInterface::Options options;
  // The counter is an int because a uint8_t could never reach 256 and the loop wouldn't end. Byte
  // 0 is not in the alphabet.
  for (int byte = 1; byte < 256; ++byte) options.alphabet.push_back(static_cast<uint8_t>(byte));
  auto trie = MarisaTrieBuilder().Build(options, &entries);
  // Repeats show up as a lower key count: a, b, a would leave 2 keys for 3 entries. On this path
  // `key_ids` is left as it was.
  if (trie == nullptr || trie->GetNumKeys() != keys.size()) return std::string();
  key_ids->clear();
  // Must come after the build, which is what assigns the ids in `entries`.
  for (const auto& entry : entries) key_ids->push_back(entry.key_id);
  return Padded(
      BytesWrittenBy([&](StoragePersisterInterface* persister) { return trie->Save(persister); }));
}

std::string PackedArrayImage(const std::vector<uint32_t>& values) {
  const FlatVector packed(values);
  return BytesWrittenBy([&](StoragePersisterInterface* persister) {
    return packed.Write(kImageAlignment, persister);
  });
}

std::string TokenKeyIdTableImage(const std::vector<std::pair<uint32_t, uint32_t>>& tokens) {
  std::map<uint32_t, uint32_t> by_index;
  // The map sorts by index, and emplace ignores an index already present: (7, 2), (3, 0), (7, 5)
  // become indices 3, 7 and key ids 0, 2, matched by position.
  for (const auto& [index, key_id] : tokens) by_index.emplace(index, key_id);
  std::vector<uint32_t> indices, key_ids;
  for (const auto& [index, key_id] : by_index) {
    indices.push_back(index);
    key_ids.push_back(key_id);
  }
  return PackedArrayImage(indices) + PackedArrayImage(key_ids);
}

}  // namespace i18n_input::engine::hmm
