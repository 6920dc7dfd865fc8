// Builds a double-array trie by inserting the entries one by one, in the order given (ascending
// byte order keeps the build fast).
#ifndef KEYLATTICE_TRIE_DA_DA_TRIE_BUILDER_H_
#define KEYLATTICE_TRIE_DA_DA_TRIE_BUILDER_H_

#include <memory>
#include <vector>

#include "trie/trie_builder_interface.h"
#include "trie/trie_interface.h"

namespace i18n_input::engine::hmm {

class DATrieBuilder : public TrieBuilderInterface {
 public:
  // Every entry holds one value, whose first 4 bytes are stored. The build fails when any key
  // could not be stored; a key given twice keeps its last value.
  std::unique_ptr<TrieInterface> Build(const Options& options,
                                       std::vector<Entry>* entries) override;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TRIE_DA_DA_TRIE_BUILDER_H_
