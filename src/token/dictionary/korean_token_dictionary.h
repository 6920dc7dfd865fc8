// The token dictionary of Korean input on a two-set keyboard. Its trie is keyed by keystroke
// strings (Hangul Compatibility Jamo, each syllable spelled as the keys typed for it), possibly
// stored reversed; each key's value starts with its token id. Pushed Hangul syllables are
// decomposed into keystrokes before the trie is searched, so the dictionary accepts syllables and
// finds the keystroke-keyed tokens. The key of a token is a space followed by its keystroke string
// in reading order; the string of a token is its keystroke string reversed, as callers of a
// reversed dictionary expect.
//
// Image (offsets from its start, each item on a multiple of 8):
//   the trie's image, zero padding to 8
//   the token key id table (token_key_id_table.h): as many tokens as the trie has keys
//   u32 category, u32 language, u32 flag (bit 0: the trie holds reversed keystroke strings)
#ifndef KEYLATTICE_TOKEN_DICTIONARY_KOREAN_TOKEN_DICTIONARY_H_
#define KEYLATTICE_TOKEN_DICTIONARY_KOREAN_TOKEN_DICTIONARY_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "token/dictionary/token_dictionary_interface.h"
#include "token/dictionary/token_key_id_table.h"
#include "trie/marisa/marisa_trie.h"

namespace i18n_input::engine::hmm {

class KoreanTokenDictionary : public TokenDictionaryInterface {
 public:
  static constexpr char kTypeName[] = "KoreanTokenDictionary";
  // Flag bit 0.
  static constexpr uint32_t kReversedKeystrokes = 1;

  KoreanTokenDictionary() = default;
  ~KoreanTokenDictionary() override = default;

  std::string GetTypeName() const override { return kTypeName; }
  uint64_t Load(const MemoryChunk& image) override;
  bool Save(StoragePersisterInterface* writer) const override;
  uint64_t GetSerializedSize() const override;
  int32_t GetCategory() const override;
  int32_t GetLanguage() const override;
  TokenDictionaryIteratorPtr NewIterator() const override;
  TokenDictionaryBFSIteratorPtr NewBFSIterator() const override;
  bool GetTokenKey(TokenValue* value) const override;
  bool GetTokenString(const TokenValue& value, std::string* out) const override;
  bool ParseTokenKey(int32_t category, const std::string& key, int32_t* pos,
                     std::vector<std::string>* tokens,
                     std::vector<uint32_t>* languages) const override;

 private:
  class Iterator;
  class BFSIterator;

  bool reversed() const { return (flag_ & kReversedKeystrokes) != 0; }
  // The keystroke string of a token id as the trie stores it; false when no token has the id.
  bool StoredString(uint32_t id, std::string* out) const;
  // The id and the key text of a trie value and key, as the iterators give them.
  bool FillToken(const MemoryChunk& trie_value, const std::string& trie_key,
                 TokenValue* value) const;
  uint32_t FindEmptyKeyToken() const;

  bool loaded_ = false;
  uint32_t category_ = 0;
  uint32_t language_ = kAnyLanguage;
  uint32_t flag_ = kReversedKeystrokes;
  std::unique_ptr<MarisaTrie> trie_;
  TokenKeyIdTable tokens_;
  // The id of the token whose text is "%", which gets an empty key; 0 when there is none.
  uint32_t empty_key_token_id_ = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOKEN_DICTIONARY_KOREAN_TOKEN_DICTIONARY_H_
