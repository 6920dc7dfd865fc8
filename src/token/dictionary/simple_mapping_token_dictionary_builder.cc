/*
 * Splits the entries into two parallel tables, code points and token ids, and hands them to a new
 * dictionary that builds its maps from them. Each failure is logged and gives null, including
 * running out of memory, so no `bad_alloc` leaves `Build`.
 */
#include "token/dictionary/simple_mapping_token_dictionary_builder.h"

#include <new>
#include <utility>

#include "base/logging.h"
#include "token/dictionary/simple_mapping_token_dictionary.h"
#include "token/dictionary/single_character_entries.h"
#include "token/dictionary/token_dictionary_registration.h"

namespace i18n_input::engine::hmm {
namespace {

const TokenDictionaryBuilderRegistration<SimpleMappingTokenDictionaryBuilder> kRegistration(
    SimpleMappingTokenDictionaryBuilder::kClassName, SimpleMappingTokenDictionary::kTypeName,
    "token/dictionary/simple_mapping_token_dictionary_builder.h");

}  // namespace

std::unique_ptr<TokenDictionaryInterface> SimpleMappingTokenDictionaryBuilder::Build(
    const Options& options, std::vector<Entry>* entries) {
  if (entries == nullptr) {
    LOG(ERROR) << "No entries to build a simple-mapping token dictionary from.";
    return nullptr;
  }
  try {
    std::vector<uint32_t> characters, ids;
    characters.reserve(entries->size());
    ids.reserve(entries->size());
    // Also writes the computed id into each of the caller's entries, even those left out. The two
    // pushes go together, which keeps position i of both tables on the same entry.
    ForEachSingleCharacterEntry(options, entries, [&](uint32_t code_point, const Entry& entry) {
      characters.push_back(code_point);
      ids.push_back(entry.id);
    });
    if (characters.empty()) {
      LOG(ERROR) << "A simple-mapping token dictionary needs at least one entry.";
      return nullptr;
    }
    CharacterTables tables = TablesHeaderOf(options);
    tables.first = FlatVector(characters);
    tables.second = FlatVector(ids);
    auto dictionary = std::make_unique<SimpleMappingTokenDictionary>(std::move(tables));
    // The constructor catches its own `bad_alloc`, so it shows only here. The tables are non-empty
    // and equally long by now, which leaves memory as the reason for a refusal.
    if (!dictionary->loaded()) {
      LOG(ERROR) << "Out of memory building a simple-mapping token dictionary.";
      return nullptr;
    }
    return dictionary;
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory building a simple-mapping token dictionary.";
    return nullptr;
  }
}

}  // namespace i18n_input::engine::hmm
