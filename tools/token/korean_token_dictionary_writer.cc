/*
 * Builds a dictionary image in which each entry is a trie key of its own, holding the token id
 * itself. The key ids that the trie hands back feed the table from token index to key. Three plain
 * numbers close the image.
 */
#include "tools/token/korean_token_dictionary_writer.h"

#include <utility>

#include "base/utf8.h"
#include "storage/memory_chunk.h"
#include "token/dictionary/korean_token_dictionary.h"
#include "token/token_value.h"
#include "tools/storage/image_bytes.h"
#include "tools/token/trie_token_images.h"

namespace i18n_input::engine::hmm {

std::string KoreanTokenDictionaryImage(const std::vector<KoreanTokenEntry>& entries,
                                       uint32_t category, uint32_t language, bool reversed) {
  std::vector<std::pair<std::string, uint32_t>> keys;
  for (const KoreanTokenEntry& entry : entries) {
    // Reversal comes before the trie is built, so the key ids below belong to the reversed keys.
    keys.emplace_back(reversed ? ReverseUTF8(entry.keystrokes.data(),
                                             static_cast<int32_t>(entry.keystrokes.size()))
                               : entry.keystrokes,
                      entry.id);
  }
  std::vector<uint32_t> key_ids;
  const std::string trie = KeyedWordTrieImage(keys, &key_ids);
  if (trie.empty()) return std::string();
  std::vector<std::pair<uint32_t, uint32_t>> tokens;
  for (size_t i = 0; i < entries.size(); ++i) {
    // `key_ids` follows the order of `entries`, so i fits both. If two entries share a token
    // index, both stay in the trie but the table keeps the key id of the earlier one.
    tokens.emplace_back(TokenIndexOf(entries[i].id), key_ids[i]);
  }
  // The flag is widened to a u32 of 0 or 1, so the tail takes 12 bytes and has no padding after
  // it.
  return trie + TokenKeyIdTableImage(tokens) + LittleEndianBytes<uint32_t>(category) +
         LittleEndianBytes<uint32_t>(language) + LittleEndianBytes<uint32_t>(reversed);
}

std::unique_ptr<TokenDictionaryInterface> LoadedKoreanTokenDictionary(
    const std::vector<KoreanTokenEntry>& entries, uint32_t category, uint32_t language,
    bool reversed) {
  return LoadedFromImage<KoreanTokenDictionary>(
      KoreanTokenDictionaryImage(entries, category, language, reversed));
}

}  // namespace i18n_input::engine::hmm
