// The token dictionary of alphabets whose tokens are single characters. It stores no strings,
// only the characters it accepts, as ranges of consecutive code points, and makes every token id
// from the character itself (index = code point). A pushed text is a token when all its
// characters are accepted: one character gives that character's id, several a fresh id made on
// the fly. The key of a token is its text.
//
// Image: the character tables (character_tables.h), the first table holding the first code point
// of each range, ascending, and the second the number of code points of each range.
//
// Its breadth-first walk also lets an input edge without text stand for each edge that ends
// where it starts: the node takes that edge's text and spans both.
#ifndef KEYLATTICE_TOKEN_DICTIONARY_DIRECT_TOKEN_DICTIONARY_H_
#define KEYLATTICE_TOKEN_DICTIONARY_DIRECT_TOKEN_DICTIONARY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "token/dictionary/character_table_token_dictionary.h"

namespace i18n_input::engine::hmm {

class DirectTokenDictionary : public CharacterTableTokenDictionary {
 public:
  static constexpr char kTypeName[] = "DirectTokenDictionary";

  // Not loaded.
  DirectTokenDictionary() = default;
  // A loaded dictionary of the header values and the ranges, which must be as long as each other.
  explicit DirectTokenDictionary(CharacterTables tables);
  ~DirectTokenDictionary() override = default;

  std::string GetTypeName() const override { return kTypeName; }
  TokenDictionaryIteratorPtr NewIterator() const override;
  TokenDictionaryBFSIteratorPtr NewBFSIterator() const override;
  bool GetTokenKey(TokenValue* value) const override;
  bool GetTokenString(const TokenValue& value, std::string* out) const override;
  bool ParseTokenKey(int32_t category, const std::string& key, int32_t* pos,
                     std::vector<std::string>* tokens,
                     std::vector<uint32_t>* languages) const override;

  // Whether a range holds the code point.
  bool Accepts(uint32_t code_point) const;
  bool case_sensitive() const { return tables_.case_sensitive != 0; }
  // The id of the text: of its one character, or made on the fly for several, with the attribute
  // of a target or of a source token. Source text comes as the dictionary searches it (lower-cased
  // by the caller unless case sensitive), and every character of it must be accepted; a target is
  // one character at most. False otherwise.
  bool MakeTokenId(const char* text, size_t length, bool target, uint32_t* id) const;

 private:
  class Iterator;
  class BFSIterator;

  bool Adopt(CharacterTables tables) override;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOKEN_DICTIONARY_DIRECT_TOKEN_DICTIONARY_H_
