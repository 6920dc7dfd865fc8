/*
 * Turns a list of entries into a loaded TokenDictionary. It first works out the ids, then builds a
 * trie from each text to its id, and last sorts index and key id pairs into the two tables for the
 * way back. The trie has to come before the tables, since building it is what assigns the key ids.
 * Build wraps the whole run and turns a failed allocation into a null result.
 */
#include "token/dictionary/token_dictionary_builder.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "base/logging.h"
#include "base/string_util.h"
#include "storage/flat_vector.h"
#include "token/dictionary/token_dictionary.h"
#include "token/dictionary/token_dictionary_registration.h"
#include "trie/marisa/marisa_trie_builder.h"

namespace i18n_input::engine::hmm {
namespace {

// Seven bits: shifted left by 21 they fill bits 21 to 27, just below the category at bit 28.
constexpr uint32_t kAttributeMask = 0x7f;

const TokenDictionaryBuilderRegistration<TokenDictionaryBuilder> kRegistration(
    TokenDictionaryBuilder::kClassName, TokenDictionary::kTypeName,
    "token/dictionary/token_dictionary_builder.h");

// The id of an entry, or false when its index or attributes would spill into other bits.
bool MakeEntryId(const TokenDictionaryBuilderInterface::Entry& entry, int32_t category,
                 uint32_t* id) {
  uint32_t attributes = 0;
  for (const uint32_t attribute : entry.attributes) attributes |= attribute;
  // Attributes 1 and 4 combine to 5 and pass; 0x80 would reach into the category bits and is
  // refused.
  if (entry.index > kTokenIndexMask || (attributes & ~kAttributeMask) != 0) return false;
  *id = entry.index | CategoryBits(category) | (attributes << kTokenAttributeShift);
  return true;
}

std::unique_ptr<TokenDictionaryInterface> BuildDictionary(
    const TokenDictionaryBuilderInterface::Options& options,
    std::vector<TokenDictionaryBuilderInterface::Entry>* entries) {
  if (entries == nullptr) return nullptr;
  // The ids are gathered apart from the entries, so one entry out of range leaves the whole list
  // unchanged.
  std::vector<uint32_t> ids(entries->size());
  for (size_t i = 0; i < entries->size(); ++i) {
    if (!MakeEntryId((*entries)[i], options.category, &ids[i])) {
      LOG(ERROR) << "Token index or attributes out of range: " << (*entries)[i].index;
      return nullptr;
    }
  }
  // From here on the caller's entries carry their ids, even if a later step fails and null is
  // returned.
  for (size_t i = 0; i < entries->size(); ++i) (*entries)[i].id = ids[i];

  // The trie entries view these keys, so they are all made before the first entry.
  std::vector<std::string> lowered;
  if (!options.case_sensitive) {
    lowered.reserve(entries->size());
    for (const TokenDictionaryBuilderInterface::Entry& entry : *entries) {
      lowered.push_back(entry.text);
      LowerString(&lowered.back());
    }
  }
  std::vector<TrieBuilderInterface::Entry> trie_entries(entries->size());
  for (size_t i = 0; i < entries->size(); ++i) {
    const std::string& key = options.case_sensitive ? (*entries)[i].text : lowered[i];
    trie_entries[i].key = TextSpan(key);
    MemoryChunk value;
    if (!value.Resize(sizeof(uint32_t))) return nullptr;
    std::memcpy(value.mutable_data(), &ids[i], sizeof(uint32_t));
    trie_entries[i].values.push_back(std::move(value));
  }

  TrieBuilderInterface::Options trie_options;
  // The alphabet covers every byte but 0, which is set aside as the wildcard.
  for (int byte = 1; byte <= 0xff; ++byte) trie_options.alphabet.push_back(byte);
  trie_options.wildcard = 0;
  trie_options.key_order = TrieBuilderInterface::kAlphabetOrder;
  std::unique_ptr<TrieInterface> trie = MarisaTrieBuilder().Build(trie_options, &trie_entries);
  // Fewer keys than entries: two entries share a key once lower-cased.
  if (trie == nullptr || trie->GetNumKeys() < entries->size()) return nullptr;

  std::vector<std::pair<uint32_t, uint32_t>> index_to_key(entries->size());
  for (size_t i = 0; i < entries->size(); ++i) {
    // Pairs by position, which relies on the trie builder leaving trie_entries in the order of the
    // input.
    index_to_key[i] = {(*entries)[i].index, trie_entries[i].key_id};
  }
  // Pairs sort by index first, giving the ascending table that the binary search in GetTokenString
  // needs. (9, 0) and (3, 1) become indices 3, 9 and key ids 1, 0. Equal indices are ordered by
  // key id, and the search lands on the first of them.
  std::sort(index_to_key.begin(), index_to_key.end());
  std::vector<uint32_t> indices;
  std::vector<uint32_t> key_ids;
  indices.reserve(index_to_key.size());
  key_ids.reserve(index_to_key.size());
  for (const auto& [index, key_id] : index_to_key) {
    indices.push_back(index);
    key_ids.push_back(key_id);
  }
  auto dictionary =
      std::make_unique<TokenDictionary>(options.category, options.case_sensitive, options.language,
                                        std::move(trie), FlatVector(indices), FlatVector(key_ids));
  if (!dictionary->loaded()) return nullptr;
  return dictionary;
}

}  // namespace

std::unique_ptr<TokenDictionaryInterface> TokenDictionaryBuilder::Build(
    const Options& options, std::vector<Entry>* entries) {
  try {
    return BuildDictionary(options, entries);
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory building a token dictionary.";
    return nullptr;
  }
}

}  // namespace i18n_input::engine::hmm
