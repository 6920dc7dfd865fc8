/*
 * Turns typed tokens, a word, or both into the scored token lists under which a user dictionary
 * stores the word. Strings are first looked up as tokens; a word's characters are then converted
 * back to source tokens, narrowed to the typed ones where there are some, and combined with
 * alternatives into keys that get their kind last. Token lists run from the word's last token to
 * its first, hence the index arithmetic from the end. The two expander iterators are kept between
 * calls and moved by each expansion, so expanding calls must not overlap. Failure shows as an
 * empty list of keys.
 */
#include "user/key_generator.h"

#include <algorithm>
#include <map>
#include <utility>

#include "base/fast_log.h"
#include "base/logging.h"
#include "base/process_flags.h"
#include "base/string_util.h"
#include "proto/token_expander_metadata.pb.h"
#include "token/dictionary/token_lookup.h"
#include "token/out_of_memory.h"

namespace i18n_input::engine::hmm {
namespace {

using ExpanderType = proto::TokenExpanderMetaData;

// Candidates that reach a source token through their alternatives keep only those within this
// distance of their log-sum.
constexpr float kNormalizedScoreFloor = -2.3f;

// The limits of the combination passes: alternatives on at most the word's last two tokens in
// the first pass, a primary last token in the third.
constexpr int32_t kAlternativePrefixLimit = 2;
constexpr int32_t kPrimaryTailLimit = 1;

// Scores relative to their log-sum, without those that fall below the floor.
void Normalize(ExpandedList* list) {
  if (list->empty()) return;
  // A lone candidate is its own log-sum: at -7 it becomes 0, so it passes the floor whatever its
  // score was.
  float log_sum = list->front().score;
  for (size_t i = 1; i < list->size(); ++i) log_sum = FastLogAdd(log_sum, (*list)[i].score);
  for (ExpandedValue& candidate : *list) candidate.score -= log_sum;
  std::erase_if(*list, [](const ExpandedValue& candidate) {
    return candidate.score < kNormalizedScoreFloor;
  });
}

// One candidate per token, with the log-sum of the scores that reached it, in token order; none
// is primary.
void Merge(ExpandedList* list) {
  std::map<TokenValue, ExpandedValue> merged;
  for (ExpandedValue& candidate : *list) {
    // try_emplace leaves an existing entry alone, so a repeated token only adds its score to the
    // first candidate's.
    const auto [place, added] = merged.try_emplace(candidate.token, candidate);
    if (!added) place->second.score = FastLogAdd(place->second.score, candidate.score);
  }
  list->clear();
  for (auto& [token, candidate] : merged) {
    candidate.primary = false;
    list->push_back(std::move(candidate));
  }
}

// Each source token as the one primary candidate of its position.
PositionLists SourceTokenLists(const std::vector<TokenValue>& source) {
  PositionLists lists;
  // Scores are logarithms, so 0 adds no cost to a key that keeps the source token.
  for (const TokenValue& token : source) lists.push_back({ExpandedValue{token, 0.0f, true}});
  return lists;
}

// The kind of a key of `GenerateForInitialKey`. The key's first tokens in word order must be
// the source tokens; a key that continues beyond them is completed only by primary candidates.
uint32_t InitialKeyKind(const ScoredKey& key, const std::vector<TokenValue>& source,
                        bool is_fully_match) {
  const size_t k = key.tokens.size();
  const size_t n = source.size();
  // Without this test, k - 1 - j below would wrap round in unsigned arithmetic for a key shorter
  // than the source.
  if (k < n) return user_dictionary::kDerivedKind;
  // Word position j is list position k - 1 - j of the key and n - 1 - j of the source.
  for (size_t j = 0; j < n; ++j) {
    // With n = 2 and k = 3, j = 0 compares key token 2 with source token 1, and j = 1 compares 1
    // with 0. Key token 0, the word's last, is left for the primary test below.
    if (!(key.tokens[k - 1 - j] == source[n - 1 - j])) return user_dictionary::kDerivedKind;
  }
  if (is_fully_match) return user_dictionary::kTypedKind;
  // Without source tokens the loop above passes any key, so such keys are stopped here before they
  // count as completed.
  if (n == 0) return user_dictionary::kDerivedKind;
  for (size_t j = n; j < k; ++j) {
    if (!key.primary_flags[k - 1 - j]) return user_dictionary::kDerivedKind;
  }
  return user_dictionary::kCompletedKind;
}

}  // namespace

KeyGenerator::KeyGenerator(const TokenDictionaryInterface* token_dictionary,
                           const TokenExpanderManager* expander_manager,
                           std::string stripped_characters)
    : stripped_characters_(std::move(stripped_characters)) {
  Reset(token_dictionary, expander_manager);
}

// A null argument leaves that part as it was. A new manager replaces both iterators, since those
// made by the former one would not follow it.
void KeyGenerator::Reset(const TokenDictionaryInterface* token_dictionary,
                         const TokenExpanderManager* expander_manager) {
  if (token_dictionary != nullptr) token_dictionary_ = token_dictionary;
  if (expander_manager == nullptr) return;
  expander_manager_ = expander_manager;
  reverse_conversion_iterator_ =
      expander_manager->NewIterator({ExpanderType::REVERSE_CONVERSION_EXPANDER});
  alternative_iterator_ = expander_manager->NewIterator({ExpanderType::ALTERNATIVE_TOKEN_EXPANDER});
}

bool KeyGenerator::SegmentValue(const std::string& value, bool strip,
                                std::vector<TokenValue>* out) const {
  return UnlessOutOfMemory(false, [&] {
    std::string characters = value;
    if (strip) StripCharacters(&characters, stripped_characters_);
    return LookupTargetTokens(token_dictionary_, characters, out);
  });
}

std::vector<ScoredKey> KeyGenerator::GenerateExactKeys(const std::vector<std::string>& tokens,
                                                       const std::vector<int32_t>& language_ids) {
  return UnlessOutOfMemory(std::vector<ScoredKey>(), [&] {
    std::vector<ScoredKey> keys;
    ScoredKey key;
    if (!LookupSourceTokens(tokens, language_ids, &key.tokens)) return keys;
    key.primary_flags.assign(key.tokens.size(), true);
    keys.push_back(std::move(key));
    return keys;
  });
}

std::vector<ScoredKey> KeyGenerator::GenerateFromValue(const std::string& value) {
  return UnlessOutOfMemory(std::vector<ScoredKey>(), [&] {
    std::vector<TokenValue> characters;
    if (!SegmentValue(value, true, &characters)) return std::vector<ScoredKey>();
    PositionLists conversions(characters.size());
    for (size_t i = 0; i < characters.size(); ++i) {
      // Identity is refused: a character whose only conversion is itself tells no typed token, and
      // one such character leaves the whole word without keys.
      if (!Expand(reverse_conversion_iterator_.get(), characters[i], true, false, 0.0f,
                  &conversions[i])) {
        return std::vector<ScoredKey>();
      }
    }
    std::vector<ScoredKey> keys = ExpandCombinations(conversions);
    for (ScoredKey& key : keys)
      key.kind = key.canonical ? user_dictionary::kTypedKind : user_dictionary::kDerivedKind;
    return keys;
  });
}

std::vector<ScoredKey> KeyGenerator::GenerateForInitialKey(const std::vector<std::string>& tokens,
                                                           const std::vector<int32_t>& language_ids,
                                                           const std::string& value,
                                                           bool is_fully_match) {
  return UnlessOutOfMemory(std::vector<ScoredKey>(), [&] {
    std::vector<TokenValue> source;
    if (!LookupSourceTokens(tokens, language_ids, &source)) return std::vector<ScoredKey>();
    std::vector<ScoredKey> keys;
    // A failed match falls back to the tokens only for full matches; in a partial match they may
    // cover just the beginning of the word and cannot stand for the rest.
    if (std::optional<PositionLists> lists = MatchSourceTokens(source, value, is_fully_match)) {
      keys = ExpandCombinations(*lists);
    } else if (is_fully_match && !FLAGS_returns_empty_set_on_error) {
      // The word does not tell how the tokens type it: the tokens alone make the keys.
      keys = ExpandCombinations(SourceTokenLists(source));
    }
    for (ScoredKey& key : keys) key.kind = InitialKeyKind(key, source, is_fully_match);
    return keys;
  });
}

bool KeyGenerator::LookupSourceTokens(const std::vector<std::string>& tokens,
                                      const std::vector<int32_t>& language_ids,
                                      std::vector<TokenValue>* out) const {
  if (language_ids.size() != tokens.size()) {
    LOG(ERROR) << "The size of language_ids and source tokens are not equal.("
               << language_ids.size() << " vs " << tokens.size() << ")";
    return false;
  }
  if (token_dictionary_ == nullptr) return false;
  // A dictionary that reports kAnyLanguage covers several languages, so each token must name its
  // own. With a single-language dictionary an unknown id passes this check.
  if (token_dictionary_->GetLanguage() == kAnyLanguage &&
      std::ranges::find(language_ids, kAnyLanguage) != language_ids.end()) {
    LOG(ERROR) << "Token dictionary manager contains multi dictionaries "
               << "but the source token language id is: UNKNOWN_LANGUAGE.";
    return false;
  }
  const std::vector<uint32_t> languages(language_ids.begin(), language_ids.end());
  return LookupTokens(token_dictionary_, token_dictionary_->IsUsingReversedToken(), tokens,
                      languages, out);
}

// Appends to `out` and returns whether the list is usable. The emptiness test also sees what
// earlier calls left there, which matters in ExpandCombinations, where several candidates fill one
// list.
bool KeyGenerator::Expand(TokenExpanderInterface::Iterator* iterator, const TokenValue& token,
                          bool primary, bool allow_identity, float base_score, ExpandedList* out) {
  if (iterator == nullptr || token_dictionary_ == nullptr) return false;
  if (iterator->Expand(token)) {
    for (; !iterator->Done(); iterator->Next()) {
      ExpandedValue candidate;
      candidate.primary = primary;
      if (!iterator->GetValue(&candidate.token, &candidate.score)) continue;
      // A token without a key string cannot be part of a stored key.
      if (!token_dictionary_->GetTokenKey(&candidate.token)) continue;
      // Costs add up as logarithms: a base of -1 and a conversion of -0.5 give -1.5.
      candidate.score += base_score;
      out->push_back(std::move(candidate));
    }
  }
  if (out->empty()) return false;
  // Without allow_identity, a list holding just the token itself counts as no expansion; a second
  // candidate makes it acceptable.
  return allow_identity || out->size() > 1 || !(out->front().token == token);
}

std::vector<ScoredKey> KeyGenerator::ExpandCombinations(const PositionLists& primary) {
  if (primary.empty()) return {};
  PositionLists alternatives(primary.size());
  for (size_t i = 0; i < primary.size(); ++i) {
    for (const ExpandedValue& candidate : primary[i]) {
      // The candidate's score is passed on as the base, so an alternative also bears the cost of
      // the candidate it replaces.
      if (!Expand(alternative_iterator_.get(), candidate.token, false, true, candidate.score,
                  &alternatives[i])) {
        // Alternatives are offered everywhere or nowhere.
        alternatives.clear();
        break;
      }
    }
    // Leaves the outer loop before Merge would index the cleared list. The list was sized from a
    // non-empty `primary`, so empty here means cleared.
    if (alternatives.empty()) break;
    Merge(&alternatives[i]);
  }
  return CombinationGenerator(primary, alternatives)
      .Run(kAlternativePrefixLimit, kPrimaryTailLimit);
}

std::optional<PositionLists> KeyGenerator::MatchSourceTokens(const std::vector<TokenValue>& source,
                                                             const std::string& value,
                                                             bool is_fully_match) {
  std::vector<TokenValue> characters;
  if (!SegmentValue(value, true, &characters)) return std::nullopt;
  const size_t n = source.size();
  const size_t m = characters.size();
  // Two tokens and a word of four characters fail a full match. In a partial one, the word's first
  // two characters must fit the tokens and the other two are free.
  if (is_fully_match ? n != m : n > m) return std::nullopt;
  PositionLists lists(m);
  // In word order: the first n characters against the source tokens, the rest as they convert.
  for (size_t j = 0; j < m; ++j) {
    const size_t position = m - 1 - j;
    ExpandedList conversions;
    if (!Expand(reverse_conversion_iterator_.get(), characters[position], true, false, 0.0f,
                &conversions)) {
      return std::nullopt;
    }
    // The test on j comes first, as n - 1 - j would wrap round beyond the source tokens.
    if (j >= n) {
      lists[position] = std::move(conversions);
    } else if (!NarrowToSourceToken(source[n - 1 - j], conversions, &lists[position])) {
      return std::nullopt;
    }
  }
  return lists;
}

// Reduces a character's conversions to those that explain the typed token: the token itself if it
// is among them, otherwise the conversions that have it as an alternative. `out` must come in
// empty, since an empty list at the end is taken as failure.
bool KeyGenerator::NarrowToSourceToken(const TokenValue& source, const ExpandedList& conversions,
                                       ExpandedList* out) {
  for (const ExpandedValue& conversion : conversions) {
    if (conversion.token == source) {
      out->push_back(ExpandedValue{source, 0.0f, true});
      return true;
    }
  }
  ExpandedList alternatives;
  for (const ExpandedValue& conversion : conversions) {
    // Each conversion is judged by its own alternatives, so the list starts empty; a failed
    // expansion leaves nothing to match and drops the conversion.
    alternatives.clear();
    Expand(alternative_iterator_.get(), conversion.token, false, true, conversion.score,
           &alternatives);
    if (std::ranges::any_of(alternatives, [&](const ExpandedValue& alternative) {
          return alternative.token == source;
        })) {
      // The conversion is kept as the primary candidate, not the source token, which
      // ExpandCombinations can reach again as one of its alternatives.
      out->push_back(conversion);
    }
  }
  if (out->empty()) return false;
  Normalize(out);
  return true;
}

}  // namespace i18n_input::engine::hmm
