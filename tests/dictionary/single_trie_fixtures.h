// Fixtures of the single-trie dictionaries: their entries from the shared test entries, and
// dictionaries loaded from the writer's images.
#ifndef KEYLATTICE_TESTS_DICTIONARY_SINGLE_TRIE_FIXTURES_H_
#define KEYLATTICE_TESTS_DICTIONARY_SINGLE_TRIE_FIXTURES_H_

#include <memory>
#include <string>
#include <vector>

#include "dictionary/dictionary_interface.h"
#include "tests/dictionary/dictionary_fixtures.h"
#include "tools/dictionary/single_trie_dictionary_writer.h"

namespace i18n_input::engine::hmm::testing {

// The Devanagari block of the encoded dictionaries.
inline constexpr int kDevanagari = 35;

std::vector<SingleTrieEntry> SingleTrieEntries(const std::vector<TestEntry>& entries);

// A new dictionary of the kind loaded from a copy of the image; null when it does not load, or
// does not consume the whole image.
template <typename Dictionary>
std::unique_ptr<Dictionary> LoadDictionary(const std::string& image) {
  auto dictionary = std::make_unique<Dictionary>();
  if (image.empty() || dictionary->Load(ChunkOf(image)) != image.size()) return nullptr;
  return dictionary;
}

}  // namespace i18n_input::engine::hmm::testing

#endif  // KEYLATTICE_TESTS_DICTIONARY_SINGLE_TRIE_FIXTURES_H_
