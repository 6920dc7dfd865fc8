// Writes forward token dictionary images: the token trie (each key holding the range of its token
// indices), the metadata, the token id, score and length tables, the token key id table, the key
// encoding for encode type 2, and the prefix costs.
#ifndef KEYLATTICE_TOOLS_TOKEN_FORWARD_TOKEN_DICTIONARY_WRITER_H_
#define KEYLATTICE_TOOLS_TOKEN_FORWARD_TOKEN_DICTIONARY_WRITER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "proto/forward_token_dictionary_metadata.pb.h"
#include "token/dictionary/token_dictionary_interface.h"

namespace i18n_input::engine::hmm {

struct ForwardToken {
  // The trie key the token sits under; the tokens of one key are consecutive.
  std::string key;
  uint32_t id = 0;
  // The quantizer level of its score.
  uint32_t score = 0;
  // The key length at which it is an exact match.
  uint32_t length = 0;
};

struct ForwardTokenDictionaryContents {
  proto::ForwardTokenDictionaryMetaData metadata;
  // Token index i is tokens[i].
  std::vector<ForwardToken> tokens;
  // One quantizer level per trie node; may be empty.
  std::string prefix_costs;
};

// Empty when the tokens of a key are not consecutive or the encoding of type 2 has no block for
// the metadata's language.
std::string ForwardTokenDictionaryImage(const ForwardTokenDictionaryContents& contents);

// A ForwardTokenDictionary loaded from that image, for fixtures; null when the image is empty or
// doesn't load.
std::unique_ptr<TokenDictionaryInterface> LoadedForwardTokenDictionary(
    const ForwardTokenDictionaryContents& contents);

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOOLS_TOKEN_FORWARD_TOKEN_DICTIONARY_WRITER_H_
