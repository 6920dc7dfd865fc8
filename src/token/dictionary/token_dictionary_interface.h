// What every token dictionary shares: the mapping between the text of tokens and their ids for
// one category and one language, the depth-first and breadth-first walks that the decoders push
// input text into, and the token keys under which words are stored in the dictionaries.
//
// Token keys: the key of a token is one varint32 of k = index * 2 + (1 for a code-point token);
// the key of a token sequence is the concatenation of its tokens' keys (token_key.h). The direct
// kind keys a token by its text instead.
//
// When `IsUsingReversedToken` is true the dictionary keeps its token strings in reversed
// character order: callers reverse a text before they push it as source text, and reverse what
// `GetTokenString` gives before showing it.
//
// Iterators belong to the caller, come back as `ReleasedPtr`s whose deleter calls `Release`, hold
// their dictionary by plain pointer and must not outlive it.
#ifndef KEYLATTICE_TOKEN_DICTIONARY_TOKEN_DICTIONARY_INTERFACE_H_
#define KEYLATTICE_TOKEN_DICTIONARY_TOKEN_DICTIONARY_INTERFACE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/registerer.h"
#include "base/text_span.h"
#include "storage/memory_chunk.h"
#include "storage/persister.h"
#include "token/token_value.h"
#include "trie/lexicon_interface.h"
#include "trie/trie_interface.h"

namespace i18n_input::engine::hmm {

// Depth-first: each push narrows the set of tokens whose text is the concatenation of the pushed
// texts.
class TokenDictionaryIterator {
 public:
  // Appends source text; false when the filters reject it or nothing can follow.
  virtual bool Push(int32_t category, int32_t language, TextSpan text) = 0;
  // Selects the code-point token of the one character of `text`.
  virtual bool PushTargetToken(int32_t category, int32_t language, TextSpan text) = 0;
  // Applies deferred pushes (merging iterators); simple iterators return false.
  virtual bool Flush() = 0;
  // Undoes the last push; false when there is none.
  virtual bool Pop() = 0;
  // The number of pushes in effect.
  virtual int32_t GetDepth() = 0;
  // Fills id, language and text of the current token; false when `Done` or `value` is null.
  virtual bool GetTokenValue(TokenValue* value) = 0;
  virtual float GetScore() = 0;
  // True when there is no current token.
  virtual bool Done() = 0;
  // Moves to the next token for the same pushes.
  virtual void Next() = 0;
  // Drops every push.
  virtual void Reset() = 0;
  virtual void Release() { delete this; }
  virtual ~TokenDictionaryIterator() = default;
};

// Breadth-first over an input lattice: each `Expand` adds one input edge as a node at the level of
// its end vertex; the caller then reads the nodes of a level. The edge's fields are read so:
// source level = the vertex where the input edge starts, target level = where it ends, text = the
// edge's text, edge id = the edge's index at its end vertex, input type `kSourceToken` or
// `kTargetToken` (any other is source text), category and language = the filters.
class TokenDictionaryBFSIterator {
 public:
  // Adds the edge when the filters and the dictionary accept its text. The iterator keeps its own
  // copy of whatever it needs of the text.
  virtual void Expand(const BFSExpandEdge& edge) = 0;
  // Positions on the first node stored at `level`.
  virtual void MoveToLevel(uint32_t level) = 0;
  // Drops every node at `level` and above; 0 clears all.
  virtual int32_t Rollback(int32_t level) = 0;
  // The current node's handle; false when `Done`.
  virtual bool GetCurrentNode(uint64_t* handle) = 0;
  // The input edges that make up the node, as (end vertex, edge index) pairs.
  virtual bool GetEdgePath(uint64_t handle, std::vector<std::pair<uint32_t, uint32_t>>* path) = 0;
  // (start vertex, end vertex) of the node.
  virtual bool GetNodeInfo(uint64_t handle, std::pair<uint32_t, uint32_t>* info) = 0;
  virtual bool GetNodeScore(uint64_t handle, float* score) = 0;
  // The token of the current node; false when `Done`.
  virtual bool GetTokenValue(TokenValue* value) = 0;
  // The current node's score, 0 when `Done`.
  virtual float GetScore() = 0;
  virtual void Next() = 0;
  virtual bool Done() = 0;
  // The caller's pruning hook; null clears.
  virtual void SetPruner(BFSPrunerInterface* pruner) = 0;
  virtual void Release() { delete this; }
  virtual ~TokenDictionaryBFSIterator() = default;
};

using TokenDictionaryIteratorPtr = ReleasedPtr<TokenDictionaryIterator>;
using TokenDictionaryBFSIteratorPtr = ReleasedPtr<TokenDictionaryBFSIterator>;

class TokenDictionaryInterface {
 public:
  virtual ~TokenDictionaryInterface() = default;

