// The builders of both mutable dictionaries. Each makes the empty parts that the options
// describe, a loaded dictionary over them, and fills it with the entries through the dictionary's
// editor, in key, then value, byte order. The user dictionaries make every new inner dictionary
// this way, from an empty list.
//
// Registered in the builder registry under their own names, with the class name of the
// dictionary each builds as an alias:
//
//   BuildWithRegisteredBuilder("SingleTrieMutableDictionary", options, &entries);
//
// The options read are the trie options (one block for the single trie; key and value blocks for
// the two tries), the payload size, the value data size, the value fingerprint flag and the
// token category. The entries' ids are not written.
#ifndef KEYLATTICE_USER_MUTABLE_DICTIONARY_BUILDER_H_
#define KEYLATTICE_USER_MUTABLE_DICTIONARY_BUILDER_H_

#include <memory>
#include <vector>

#include "dictionary/dictionary_interface.h"

namespace i18n_input::engine::hmm {

// The order in which the builders insert: keys byte-wise, then values byte-wise.
bool CompareBuilderEntries(const DictionaryBuilderInterface::Entry& a,
                           const DictionaryBuilderInterface::Entry& b);

class MutableDictionaryBuilder final : public DictionaryBuilderInterface {
 public:
  static constexpr char kClassName[] = "MutableDictionaryBuilder";

  // A loaded `MutableDictionary` of the entries, or null when a part cannot be made or an entry
  // is refused. The entries are left sorted.
  std::unique_ptr<DictionaryInterface> Build(const Options& options,
                                             std::vector<Entry>* entries) override;
};

class SingleTrieMutableDictionaryBuilder final : public DictionaryBuilderInterface {
 public:
  static constexpr char kClassName[] = "SingleTrieMutableDictionaryBuilder";

  // A loaded `SingleTrieMutableDictionary` of the entries, or null as above. Entries with value
  // data are refused.
  std::unique_ptr<DictionaryInterface> Build(const Options& options,
                                             std::vector<Entry>* entries) override;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_USER_MUTABLE_DICTIONARY_BUILDER_H_
