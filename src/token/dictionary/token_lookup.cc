/*
 * Turns token strings into values by driving a dictionary's iterators, and stored keys back into
 * strings. The list lookups prefer a depth-first iterator and use a breadth-first one only when
 * the dictionary has none. One iterator serves the whole list, so each single lookup has to return
 * it to its start before the next token.
 */
#include "token/dictionary/token_lookup.h"

#include <algorithm>

#include "base/logging.h"
#include "base/utf8.h"
#include "token/out_of_memory.h"

namespace i18n_input::engine::hmm {
namespace {

void LogNotFound(const std::string& token, uint32_t language, bool is_source) {
  LOG(WARNING) << "Failed to look up token: " << token << ", language: " << language
               << ", is_source: " << (is_source ? 1 : 0);
}

std::string PushedText(const std::string& token, bool reverse) {
  return reverse ? ReverseUTF8(token.data(), static_cast<int32_t>(token.size())) : token;
}

std::vector<std::string> Characters(const std::string& text) {
  std::vector<std::string> characters;
  SplitUTF8Chars(text.data(), static_cast<int32_t>(text.size()), &characters);
  return characters;
}

// Looks up tokens[n-1-k] into out[k] for every k with `lookup`.
template <typename Lookup>
bool LookupAllReversed(size_t n, std::vector<TokenValue>* out, Lookup lookup) {
  // For three tokens, out[0] receives tokens[2] and out[2] receives tokens[0]. The first failure
  // ends the loop, so tokens nearer the front of the input are then not looked up.
  out->resize(n);
  for (size_t k = 0; k < n; ++k) {
    if (!lookup(n - 1 - k, &(*out)[k])) return false;
  }
  return true;
}

}  // namespace

bool LookupToken(TokenDictionaryIterator* token_iter, const std::string& token, bool reverse,
                 uint32_t language, bool is_source, TokenValue* out) {
  return UnlessOutOfMemory<bool>(false, [&]() -> bool {
    if (token_iter == nullptr) return false;
    const std::string text = PushedText(token, reverse);
    const auto pushed_language = static_cast<int32_t>(language);
    if (is_source) {
      token_iter->Push(kAnyCategory, pushed_language, text);
    } else {
      token_iter->PushTargetToken(kAnyCategory, pushed_language, text);
    }
    token_iter->Flush();
    if (token_iter->Done()) {
      LogNotFound(token, language, is_source);
      // Goes back to the root instead of undoing one push, so a caller should hand in an iterator
      // that stands at its root.
      token_iter->Reset();
      return false;
    }
    // A token that the walk reaches but that gives no value is not found either.
    TokenValue found;
    // The value has to be read before `Pop`, which leaves the token's position.
    const bool has_value = token_iter->GetTokenValue(&found);
    CHECK(token_iter->Pop());
    if (!has_value) {
      LogNotFound(token, language, is_source);
      return false;
    }
    if (out != nullptr) *out = std::move(found);
    return true;
  });
}

bool LookupTokenBFS(TokenDictionaryBFSIterator* iterator, const std::string& token, bool reverse,
                    uint32_t language, bool is_source, TokenValue* out) {
  return UnlessOutOfMemory<bool>(false, [&]() -> bool {
    if (iterator == nullptr) return false;
    const std::vector<std::string> characters = Characters(PushedText(token, reverse));
    for (size_t i = 0; i < characters.size(); ++i) {
      // Edge i joins level i to level i + 1: "abc" becomes edges 0 to 1, 1 to 2 and 2 to 3, and
      // its value is read at level 3.
      BFSExpandEdge edge;
      edge.source_level = static_cast<uint32_t>(i);
      edge.target_level = static_cast<uint32_t>(i + 1);
      edge.score = 0.0f;
      edge.text = characters[i];
      edge.input_count = 1;
      edge.edge_id = 0;
      // The token's path begins with its first character, at the root.
      edge.start_at_root = i == 0;
      edge.carry_over_empty_text = true;
      edge.carry_flag = true;
      edge.input_type = is_source ? BFSExpandEdge::kSourceToken : BFSExpandEdge::kTargetToken;
      edge.category = BFSExpandEdge::kAnyCategory;
      edge.language = language;
      iterator->Expand(edge);
    }
    iterator->MoveToLevel(static_cast<uint32_t>(characters.size()));
    TokenValue found;
    const bool has_value = !iterator->Done() && iterator->GetTokenValue(&found);
    // Done on success and failure alike, and only after the value is read, so that the next token
    // can expand from level 0 again.
    iterator->Rollback(0);
    if (!has_value) {
      LogNotFound(token, language, is_source);
      return false;
    }
    if (out != nullptr) *out = std::move(found);
    return true;
  });
}

bool LookupTokens(const TokenDictionaryInterface* dictionary, bool reverse,
                  const std::vector<std::string>& tokens, const std::vector<uint32_t>& languages,
                  std::vector<TokenValue>* out) {
  return UnlessOutOfMemory<bool>(false, [&]() -> bool {
    // `languages` is indexed in step with `tokens`, so a shorter list is refused; surplus entries
    // are ignored.
    if (dictionary == nullptr || out == nullptr || languages.size() < tokens.size()) return false;
    if (TokenDictionaryIteratorPtr iterator = dictionary->NewIterator()) {
      iterator->Reset();
      return LookupAllReversed(tokens.size(), out, [&](size_t i, TokenValue* value) {
        return LookupToken(iterator.get(), tokens[i], reverse, languages[i], true, value);
      });
    }
    TokenDictionaryBFSIteratorPtr iterator = dictionary->NewBFSIterator();
    if (iterator == nullptr) return false;
    iterator->Rollback(0);
    return LookupAllReversed(tokens.size(), out, [&](size_t i, TokenValue* value) {
      return LookupTokenBFS(iterator.get(), tokens[i], reverse, languages[i], true, value);
    });
  });
}

bool LookupTargetTokens(const TokenDictionaryInterface* dictionary, const std::string& word,
                        std::vector<TokenValue>* out) {
  return UnlessOutOfMemory<bool>(false, [&]() -> bool {
    if (dictionary == nullptr || out == nullptr) return false;
    // Each character is a token of its own here, so there is nothing to reverse within it, and it
    // is looked up under any language.
    const std::vector<std::string> characters = Characters(word);
    const auto any_language = static_cast<uint32_t>(kAnyLanguage);
    if (TokenDictionaryIteratorPtr iterator = dictionary->NewIterator()) {
      iterator->Reset();
      return LookupAllReversed(characters.size(), out, [&](size_t i, TokenValue* value) {
        return LookupToken(iterator.get(), characters[i], false, any_language, false, value);
      });
    }
    TokenDictionaryBFSIteratorPtr iterator = dictionary->NewBFSIterator();
    if (iterator == nullptr) return false;
    iterator->Rollback(0);
    return LookupAllReversed(characters.size(), out, [&](size_t i, TokenValue* value) {
      return LookupTokenBFS(iterator.get(), characters[i], false, any_language, false, value);
    });
  });
}

bool DecodeTokenKey(const TokenDictionaryInterface* dictionary, const std::string& key,
                    bool reverse_order, std::vector<std::string>* tokens,
                    std::vector<uint32_t>* languages) {
  return UnlessOutOfMemory<bool>(false, [&]() -> bool {
    if (dictionary == nullptr || tokens == nullptr || languages == nullptr) return false;
    int32_t pos = 0;
    // The dictionary's own category is used, so a manager whose members differ in category passes
    // -1, which its `ParseTokenKey` refuses.
    if (!dictionary->ParseTokenKey(dictionary->GetCategory(), key, &pos, tokens, languages)) {
      return false;
    }
    // Characters within a token and the order of tokens are put right separately. Stored tokens
    // "cba" and "ed" become "abc" and "de" here; `reverse_order` then makes them "de" and "abc".
    if (dictionary->IsUsingReversedToken()) {
      for (std::string& token : *tokens) {
        token = ReverseUTF8(token.data(), static_cast<int32_t>(token.size()));
      }
    }
    if (reverse_order) {
      std::reverse(tokens->begin(), tokens->end());
      // Reversed together with the tokens so that each language stays at its token's position.
      std::reverse(languages->begin(), languages->end());
    }
    return true;
  });
}

// Whole tokens change places, not their characters: {"ab", "c"} gives "abc" in order and "cab"
// otherwise. Earlier content of `out` is replaced.
void JoinTokens(const std::vector<std::string>& tokens, bool in_order, std::string* out) {
  out->clear();
  if (in_order) {
    for (const std::string& token : tokens) out->append(token);
  } else {
    for (auto token = tokens.rbegin(); token != tokens.rend(); ++token) out->append(*token);
  }
}

}  // namespace i18n_input::engine::hmm
