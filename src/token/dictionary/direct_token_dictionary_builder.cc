/*
 * Turns a list of one-character entries into the start and length tables of a
 * `DirectTokenDictionary`. `Build` gathers the code points, sorts them, drops repeats and then
 * folds neighbours into ranges. The sort must come first, since the two later steps compare only
 * neighbouring values. The registration object makes the builder known under its class name.
 */
#include "token/dictionary/direct_token_dictionary_builder.h"

#include <algorithm>
#include <utility>

#include "base/logging.h"
#include "token/dictionary/direct_token_dictionary.h"
#include "token/dictionary/single_character_entries.h"
#include "token/dictionary/token_dictionary_registration.h"

namespace i18n_input::engine::hmm {
namespace {

const TokenDictionaryBuilderRegistration<DirectTokenDictionaryBuilder> kRegistration(
    DirectTokenDictionaryBuilder::kClassName, DirectTokenDictionary::kTypeName,
    "token/dictionary/direct_token_dictionary_builder.h");

}  // namespace

std::unique_ptr<TokenDictionaryInterface> DirectTokenDictionaryBuilder::Build(
    const Options& options, std::vector<Entry>* entries) {
  if (entries == nullptr) {
    LOG(ERROR) << "No entries to build a direct token dictionary from.";
    return nullptr;
  }
  try {
    std::vector<uint32_t> code_points;
    code_points.reserve(entries->size());
    ForEachSingleCharacterEntry(options, entries, [&](uint32_t code_point, const Entry&) {
      code_points.push_back(code_point);
    });
    std::sort(code_points.begin(), code_points.end());
    code_points.erase(std::unique(code_points.begin(), code_points.end()), code_points.end());

    std::vector<uint32_t> starts, lengths;
    for (uint32_t code_point : code_points) {
      // The next code point a range can take is its start plus its length. For 97, 98, 99, 120 the
      // starts become 97, 120 and the lengths 3, 1.
      if (!starts.empty() && code_point == starts.back() + lengths.back()) {
        ++lengths.back();
      } else {
        starts.push_back(code_point);
        lengths.push_back(1);
      }
    }
    CharacterTables tables = TablesHeaderOf(options);
    tables.first = FlatVector(starts);
    tables.second = FlatVector(lengths);
    // A size that differs from the source vector is treated as a failed allocation, like the
    // exception below, so no dictionary is made from tables of uneven length.
    if (tables.first.size() != starts.size() || tables.second.size() != lengths.size()) {
      LOG(ERROR) << "Out of memory building a direct token dictionary.";
      return nullptr;
    }
    return std::make_unique<DirectTokenDictionary>(std::move(tables));
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory building a direct token dictionary.";
    return nullptr;
  }
}

}  // namespace i18n_input::engine::hmm
