// The lexicon over a forward token dictionary: its token trie walked one character at a time. A
// node ends a word when its key's first token is not marked as no word; the word costs that
// token's score. Over a block-encoded trie the lexicon hands out characters and text decoded.
//
// The lexicon keeps a scratch value, so one lexicon serves one thread at a time. It must not
// outlive its dictionary.
#ifndef KEYLATTICE_TOKEN_DICTIONARY_FORWARD_TOKEN_LEXICON_H_
#define KEYLATTICE_TOKEN_DICTIONARY_FORWARD_TOKEN_LEXICON_H_

#include <cstdint>
#include <memory>
#include <string>

#include "storage/memory_chunk.h"
#include "token/dictionary/forward_token_dictionary.h"
#include "token/unicode_block_encoding.h"
#include "trie/trie_lexicon.h"

namespace i18n_input::engine::hmm {

class ForwardTokenLexicon : public TrieLexicon {
 public:
  // Over an encoded trie, an encoding for the dictionary's language that cannot be had logs, and
  // the lexicon then hands out the stored bytes.
  explicit ForwardTokenLexicon(const ForwardTokenDictionary* dictionary);

  bool GetWordCost(const LexiconNode& node, float* cost) override;
  // Without a prefix cost for the node: cost 0 and false.
  bool GetPrefixCost(const LexiconNode& node, float* cost) const override;
  bool IsWord(const LexiconNode& node) override;
  bool HasPrefixCosts() const override;

 protected:
  const TrieInterface* trie() const override;
  uint32_t CharacterOf(uint8_t byte) const override;
  std::string TextOf(std::string bytes) const override;

 private:
  const ForwardTokenDictionary* dictionary_;
  std::unique_ptr<UnicodeBlockEncoding> encoding_;
  MemoryChunk scratch_value_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOKEN_DICTIONARY_FORWARD_TOKEN_LEXICON_H_
