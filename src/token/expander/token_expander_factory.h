// Creates the expander that a data item names at its head. The kinds are not filed in any
// registry: these three names are the only ones, compared exactly.
#ifndef KEYLATTICE_TOKEN_EXPANDER_TOKEN_EXPANDER_FACTORY_H_
#define KEYLATTICE_TOKEN_EXPANDER_TOKEN_EXPANDER_FACTORY_H_

#include <memory>
#include <string>

#include "token/expander/token_expander_interface.h"

namespace i18n_input::engine::hmm {

// A new, empty expander of the kind named "InMemoryTokenExpander", "TrieTokenExpander" or
// "DirectMappingTokenExpander"; null for any other name.
std::unique_ptr<TokenExpanderInterface> CreateTokenExpander(const std::string& type_name);

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOKEN_EXPANDER_TOKEN_EXPANDER_FACTORY_H_
