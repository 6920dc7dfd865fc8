// Builds a `TokenDictionary` from a list of token entries. Stateless.
#ifndef KEYLATTICE_TOKEN_DICTIONARY_TOKEN_DICTIONARY_BUILDER_H_
#define KEYLATTICE_TOKEN_DICTIONARY_TOKEN_DICTIONARY_BUILDER_H_

#include <memory>
#include <vector>

#include "token/dictionary/token_dictionary_interface.h"

namespace i18n_input::engine::hmm {

class TokenDictionaryBuilder : public TokenDictionaryBuilderInterface {
 public:
  static constexpr char kClassName[] = "TokenDictionaryBuilder";

  ~TokenDictionaryBuilder() override = default;

  // Null, without a line, when two entries have the same key once lower-cased or the list is
  // empty; null with an ERROR line when an index or an attribute does not fit its bits of the id.
  std::unique_ptr<TokenDictionaryInterface> Build(const Options& options,
                                                  std::vector<Entry>* entries) override;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOKEN_DICTIONARY_TOKEN_DICTIONARY_BUILDER_H_
