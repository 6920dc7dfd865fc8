// Builds a loaded `VariableValueLengthTrie` whose records have the options' value size, over an
// inner trie of the options' inner kind. An empty entry list gives an empty trie to edit.
#ifndef KEYLATTICE_TRIE_VARIABLE_VALUE_LENGTH_VARIABLE_VALUE_LENGTH_TRIE_BUILDER_H_
#define KEYLATTICE_TRIE_VARIABLE_VALUE_LENGTH_VARIABLE_VALUE_LENGTH_TRIE_BUILDER_H_

#include <memory>
#include <vector>

#include "trie/trie_builder_interface.h"

namespace i18n_input::engine::hmm {

class VariableValueLengthTrieBuilder : public TrieBuilderInterface {
 public:
  ~VariableValueLengthTrieBuilder() override = default;

  std::unique_ptr<TrieInterface> Build(const Options& options,
                                       std::vector<Entry>* entries) override;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TRIE_VARIABLE_VALUE_LENGTH_VARIABLE_VALUE_LENGTH_TRIE_BUILDER_H_
