/*
 * Matches a type name against the kinds' own kTypeName constants and makes an empty expander of
 * that kind.
 */
#include "token/expander/token_expander_factory.h"

#include "token/expander/direct_mapping_token_expander.h"
#include "token/expander/in_memory_token_expander.h"
#include "token/expander/trie_token_expander.h"

namespace i18n_input::engine::hmm {

std::unique_ptr<TokenExpanderInterface> CreateTokenExpander(const std::string& type_name) {
  if (type_name == InMemoryTokenExpander::kTypeName) {
    return std::make_unique<InMemoryTokenExpander>();
  }
  if (type_name == TrieTokenExpander::kTypeName) return std::make_unique<TrieTokenExpander>();
  if (type_name == DirectMappingTokenExpander::kTypeName) {
    return std::make_unique<DirectMappingTokenExpander>();
  }
  // Changing a kTypeName constant makes data items stored under the former name end up here.
  return nullptr;
}

}  // namespace i18n_input::engine::hmm
