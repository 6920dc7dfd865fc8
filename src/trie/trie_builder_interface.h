// Builds a loaded trie of one kind from a list of entries. Builders are stateless: one is made
// for each build (trie_factory.h).
#ifndef KEYLATTICE_TRIE_TRIE_BUILDER_INTERFACE_H_
#define KEYLATTICE_TRIE_TRIE_BUILDER_INTERFACE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/text_span.h"
#include "storage/memory_chunk.h"
#include "trie/trie_interface.h"

namespace i18n_input::engine::hmm {

class TrieBuilderInterface {
 public:
  // Orders of the keys in the built trie.
  static constexpr uint32_t kAlphabetOrder = 0;
  static constexpr uint32_t kWeightOrder = 1;
  // `Options::value_size` when no record length is set.
  static constexpr int32_t kValueSizeUnset = -1;

  struct Options {
    // The bytes that keys may contain.
    std::vector<uint8_t> alphabet;
    // A byte that search keys may contain although it is not in the alphabet.
    uint8_t wildcard = 0;
    uint32_t key_order = kAlphabetOrder;
    // The kind of the inner trie of the wrapping kinds.
    std::string inner_type_name;
    // The record length in bytes of the variable-value-length kind.
    int32_t value_size = kValueSizeUnset;
  };

  struct Entry {
    // Not owned.
    TextSpan key;
    // Exactly one value for every kind but the multi-value one.
    std::vector<MemoryChunk> values;
    // Used with the weight order.
    float weight = 0.0f;
    // Written by `Build`: the id of the key in the new trie.
    uint32_t key_id = 0;
  };

  virtual ~TrieBuilderInterface() = default;

  // Builds a loaded trie holding the entries, in the order the caller wants them stored, and
  // writes each entry's key id back; null after logging the reason. An empty list gives an empty
  // trie; a null list gives null.
  virtual std::unique_ptr<TrieInterface> Build(const Options& options,
                                               std::vector<Entry>* entries) = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TRIE_TRIE_BUILDER_INTERFACE_H_
