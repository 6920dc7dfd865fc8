// Token strings to `TokenValue`s and back, for the user-dictionary side, which works with token
// and word strings rather than iterators: one push or one breadth-first walk per token through
// any token dictionary. Iterators made here are released before returning; an iterator passed in
// is left as it was found.
#ifndef KEYLATTICE_TOKEN_DICTIONARY_TOKEN_LOOKUP_H_
#define KEYLATTICE_TOKEN_DICTIONARY_TOKEN_LOOKUP_H_

#include <cstdint>
#include <string>
#include <vector>

#include "token/dictionary/token_dictionary_interface.h"

namespace i18n_input::engine::hmm {

// Finds the token whose string is `token` (reversed first when `reverse`), as source text or as
// a target character, and fills `out` when given. False, with a WARNING line, when the
// dictionary holds no such token or gives no value for it.
bool LookupToken(TokenDictionaryIterator* iterator, const std::string& token, bool reverse,
                 uint32_t language, bool is_source, TokenValue* out);
// The same through a breadth-first walk: one edge per character, from level 0.
bool LookupTokenBFS(TokenDictionaryBFSIterator* iterator, const std::string& token, bool reverse,
                    uint32_t language, bool is_source, TokenValue* out);

// Looks up every source token with its language; `out` lists them last to first. Stops at the
// first token that is not found, leaving default values in the rest. `languages` has at least as
// many elements as `tokens`.
bool LookupTokens(const TokenDictionaryInterface* dictionary, bool reverse,
                  const std::vector<std::string>& tokens, const std::vector<uint32_t>& languages,
                  std::vector<TokenValue>* out);
// The code-point tokens of the characters of `word`, last to first.
bool LookupTargetTokens(const TokenDictionaryInterface* dictionary, const std::string& word,
                        std::vector<TokenValue>* out);

// Turns a stored key back into token strings and their languages, in reading order (reversed
// characters are put right), or last token first when `reverse_order`.
bool DecodeTokenKey(const TokenDictionaryInterface* dictionary, const std::string& key,
                    bool reverse_order, std::vector<std::string>* tokens,
                    std::vector<uint32_t>* languages);

// Joins the tokens into `out`, first to last when `in_order`, else last to first.
void JoinTokens(const std::vector<std::string>& tokens, bool in_order, std::string* out);

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOKEN_DICTIONARY_TOKEN_LOOKUP_H_
