/*
 * Supplies the id, the single-character test and the table header that the builders share.
 * `TablesHeaderOf` leaves the two tables for the builder to fill.
 */
#include "token/dictionary/single_character_entries.h"
#include "token/dictionary/token_text.h"

#include <string>

#include "base/logging.h"
#include "base/string_util.h"

namespace i18n_input::engine::hmm {

CharacterTables TablesHeaderOf(const TokenDictionaryBuilderInterface::Options& options) {
  CharacterTables tables;
  tables.category = static_cast<uint32_t>(options.category);
  tables.language = static_cast<uint32_t>(options.language);
  tables.case_sensitive = options.case_sensitive ? 1 : 0;
  tables.uses_reversed_token = options.uses_reversed_token ? 1 : 0;
  return tables;
}

uint32_t EntryTokenId(const TokenDictionaryBuilderInterface::Entry& entry, int32_t category) {
  uint32_t attributes = 0;
  for (uint32_t attribute : entry.attributes) attributes |= attribute;
  // The shift binds tighter than the ORs. Index 5, category 1 and attributes 1 and 2 give 5 | 1 <<
  // 28 | 3 << 21 = 274726917. Nothing is masked, so the index has to stay below 1 << 21.
  return entry.index | CategoryBits(category) | attributes << kTokenAttributeShift;
}

bool SingleCodePointOf(const std::string& text, bool case_sensitive, uint32_t* code_point) {
  // Lower-cases a copy, leaving the entry's text as it was.
  std::string searched = text;
  if (!case_sensitive) LowerString(&searched);
  int characters = 0;
  // A character cut off by the end makes the walk fail after the first one.
  const bool whole = ForEachCodePoint(searched, [&](uint32_t c) {
    // Written before the count is known, so `code_point` means something only when the result is
    // true.
    if (characters++ == 0) *code_point = c;
    return characters <= 1;
  });
  if (whole && characters == 1) return true;
  CHECK_FAILED(1 == ut.size());
  return false;
}

}  // namespace i18n_input::engine::hmm
