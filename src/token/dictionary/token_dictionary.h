// The general token dictionary: token strings (source text such as keystroke sequences) are the
// keys of a compact trie, each key holding the 4-byte id of its token, and two parallel tables
// map every token index back to its key. Read-only once built or loaded; the image is used in
// place.
//
// Image:
//   0          the trie's image, zero padding to 8
//   A          token indices: the index bits of every id, ascending (packed array)
//   A + a      key ids: at position p, the trie key of the token whose index is indices[p]
//   A + a + b  u32 category, u32 language, u32 case sensitive (0 or 1); no padding after
//
// Both tables have as many elements as the trie has keys, so every key is exactly one token and
// every token one key.
#ifndef KEYLATTICE_TOKEN_DICTIONARY_TOKEN_DICTIONARY_H_
#define KEYLATTICE_TOKEN_DICTIONARY_TOKEN_DICTIONARY_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "storage/flat_vector.h"
#include "token/dictionary/token_dictionary_interface.h"
#include "trie/trie_interface.h"

namespace i18n_input::engine::hmm {

class TokenDictionary : public TokenDictionaryInterface {
 public:
  static constexpr char kClassName[] = "TokenDictionary";
  // What `GetTypeName` answers, the alias that leads to this class and to its builder.
  static constexpr char kTypeName[] = "TrieTokenDictionary";

  // Not loaded; `Load` fills it.
  TokenDictionary() = default;
  // Loaded when both tables have as many elements as the trie has keys.
  TokenDictionary(int32_t category, bool case_sensitive, int32_t language,
                  std::unique_ptr<TrieInterface> trie, FlatVector token_indices,
                  FlatVector key_ids);
  ~TokenDictionary() override = default;

  std::string GetTypeName() const override { return kTypeName; }
  uint64_t Load(const MemoryChunk& image) override;
  bool Save(StoragePersisterInterface* writer) const override;
  uint64_t GetSerializedSize() const override;
  int32_t GetCategory() const override { return loaded_ ? category_ : kNoCategory; }
  int32_t GetLanguage() const override { return loaded_ ? language_ : kAnyLanguage; }
  TokenDictionaryIteratorPtr NewIterator() const override;
  // The key of the "%" token is empty; every other id gets its key without a look-up.
  bool GetTokenKey(TokenValue* value) const override;
  bool GetTokenString(const TokenValue& value, std::string* out) const override;
  // The dictionary's own category goes into the ids, whatever `category` says.
  bool ParseTokenKey(int32_t category, const std::string& key, int32_t* pos,
                     std::vector<std::string>* tokens,
                     std::vector<uint32_t>* languages) const override;

  bool loaded() const { return loaded_; }
  bool case_sensitive() const { return case_sensitive_; }
  const TrieInterface* trie() const { return trie_.get(); }

 private:
  class Iterator;

  // The id of the token whose string is "%", 0 when there is none.
  uint32_t FindPercentTokenId() const;

  bool loaded_ = false;
  int32_t category_ = 0;
  bool case_sensitive_ = true;
  int32_t language_ = kAnyLanguage;
  std::unique_ptr<TrieInterface> trie_;
  FlatVector token_indices_;
  FlatVector key_ids_;
  uint32_t percent_token_id_ = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOKEN_DICTIONARY_TOKEN_DICTIONARY_H_
