// Builds a loaded `StaticDictionary` from a list of entries: sorts them, groups them by key,
// builds the key trie and the value trie of the kinds that the options name, lays out the node,
// payload and fingerprint tables, and writes each entry's entry id and value id back. Every
// payload is exactly one byte. Value data is cut or zero-padded to the longest value data
// without its trailing zeros.
//
// The basic layout keeps each key's range in its key trie value (at most 8388607 entries); the
// compacted one keeps a small range index beside a key trie without values. Either way a key has
// at most 511 values. Entries with an empty key come last and have a value but no entry id.
#ifndef KEYLATTICE_DICTIONARY_STATIC_DICTIONARY_BUILDER_H_
#define KEYLATTICE_DICTIONARY_STATIC_DICTIONARY_BUILDER_H_

#include <memory>
#include <vector>

#include "dictionary/dictionary_interface.h"

namespace i18n_input::engine::hmm {

class StaticDictionaryBuilder : public DictionaryBuilderInterface {
 public:
  static constexpr char kClassName[] = "StaticDictionaryBuilder";

  class BuilderBase;
  class BasicBuilder;
  class CompactBuilder;

  std::unique_ptr<DictionaryInterface> Build(const Options& options,
                                             std::vector<Entry>* entries) override;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DICTIONARY_STATIC_DICTIONARY_BUILDER_H_
