// Builds a loaded `MultiValueTrie` over an inner trie of the options' inner kind, from entries
// that may hold several 4-byte values each.
#ifndef KEYLATTICE_TRIE_MULTI_VALUE_MULTI_VALUE_TRIE_BUILDER_H_
#define KEYLATTICE_TRIE_MULTI_VALUE_MULTI_VALUE_TRIE_BUILDER_H_

#include <memory>
#include <vector>

#include "trie/trie_builder_interface.h"

namespace i18n_input::engine::hmm {

class MultiValueTrieBuilder : public TrieBuilderInterface {
 public:
  ~MultiValueTrieBuilder() override = default;

  // A single value is stored as it is and must be below 2^30, which marks a run; every value
  // holds at least 4 bytes, of which the first 4 count.
  std::unique_ptr<TrieInterface> Build(const Options& options,
                                       std::vector<Entry>* entries) override;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TRIE_MULTI_VALUE_MULTI_VALUE_TRIE_BUILDER_H_
