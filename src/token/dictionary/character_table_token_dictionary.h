// What the token dictionaries of single characters (the direct and the simple-mapping kinds)
// share: their image is the character tables, whose header gives the category, the language and
// whether tokens are reversed, and they make ids on the fly for texts of several characters.
// A kind says what it builds from the tables when it takes them.
#ifndef KEYLATTICE_TOKEN_DICTIONARY_CHARACTER_TABLE_TOKEN_DICTIONARY_H_
#define KEYLATTICE_TOKEN_DICTIONARY_CHARACTER_TABLE_TOKEN_DICTIONARY_H_

#include <cstdint>

#include "token/dictionary/character_tables.h"
#include "token/dictionary/token_dictionary_interface.h"

namespace i18n_input::engine::hmm {

class CharacterTableTokenDictionary : public TokenDictionaryInterface {
 public:
  // A refused image leaves the dictionary as it was.
  uint64_t Load(const MemoryChunk& image) final;
  bool Save(StoragePersisterInterface* writer) const final;
  uint64_t GetSerializedSize() const final;
  int32_t GetCategory() const final;
  int32_t GetLanguage() const final;
  bool IsUsingReversedToken() const final { return tables_.uses_reversed_token != 0; }

  bool loaded() const { return loaded_; }

 protected:
  // Takes the tables, which the image holds as long as each other, and marks the dictionary
  // loaded; false, with nothing changed, when the kind refuses them.
  virtual bool Adopt(CharacterTables tables) = 0;

  bool loaded_ = false;
  CharacterTables tables_;
  mutable OnTheFlyTokenIds on_the_fly_ids_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOKEN_DICTIONARY_CHARACTER_TABLE_TOKEN_DICTIONARY_H_