  // The name under which the class is registered.
  virtual std::string GetTypeName() const = 0;
  // Reads the image at the start of the chunk; the bytes consumed, 0 on failure, and then the
  // object stays as it was. The dictionary keeps views of `image`.
  virtual uint64_t Load(const MemoryChunk& image) = 0;
  // False when not loaded, the writer is null or a write fails.
  virtual bool Save(StoragePersisterInterface* writer) const = 0;
  // The bytes that `Save` writes; 0 when not loaded.
  virtual uint64_t GetSerializedSize() const = 0;
  // `kNoCategory` when not loaded.
  virtual int32_t GetCategory() const = 0;
  // `kAnyLanguage` when not loaded.
  virtual int32_t GetLanguage() const = 0;
  // Null when not loaded or not supported.
  virtual TokenDictionaryIteratorPtr NewIterator() const = 0;
  virtual TokenDictionaryBFSIteratorPtr NewBFSIterator() const { return nullptr; }
  // Replaces the value's text by the token's key, from its id.
  virtual bool GetTokenKey(TokenValue* value) const = 0;
  // Writes the token string of the value's id.
  virtual bool GetTokenString(const TokenValue& value, std::string* out) const = 0;
  // Decodes tokens from `key` starting at *pos, appending each token's string and language;
  // *pos ends after the last decoded token. True when the whole key was consumed.
  virtual bool ParseTokenKey(int32_t category, const std::string& key, int32_t* pos,
                             std::vector<std::string>* tokens,
                             std::vector<uint32_t>* languages) const = 0;
  virtual bool IsUsingReversedToken() const { return true; }
  // The character-by-character view of the dictionary for a keyboard decoder, owned by the caller
  // and not to outlive the dictionary; null where the kind has none.
  virtual std::unique_ptr<keyboard::decoder::LexiconInterface> NewTraversableLexicon() const {
    return nullptr;
  }
};

class TokenDictionaryBuilderInterface {
 public:
  struct Options {
    // Category of the built dictionary (bits 28-30 of its ids).
    int32_t category = 0;
    // False: token texts are lower-cased (ASCII A-Z only) when built and when pushed.
    bool case_sensitive = true;
    int32_t language = kAnyLanguage;
    // What `IsUsingReversedToken` answers, for the kinds that store it.
    bool uses_reversed_token = true;
  };

  struct Entry {
    // The token string.
    std::string text;
    // The id's index bits.
    uint32_t index = 0;
    // Written by `Build`.
    uint32_t id = 0;
    // ORed together and shifted left by 21 into the id.
    std::vector<uint32_t> attributes;
  };

  virtual ~TokenDictionaryBuilderInterface() = default;

  // A new loaded dictionary of the entries, or null; each entry's id is written back.
  virtual std::unique_ptr<TokenDictionaryInterface> Build(const Options& options,
                                                          std::vector<Entry>* entries) = 0;
};

using TokenDictionaryRegisterer = Registerer<TokenDictionaryInterface>;
using TokenDictionaryBuilderRegisterer = Registerer<TokenDictionaryBuilderInterface>;

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOKEN_DICTIONARY_TOKEN_DICTIONARY_INTERFACE_H_
