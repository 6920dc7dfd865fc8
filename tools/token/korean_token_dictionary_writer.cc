#include "tools/token/korean_token_dictionary_writer.h"

#include <utility>

#include "base/utf8.h"
#include "storage/memory_chunk.h"
#include "token/dictionary/korean_token_dictionary.h"
#include "tools/token/trie_token_images.h"

namespace i18n_input::engine::hmm {

std::string KoreanTokenDictionaryImage(const std::vector<KoreanTokenEntry>& entries,
                                       uint32_t category, uint32_t language, bool reversed) {
  std::vector<std::pair<std::string, uint32_t>> keys;
  for (const KoreanTokenEntry& entry : entries) {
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
    tokens.emplace_back(entries[i].id & 0x1fffff, key_ids[i]);
  }
  return trie + TokenKeyIdTableImage(tokens) + U32Bytes(category) + U32Bytes(language) +
         U32Bytes(reversed ? 1 : 0);
}

std::unique_ptr<TokenDictionaryInterface> LoadedKoreanTokenDictionary(
    const std::vector<KoreanTokenEntry>& entries, uint32_t category, uint32_t language,
    bool reversed) {
  return LoadedFromImage<KoreanTokenDictionary>(
      KoreanTokenDictionaryImage(entries, category, language, reversed));
}

}  // namespace i18n_input::engine::hmm
