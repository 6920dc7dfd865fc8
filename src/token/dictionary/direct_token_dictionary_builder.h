// Builds a `DirectTokenDictionary` from entries of one character each: the characters become
// ranges of consecutive code points. Each entry's id is index | category << 28 | attributes << 21;
// the dictionary itself makes ids from characters, so the two agree for entries whose index is
// their code point and whose attributes are those of a pushed source token.
#ifndef KEYLATTICE_TOKEN_DICTIONARY_DIRECT_TOKEN_DICTIONARY_BUILDER_H_
#define KEYLATTICE_TOKEN_DICTIONARY_DIRECT_TOKEN_DICTIONARY_BUILDER_H_

#include <memory>
#include <vector>

#include "token/dictionary/token_dictionary_interface.h"

namespace i18n_input::engine::hmm {

class DirectTokenDictionaryBuilder : public TokenDictionaryBuilderInterface {
 public:
  static constexpr char kClassName[] = "DirectTokenDictionaryBuilder";

  // An entry that is not exactly one character (after lower-casing) fails a check and is left
  // out; a character given twice makes one code point of its range.
  std::unique_ptr<TokenDictionaryInterface> Build(const Options& options,
                                                  std::vector<Entry>* entries) override;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOKEN_DICTIONARY_DIRECT_TOKEN_DICTIONARY_BUILDER_H_
