/*
 * Converts the shared test entries one for one, in their order, into the entry type of the
 * single-trie writer, matching fields by position.
 */
#include "tests/dictionary/single_trie_fixtures.h"

namespace i18n_input::engine::hmm::testing {

std::vector<SingleTrieEntry> SingleTrieEntries(const std::vector<TestEntry>& entries) {
  std::vector<SingleTrieEntry> converted;
  converted.reserve(entries.size());
  for (const TestEntry& entry : entries) {
    converted.push_back({entry.key, entry.value, entry.payload, entry.value_data});
  }
  return converted;
}

}  // namespace i18n_input::engine::hmm::testing
