// Turns a type name into a trie, a builder or an iterator. The kinds are "DATrie",
// "DartsCloneTrie", "MarisaTrie", "MultiValueTrie" and "VariableValueLengthTrie", compared
// exactly. Each kind files its creators once, during static initialisation, in its own source:
//
//   const TrieKindRegistration kRegistration("DATrie", &NewTrieOfKind<DATrie>,
//                                            &NewBuilderOfKind<DATrieBuilder>);
#ifndef KEYLATTICE_TRIE_TRIE_FACTORY_H_
#define KEYLATTICE_TRIE_TRIE_FACTORY_H_

#include <cstdint>
#include <memory>
#include <string>

#include "trie/trie_builder_interface.h"
#include "trie/trie_interface.h"

namespace i18n_input::engine::hmm {

// A new, empty, not loaded trie of the named kind, ready for `Load`. An unknown name logs
// "Invalid trie type name: " and gives null.
std::unique_ptr<TrieInterface> CreateTrie(const std::string& type_name);

// A new builder of the named kind; null for a kind that is only read, and for unknown names.
std::unique_ptr<TrieBuilderInterface> CreateTrieBuilder(const std::string& type_name);

// Whether the name is one of the five kinds; otherwise logs as `CreateTrie` does.
bool IsValidTrieType(const std::string& type_name);

// The trie's iterator of match kind 0, 1 or 2; null for any other kind, without asking the trie.
TrieInterface::IteratorPtr NewTrieIterator(const TrieInterface* trie, int32_t kind);

using TrieCreator = std::unique_ptr<TrieInterface> (*)();
using TrieBuilderCreator = std::unique_ptr<TrieBuilderInterface> (*)();

template <typename Trie>
std::unique_ptr<TrieInterface> NewTrieOfKind() {
  return std::make_unique<Trie>();
}

template <typename Builder>
std::unique_ptr<TrieBuilderInterface> NewBuilderOfKind() {
  return std::make_unique<Builder>();
}

// Files the creators of one kind under its type name for the life of the process. A kind that
// is only read passes a null builder creator. Names other than the five kinds are refused.
class TrieKindRegistration {
 public:
  TrieKindRegistration(const char* type_name, TrieCreator create_trie,
                       TrieBuilderCreator create_builder);
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TRIE_TRIE_FACTORY_H_
