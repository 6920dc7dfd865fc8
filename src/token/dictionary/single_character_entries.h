// What the builders of the single-character kinds share: the ids of their entries and the one
// character that each entry must be.
#ifndef KEYLATTICE_TOKEN_DICTIONARY_SINGLE_CHARACTER_ENTRIES_H_
#define KEYLATTICE_TOKEN_DICTIONARY_SINGLE_CHARACTER_ENTRIES_H_

#include <cstdint>
#include <vector>

#include "token/dictionary/character_tables.h"
#include "token/dictionary/token_dictionary_interface.h"

namespace i18n_input::engine::hmm {

// The header of a built dictionary, from the options.
CharacterTables TablesHeaderOf(const TokenDictionaryBuilderInterface::Options& options);

// Writes each entry's id (index | category << 28 | its attributes ORed, << 21) and calls
// `take(code point, entry)` for each entry whose text, lower-cased unless case sensitive, is
// exactly one character. Any other entry fails a check and is skipped.
template <typename Take>
void ForEachSingleCharacterEntry(const TokenDictionaryBuilderInterface::Options& options,
                                 std::vector<TokenDictionaryBuilderInterface::Entry>* entries,
                                 Take take);

// The id an entry gets from its index, the category and its attributes.
uint32_t EntryTokenId(const TokenDictionaryBuilderInterface::Entry& entry, int32_t category);
// The one code point of a text; false for none or several. Logs the failed check.
bool SingleCodePointOf(const std::string& text, bool case_sensitive, uint32_t* code_point);

template <typename Take>
void ForEachSingleCharacterEntry(const TokenDictionaryBuilderInterface::Options& options,
                                 std::vector<TokenDictionaryBuilderInterface::Entry>* entries,
                                 Take take) {
  for (TokenDictionaryBuilderInterface::Entry& entry : *entries) {
    entry.id = EntryTokenId(entry, options.category);
    uint32_t code_point;
    if (SingleCodePointOf(entry.text, options.case_sensitive, &code_point)) {
      take(code_point, entry);
    }
  }
}

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOKEN_DICTIONARY_SINGLE_CHARACTER_ENTRIES_H_
