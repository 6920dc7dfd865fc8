// Builds a loaded `MarisaTrie` from entries of one value each: the trie library builds the key
// set in label or weight order and writes its image; the values are laid out by key id.
#ifndef KEYLATTICE_TRIE_MARISA_MARISA_TRIE_BUILDER_H_
#define KEYLATTICE_TRIE_MARISA_MARISA_TRIE_BUILDER_H_

#include <memory>
#include <vector>

#include "trie/trie_builder_interface.h"

namespace i18n_input::engine::hmm {

class MarisaTrieBuilder : public TrieBuilderInterface {
 public:
  ~MarisaTrieBuilder() override = default;

  // Of the options only the key order is read. An empty or null entry list gives null.
  std::unique_ptr<TrieInterface> Build(const Options& options,
                                       std::vector<Entry>* entries) override;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TRIE_MARISA_MARISA_TRIE_BUILDER_H_
