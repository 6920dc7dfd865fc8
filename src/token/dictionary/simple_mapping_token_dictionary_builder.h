// Builds a `SimpleMappingTokenDictionary` from entries of one character each, each entry mapping
// its character to its id (index | category << 28 | attributes << 21).
#ifndef KEYLATTICE_TOKEN_DICTIONARY_SIMPLE_MAPPING_TOKEN_DICTIONARY_BUILDER_H_
#define KEYLATTICE_TOKEN_DICTIONARY_SIMPLE_MAPPING_TOKEN_DICTIONARY_BUILDER_H_

#include <memory>
#include <vector>

#include "token/dictionary/token_dictionary_interface.h"

namespace i18n_input::engine::hmm {

class SimpleMappingTokenDictionaryBuilder : public TokenDictionaryBuilderInterface {
 public:
  static constexpr char kClassName[] = "SimpleMappingTokenDictionaryBuilder";

  // An entry that is not exactly one character (after lower-casing) fails a check and is left
  // out. Null when no entry is left: an image without entries does not load.
  std::unique_ptr<TokenDictionaryInterface> Build(const Options& options,
                                                  std::vector<Entry>* entries) override;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOKEN_DICTIONARY_SIMPLE_MAPPING_TOKEN_DICTIONARY_BUILDER_H_
