// The token dictionary that maps each input character to a token id chosen by its builder, so that
// several characters can share one token (the variants of a letter, say). A pushed text becomes
// the token of its character, or for several characters a fresh token whose key lists the keys of
// its characters' tokens.
//
// Image: the character tables (character_tables.h), the first table holding the code point of each
// entry and the second its token id; at least one entry. The dictionary keeps two maps built from
// them: character to token id, and token index to the token's string (the character mapped to it,
// the last one where several are).
#ifndef KEYLATTICE_TOKEN_DICTIONARY_SIMPLE_MAPPING_TOKEN_DICTIONARY_H_
#define KEYLATTICE_TOKEN_DICTIONARY_SIMPLE_MAPPING_TOKEN_DICTIONARY_H_

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "token/dictionary/character_table_token_dictionary.h"

namespace i18n_input::engine::hmm {

class SimpleMappingTokenDictionary : public CharacterTableTokenDictionary {
 public:
  static constexpr char kTypeName[] = "SimpleMappingTokenDictionary";

  // Not loaded.
  SimpleMappingTokenDictionary() = default;
  // Loaded from built tables, when they hold at least one entry each and as many as each other.
  explicit SimpleMappingTokenDictionary(CharacterTables tables);
  ~SimpleMappingTokenDictionary() override = default;

  std::string GetTypeName() const override { return kTypeName; }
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

  // Builds the maps from the tables; refuses empty tables and maps that don't fit in memory.
  bool Adopt(CharacterTables tables) override;
  // The token of source text as the dictionary searches it: the mapped id of its one character, or
  // an id made on the fly for none or several. `key` gets the keys of the characters' tokens.
  // False when a character has no entry.
  bool MapText(TextSpan text, uint32_t* id, std::string* key) const;
  bool StringOfId(uint32_t id, std::string* out) const;
  bool StringOfKeyValue(uint32_t key_value, std::string* out) const;

  std::unordered_map<uint32_t, uint32_t> character_map_;
  std::unordered_map<uint32_t, std::string> string_map_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOKEN_DICTIONARY_SIMPLE_MAPPING_TOKEN_DICTIONARY_H_
