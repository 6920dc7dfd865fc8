// The token dictionary whose trie holds token source strings in forward order. Pushed source
// tokens are collected and applied to the trie only when the iterator is flushed, last push
// first, so that the key searched is the text of the pushes in reverse push order. Each trie key
// carries a range of token indices; per-index tables give each token's id, an optional quantized
// score, and the key length at which it is an exact match. At most the 128 best tokens of a search
// are visited: exact matches first, then by score.
//
// Image (each item on a multiple of 8):
//   1    the trie's image, zero padding to 8; a key's value is a u32 whose low 16 bits are the
//        key's first token index and whose high 16 bits are one past its last
//   2    the metadata (`ForwardTokenDictionaryMetaData`), serialized, as a string field
//   3-7  packed arrays: token ids, token scores (quantizer levels), token lengths, then the token
//        key id table (token_key_id_table.h)
//   8    for encode type 2 only: the key encoding, as a type name and its image
//   9    the prefix costs as a sized chunk: one quantizer level per trie node (may be empty)
#ifndef KEYLATTICE_TOKEN_DICTIONARY_FORWARD_TOKEN_DICTIONARY_H_
#define KEYLATTICE_TOKEN_DICTIONARY_FORWARD_TOKEN_DICTIONARY_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "proto/forward_token_dictionary_metadata.pb.h"
#include "storage/flat_vector.h"
#include "storage/score_quantizer.h"
#include "token/dictionary/token_dictionary_interface.h"
#include "token/dictionary/token_key_id_table.h"
#include "token/token_encoding.h"
#include "trie/marisa/marisa_trie.h"

namespace i18n_input::engine::hmm {

class ForwardTokenLexicon;

class ForwardTokenDictionary : public TokenDictionaryInterface {
 public:
  // The character-by-character view of the dictionary's trie that `NewTraversableLexicon` gives.
  using TraversableLexiconImpl = ForwardTokenLexicon;

  static constexpr char kTypeName[] = "ForwardTokenDictionary";
  // The most tokens that one search visits.
  static constexpr uint32_t kMaxEntriesPerSearch = 128;
  // Bit 21 of a token id marks a token that is not a word for the lexicon.
  static constexpr uint32_t kNotAWordBit = 1u << 21;
  // A key's trie value is the range of its token indices: the first in the low 16 bits, one past
  // the last in the high 16 bits.
  static constexpr uint32_t kRangeEndShift = 16;
  static constexpr uint32_t kRangeStartMask = 0xffff;

  ForwardTokenDictionary() = default;
  ~ForwardTokenDictionary() override;

  std::string GetTypeName() const override { return kTypeName; }
  uint64_t Load(const MemoryChunk& image) override;
  bool Save(StoragePersisterInterface* writer) const override;
  uint64_t GetSerializedSize() const override;
  int32_t GetCategory() const override;
  int32_t GetLanguage() const override;
  // Null with an encoded token trie, which only the lexicon may walk.
  TokenDictionaryIteratorPtr NewIterator() const override;
  TokenDictionaryBFSIteratorPtr NewBFSIterator() const override;
  // Null when not loaded or without a trie; an encoded trie is walked too.
  std::unique_ptr<keyboard::decoder::LexiconInterface> NewTraversableLexicon() const override;
  bool GetTokenKey(TokenValue* value) const override;
  bool GetTokenString(const TokenValue& value, std::string* out) const override;
  // The dictionary's own category goes into the ids, whatever `category` says.
  bool ParseTokenKey(int32_t category, const std::string& key, int32_t* pos,
                     std::vector<std::string>* tokens,
                     std::vector<uint32_t>* languages) const override;
  bool IsUsingReversedToken() const override { return false; }

  // What the lexicon view walks.
  bool loaded() const { return loaded_; }
  const proto::ForwardTokenDictionaryMetaData& metadata() const { return metadata_; }
  const TrieInterface* trie() const { return trie_.get(); }
  // The id of token index `t`; false past the table.
  bool TokenIdAt(uint32_t t, uint32_t* id) const;
  // The score of token index `t`: -level of its quantized score with token scores, else 0.
  float TokenScoreAt(uint32_t t) const;
  bool HasPrefixCosts() const { return prefix_costs_.size() != 0; }
  // -level of the node's prefix cost; false without a table or past its end.
  bool PrefixCostOf(uint32_t node, float* cost) const;

 private:
  // One token found by a search.
  struct Entry {
    uint16_t token_index = 0;
    uint16_t key_length = 0;
    float sort_score = 0.0f;
    // The trie's breadth-first node; 0 in depth-first searches.
    uint32_t node = 0;
  };
  class DFSIterator;
  class BFSIterator;
  template <typename TrieIterator>
  class IteratorBase;

  bool case_sensitive() const { return metadata_.case_sensitive(); }
  bool searches_target_tokens() const { return metadata_.search_target_tokens(); }
  // Whether token index `t` is an exact match at a key of `key_length` bytes.
  bool IsExactMatch(uint32_t t, uint32_t key_length) const;
  float SortScore(uint32_t t, uint32_t key_length) const;
  // Adds the tokens of the trie iterator's positions to `entries` and keeps the best
  // `kMaxEntriesPerSearch` of them in front.
  template <typename TrieIterator>
  void CollectEntries(TrieIterator* trie_iterator, std::vector<Entry>* entries,
                      MemoryChunk* scratch_value, std::string* scratch_key) const;
  // The token that a search entry names, keyed; false when its tables don't hold it.
  bool FillEntryToken(const Entry& entry, TokenValue* value) const;
  // The code-point token of a one-character target text; logs and gives false otherwise.
  bool FillTargetToken(TextSpan text, int32_t language, TokenValue* value) const;
  bool LogUnlessTraversable() const;
  uint32_t FindEmptyKeyToken() const;

  bool loaded_ = false;
  proto::ForwardTokenDictionaryMetaData metadata_;
  std::unique_ptr<MarisaTrie> trie_;
  FlatVector token_ids_;
  FlatVector token_scores_;
  FlatVector token_lengths_;
  TokenKeyIdTable token_key_ids_;
  MemoryChunk prefix_costs_;
  std::unique_ptr<TokenEncodingInterface> encoding_;
  uint32_t empty_key_token_id_ = 0;
  ScoreQuantizer quantizer_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOKEN_DICTIONARY_FORWARD_TOKEN_DICTIONARY_H_
