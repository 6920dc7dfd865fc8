// Turns a committed word, and the source tokens that the user typed for it when they are known,
// into the keys under which the dictionary accessor stores the word in a user dictionary. A key
// is a list of tokens, each carrying its key string; the accessor joins the strings.
//
// Besides the exact keys it derives keys from the token expanders: the reverse conversion of each
// character of the word into the source tokens that type it, and alternatives of a source token.
// Every key has a score that scales the stored count, a `canonical` flag (no alternative in it)
// and a kind (user_dictionary_payload.h).
//
// Source tokens are given in word order with one language id each (26, unknown). Every token list
// that comes back runs from the word's last token to its first. A generation that fails logs why
// and gives no key.
//
// Owned and used by one accessor, under its lock. The token dictionary and the expander manager
// are borrowed; the iterators taken from the manager must be renewed with `Reset` whenever it
// reloads.
#ifndef KEYLATTICE_USER_KEY_GENERATOR_H_
#define KEYLATTICE_USER_KEY_GENERATOR_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "token/dictionary/token_dictionary_interface.h"
#include "token/expander/token_expander_interface.h"
#include "token/expander/token_expander_manager.h"
#include "token/token_value.h"
#include "user/key_generator_combinations.h"

namespace i18n_input::engine::hmm {

class KeyGenerator {
 public:
  using ExpandedValue = hmm::ExpandedValue;
  using ScoredKey = hmm::ScoredKey;

  // Keeps `stripped_characters`, then `Reset`s with the two collaborators.
  KeyGenerator(const TokenDictionaryInterface* token_dictionary,
               const TokenExpanderManager* expander_manager, std::string stripped_characters);
  KeyGenerator(const KeyGenerator&) = delete;
  KeyGenerator& operator=(const KeyGenerator&) = delete;

  // A non-null argument replaces the one held; a new expander manager also gives new reverse
  // conversion and alternative iterators.
  void Reset(const TokenDictionaryInterface* token_dictionary,
             const TokenExpanderManager* expander_manager);

  // The characters removed from a word before it is split into tokens for its keys.
  void set_stripped_characters(std::string characters) {
    stripped_characters_ = std::move(characters);
  }
  const std::string& stripped_characters() const { return stripped_characters_; }

  // The code-point tokens of the word's characters, last first, after removing the stripped
  // characters when `strip` is set. False when some character has no token.
  bool SegmentValue(const std::string& value, bool strip, std::vector<TokenValue>* out) const;

  // One key of the source tokens themselves: score 1, canonical, kind 0.
  std::vector<ScoredKey> GenerateExactKeys(const std::vector<std::string>& tokens,
                                           const std::vector<int32_t>& language_ids);
  // Keys from the reverse conversion of the word's characters: kind 0 when canonical, else 2.
  std::vector<ScoredKey> GenerateFromValue(const std::string& value);
  // Keys that begin with the source tokens and read the rest of the word from its characters.
  // With `is_fully_match` the tokens must type the whole word, one token per character; when
  // they cannot be matched to it, the source tokens alone (with their alternatives) are the keys,
  // unless the flag `returns_empty_set_on_error` is set.
  std::vector<ScoredKey> GenerateForInitialKey(const std::vector<std::string>& tokens,
                                               const std::vector<int32_t>& language_ids,
                                               const std::string& value, bool is_fully_match);

 private:
  // Checks the languages of the source tokens and looks the tokens up, last first.
  bool LookupSourceTokens(const std::vector<std::string>& tokens,
                          const std::vector<int32_t>& language_ids,
                          std::vector<TokenValue>* out) const;
  // Appends to `out` every expansion of `token` that `iterator` gives, with its key string, its
  // score plus `base_score`, and `primary`. False when `out` stays empty, or when the one
  // expansion in it is the token itself and `allow_identity` is not set.
  bool Expand(TokenExpanderInterface::Iterator* iterator, const TokenValue& token, bool primary,
              bool allow_identity, float base_score, ExpandedList* out);
  // The keys of the primary lists combined with the alternatives of their candidates.
  std::vector<ScoredKey> ExpandCombinations(const PositionLists& primary);
  // The lists of `GenerateForInitialKey` for the word: the typed positions narrowed to the
  // candidates that reach the source token. Nothing when the tokens do not match the word.
  std::optional<PositionLists> MatchSourceTokens(const std::vector<TokenValue>& source,
                                                 const std::string& value, bool is_fully_match);
  // The candidates of `conversions` that are, or have an alternative that is, the source token.
  bool NarrowToSourceToken(const TokenValue& source, const ExpandedList& conversions,
                           ExpandedList* out);

  const TokenDictionaryInterface* token_dictionary_ = nullptr;
  const TokenExpanderManager* expander_manager_ = nullptr;
  TokenExpanderInterface::IteratorPtr reverse_conversion_iterator_;
  TokenExpanderInterface::IteratorPtr alternative_iterator_;
  std::string stripped_characters_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_USER_KEY_GENERATOR_H_
