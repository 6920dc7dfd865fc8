// A token dictionary kind for the tests of the code that merges and walks token dictionaries: it
// has a breadth-first walk (the trie kind has none) and may lack a depth-first one. Its image is
// text, registered under "FakeTokenDictionary":
//
//   category language reversed(0/1) depth_first(0/1) token...
//
// Token i of the list has index i + 1. The breadth-first walk follows the rules that trie-backed
// kinds follow: a path grows from the nodes of the edge's source level and starts at the root only
// when the edge says so; a node is a token when its text is one.
#ifndef KEYLATTICE_TESTS_TOKEN_FAKE_TOKEN_DICTIONARY_H_
#define KEYLATTICE_TESTS_TOKEN_FAKE_TOKEN_DICTIONARY_H_

#include <string>
#include <vector>

#include "token/dictionary/token_dictionary_interface.h"

namespace i18n_input::engine::hmm::testing {

struct FakeTokenDictionaryContents {
  int32_t category = 0;
  int32_t language = kAnyLanguage;
  bool reversed = true;
  bool depth_first = false;
  std::vector<std::string> tokens;
};

class FakeTokenDictionary : public TokenDictionaryInterface {
 public:
  static constexpr char kTypeName[] = "FakeTokenDictionary";

  static std::string ImageOf(const FakeTokenDictionaryContents& contents);

  std::string GetTypeName() const override { return kTypeName; }
  uint64_t Load(const MemoryChunk& image) override;
  bool Save(StoragePersisterInterface* writer) const override;
  uint64_t GetSerializedSize() const override { return loaded_ ? image_.size() : 0; }
  int32_t GetCategory() const override { return loaded_ ? contents_.category : kNoCategory; }
  int32_t GetLanguage() const override { return loaded_ ? contents_.language : kAnyLanguage; }
  // Null unless the contents ask for a depth-first walk; that one is always done.
  TokenDictionaryIteratorPtr NewIterator() const override;
  TokenDictionaryBFSIteratorPtr NewBFSIterator() const override;
  bool GetTokenKey(TokenValue* value) const override;
  bool GetTokenString(const TokenValue& value, std::string* out) const override;
  bool ParseTokenKey(int32_t category, const std::string& key, int32_t* pos,
                     std::vector<std::string>* tokens,
                     std::vector<uint32_t>* languages) const override;
  bool IsUsingReversedToken() const override { return contents_.reversed; }

  // The index of the token, 0 when it is none.
  uint32_t IndexOf(const std::string& text) const;
  bool IsPrefixOfToken(const std::string& text) const;

 private:
  bool loaded_ = false;
  std::string image_;
  FakeTokenDictionaryContents contents_;
};

}  // namespace i18n_input::engine::hmm::testing

#endif  // KEYLATTICE_TESTS_TOKEN_FAKE_TOKEN_DICTIONARY_H_
