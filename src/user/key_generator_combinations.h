// The keys that the key generator proposes for one word, and how they are put together from the
// candidate tokens of each position. A position is a place in a token list, and every list runs
// from the word's last token to its first: position 0 is the word's last token.
#ifndef KEYLATTICE_USER_KEY_GENERATOR_COMBINATIONS_H_
#define KEYLATTICE_USER_KEY_GENERATOR_COMBINATIONS_H_

#include <cstdint>
#include <vector>

#include "token/token_value.h"
#include "user/user_dictionary_payload.h"

namespace i18n_input::engine::hmm {

// One candidate token at one position.
struct ExpandedValue {
  // Its text is the token's key string.
  TokenValue token;
  // Natural-log score.
  float score = 0.0f;
  // A source token itself or a reverse conversion of the word's character, as opposed to an
  // alternative of one.
  bool primary = false;
};

using ExpandedList = std::vector<ExpandedValue>;
// One list of candidates per position.
using PositionLists = std::vector<ExpandedList>;

// One generated key.
struct ScoredKey {
  // Last token of the word first.
  std::vector<TokenValue> tokens;
  // The `primary` of the candidate chosen for each token.
  std::vector<bool> primary_flags;
  // e to the sum of the chosen candidates' scores: the weight that scales a stored count.
  float score = 1.0f;
  // Every chosen candidate is primary.
  bool canonical = true;
  // How strongly the key stands for the word (user_dictionary_payload.h).
  uint32_t kind = user_dictionary::kTypedKind;
};

// Shorter keys first; keys of one length by their token ids, unsigned, position by position. Keys
// with the same ids are the same key, whatever their texts, languages and flags. A token id of 0
// is logged as an error and compared like any other.
struct ScoredKeyLess {
  bool operator()(const ScoredKey& a, const ScoredKey& b) const;
};

// Builds keys from primary lists A and alternative lists B: every key takes one candidate per
// position, and the passes decide where alternatives may stand. B is complete when it has as
// many positions as A; an incomplete B offers no alternative anywhere.
class CombinationGenerator {
 public:
  CombinationGenerator(const PositionLists& primary, const PositionLists& alternatives)
      : primary_(primary), alternatives_(alternatives) {}

  // The keys of every pass, in `ScoredKeyLess` order. A limit that is negative or not below the
  // number of positions n becomes n - 1. With the key generator's limits 2 and 1 the passes are:
  // alternatives for the word's last 0 to 2 tokens and primaries for the rest; alternatives
  // everywhere; and a primary last token with alternatives for the rest.
  std::vector<ScoredKey> Run(int32_t prefix_limit, int32_t tail_limit);

 private:
  // Extends the key being built at `position`: first, while `position` is below `prefix_end` and
  // the previous choice was not from `second`, with each candidate of `first`; then, from
  // `min_second_start` on, with each candidate of `second`. So every key of a pass is a run of
  // `first` candidates followed by `second` candidates.
  void Generate(const PositionLists& second, const PositionLists& first, size_t min_second_start,
                size_t prefix_end, bool previous_from_second, size_t position);
  void Choose(const ExpandedValue& candidate, const PositionLists& second,
              const PositionLists& first, size_t min_second_start, size_t prefix_end,
              bool from_second, size_t position);
  // Adds the finished key; a key already present is replaced only by a canonical one.
  void Add();

  const PositionLists& primary_;
  const PositionLists& alternatives_;
  // The key being built and the sum of its scores.
  ScoredKey current_;
  float score_sum_ = 0.0f;
  size_t non_primary_ = 0;
  // Kept sorted by `ScoredKeyLess`.
  std::vector<ScoredKey> keys_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_USER_KEY_GENERATOR_COMBINATIONS_H_
