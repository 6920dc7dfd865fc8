/*
 * Implements a small token dictionary for tests, whose image is plain text: category, language,
 * two flags and then the tokens, separated by spaces. Load must succeed before the dictionary
 * gives out iterators or saves anything. The breadth-first iterator does the real searching:
 * Expand adds nodes to numbered levels, MoveToLevel sets a cursor on one of them, and the getters
 * read the node under the cursor or behind a handle. Token indices count from 1 throughout, which
 * leaves 0 to mean that a text is not a token.
 */
#include "tests/token/fake_token_dictionary.h"

#include <cstring>
#include <sstream>
#include <utility>

#include "base/utf8.h"
#include "token/dictionary/token_dictionary_registration.h"
#include "token/token_key.h"

namespace i18n_input::engine::hmm::testing {
namespace {

// Only the effect of the constructor matters; nothing below reads the object.
const TokenDictionaryClassRegistration<FakeTokenDictionary> kRegistration(
    FakeTokenDictionary::kTypeName, FakeTokenDictionary::kTypeName,
    "tests/token/fake_token_dictionary.h");

// A depth-first walk that never finds anything.
class EmptyIterator : public TokenDictionaryIterator {
 public:
  bool Push(int32_t, int32_t, TextSpan) override { return false; }
  bool PushTargetToken(int32_t, int32_t, TextSpan) override { return false; }
  bool Flush() override { return false; }
  bool Pop() override { return false; }
  int32_t GetDepth() override { return 0; }
  bool GetTokenValue(TokenValue*) override { return false; }
  float GetScore() override { return 0.0f; }
  bool Done() override { return true; }
  void Next() override {}
  void Reset() override {}
};

// Keeps the nodes that end at level n in levels_[n], in the order they were added. It refers to
// the dictionary by a plain pointer and searches its tokens on every call, so the dictionary must
// outlive the iterator.
class FakeBFSIterator : public TokenDictionaryBFSIterator {
 public:
  explicit FakeBFSIterator(const FakeTokenDictionary* dictionary) : dictionary_(dictionary) {}

  // Follows one edge from its source level to its target level. With the token "nihao", a root
  // edge "ni" from 0 to 1 adds the node "ni" at level 1, and an edge "hao" from 1 to 2 then adds
  // "nihao" at level 2, with start 0 and the sum of both scores. An edge of another category or
  // language changes nothing.
  void Expand(const BFSExpandEdge& edge) override {
    if (!CategoryAccepts(dictionary_->GetCategory(), static_cast<int32_t>(edge.category)) ||
        !LanguageAccepts(dictionary_->GetLanguage(), static_cast<int32_t>(edge.language))) {
      return;
    }
    const std::string text(edge.text.data(), edge.text.size());
    if (levels_.size() <= edge.target_level) levels_.resize(edge.target_level + 1);
    // New nodes are collected apart because pushing them straight into levels_ could move the
    // nodes that the loop below is reading, should source and target level be the same.
    std::vector<Node> added;
    if (edge.input_type == BFSExpandEdge::kTargetToken) {
      uint32_t code_point = 0;
      int32_t consumed = 0;
      // The text must be exactly one character: for "ab" one byte of two is consumed and no node
      // is added.
      if (IsValidUTF8Char(text.data(), static_cast<int32_t>(text.size()), &code_point, &consumed) &&
          static_cast<size_t>(consumed) == text.size()) {
        added.push_back({edge.source_level, text, edge.edge_id, code_point, edge.score});
      }
    } else {
      if (edge.source_level < levels_.size()) {
        for (const Node& node : levels_[edge.source_level]) {
          // Nodes made from a target token are complete and are not extended. Texts that begin no
          // token are dropped here, so "ni" followed by "ma" ends unless some token starts with
          // "nima".
          if (node.code_point == 0 && dictionary_->IsPrefixOfToken(node.text + text)) {
            added.push_back(
                {node.start, node.text + text, edge.edge_id, 0, node.score + edge.score});
          }
        }
      }
      // Independent of the loop above: one edge can extend earlier nodes and also start a new one.
      if (edge.start_at_root && dictionary_->IsPrefixOfToken(text)) {
        added.push_back({edge.source_level, text, edge.edge_id, 0, edge.score});
      }
    }
    for (Node& node : added) levels_[edge.target_level].push_back(std::move(node));
  }

  // A level that does not exist yet is accepted and simply makes Done true.
  void MoveToLevel(uint32_t level) override {
    level_ = level;
    index_ = 0;
    SkipNonTokens();
  }

  // Drops the given level and those above it; Rollback(2) keeps levels 0 and 1. A cursor on a
  // dropped level, or one never placed, is reset and gives -1. A cursor on a kept level stays
  // where it is, and its level is returned.
  int32_t Rollback(int32_t level) override {
    if (level < 0) level = 0;
    if (static_cast<size_t>(level) < levels_.size()) levels_.resize(level);
    if (level_ >= static_cast<uint32_t>(level)) {
      level_ = kNoLevel;
      return -1;
    }
    return static_cast<int32_t>(level_);
  }

  // A handle packs the level into the low 16 bits and the index above them: level 3, index 2 gives
  // 0x20003. Levels must therefore stay below 65536. It names a position rather than a node, so
  // after a Rollback and further edges the same handle may lead to another node.
  bool GetCurrentNode(uint64_t* handle) override {
    if (Done()) return false;
    *handle = level_ | (static_cast<uint64_t>(index_) << 16);
    return true;
  }
  // The path is a single pair, the node's level and its last edge, since a node does not remember
  // earlier edges.
  bool GetEdgePath(uint64_t handle, std::vector<std::pair<uint32_t, uint32_t>>* path) override {
    const Node* node = NodeOf(handle);
    if (node == nullptr) return false;
    *path = {{static_cast<uint32_t>(handle & 0xffff), node->edge_id}};
    return true;
  }
  bool GetNodeInfo(uint64_t handle, std::pair<uint32_t, uint32_t>* info) override {
    const Node* node = NodeOf(handle);
    if (node == nullptr) return false;
    *info = {node->start, static_cast<uint32_t>(handle & 0xffff)};
    return true;
  }
  bool GetNodeScore(uint64_t handle, float* score) override {
    const Node* node = NodeOf(handle);
    if (node == nullptr) return false;
    *score = node->score;
    return true;
  }
  bool GetTokenValue(TokenValue* value) override {
    if (Done() || value == nullptr) return false;
    const Node& node = levels_[level_][index_];
    // The second token of the dictionary gets index 2 plus the category bits, while a target
    // token's id is made from its code point. GetTokenKey then fills in the text from this id, so
    // the id must be set first.
    value->id = node.code_point != 0
                    ? MakeCodePointTokenId(node.code_point, dictionary_->GetCategory())
                    : dictionary_->IndexOf(node.text) | CategoryBits(dictionary_->GetCategory());
    value->language = static_cast<int16_t>(dictionary_->GetLanguage());
    return dictionary_->GetTokenKey(value);
  }
  float GetScore() override { return Done() ? 0.0f : levels_[level_][index_].score; }
  void Next() override {
    if (Done()) return;
    ++index_;
    SkipNonTokens();
  }
  // The level is tested first, which keeps the index lookup in range. Before the first
  // MoveToLevel, kNoLevel exceeds any real size, so the iterator counts as done.
  bool Done() override { return level_ >= levels_.size() || index_ >= levels_[level_].size(); }
  void SetPruner(BFSPrunerInterface* pruner) override { pruner_ = pruner; }

  BFSPrunerInterface* pruner() const { return pruner_; }

 private:
  static constexpr uint32_t kNoLevel = 0xffffffffu;

  struct Node {
    // The source level of the edge that began the text; extending a node copies it unchanged.
    uint32_t start;
    std::string text;
    uint32_t edge_id;
    uint32_t code_point;  // 0 for a source node
    float score;
  };

  // Checks both parts of the handle, so one that points past what a Rollback kept gives null
  // instead of reading out of range.
  const Node* NodeOf(uint64_t handle) const {
    const uint64_t level = handle & 0xffff;
    const uint64_t index = handle >> 16;
    if (level >= levels_.size() || index >= levels_[level].size()) return nullptr;
    return &levels_[level][index];
  }

  // Passes over texts that are so far only the beginning of a token. With "nihao" as the sole
  // token, the node "ni" is never shown to the caller, yet it stays in its level for later edges
  // to extend.
  void SkipNonTokens() {
    while (!Done()) {
      const Node& node = levels_[level_][index_];
      if (node.code_point != 0 || dictionary_->IndexOf(node.text) != 0) return;
      ++index_;
    }
  }

  const FakeTokenDictionary* const dictionary_;
  std::vector<std::vector<Node>> levels_;
  uint32_t level_ = kNoLevel;
  size_t index_ = 0;
  BFSPrunerInterface* pruner_ = nullptr;
};

}  // namespace

// Category 2 and language 7 with the tokens "ni" and "hao", depth-first but not reversed, become
// "2 7 0 1 ni hao". A token containing white space would come back from Load as several.
std::string FakeTokenDictionary::ImageOf(const FakeTokenDictionaryContents& contents) {
  std::ostringstream image;
  image << contents.category << ' ' << contents.language << ' ' << contents.reversed << ' '
        << contents.depth_first;
  for (const std::string& token : contents.tokens) image << ' ' << token;
  return image.str();
}

uint64_t FakeTokenDictionary::Load(const MemoryChunk& image) {
  // The image ends at the padding of its data item.
  const std::string text(image.data(), strnlen(image.data(), image.size()));
  std::istringstream in(text);
  FakeTokenDictionaryContents contents;
  // All four leading fields are required, while the token list may be empty. Parsing fills a local
  // object, so a failure here leaves the previous contents and image in place.
  if (!(in >> contents.category >> contents.language >> contents.reversed >> contents.depth_first))
    return 0;
  for (std::string token; in >> token;) contents.tokens.push_back(token);
  contents_ = std::move(contents);
  // Keeps the text without its padding, so Save writes exactly the bytes counted in the return
  // value.
  image_ = text;
  loaded_ = true;
  return text.size();
}

bool FakeTokenDictionary::Save(StoragePersisterInterface* writer) const {
  return loaded_ && writer != nullptr && writer->Write(image_.data(), image_.size());
}

TokenDictionaryIteratorPtr FakeTokenDictionary::NewIterator() const {
  if (!loaded_ || !contents_.depth_first) return nullptr;
  return TokenDictionaryIteratorPtr(new EmptyIterator());
}

TokenDictionaryBFSIteratorPtr FakeTokenDictionary::NewBFSIterator() const {
  if (!loaded_) return nullptr;
  return TokenDictionaryBFSIteratorPtr(new FakeBFSIterator(this));
}

bool FakeTokenDictionary::GetTokenKey(TokenValue* value) const {
  // The key is appended to the text, so anything the caller left there must go first.
  value->text.clear();
  AppendTokenKey(value->id, &value->text);
  return true;
}

bool FakeTokenDictionary::GetTokenString(const TokenValue& value, std::string* out) const {
  if (IsCodePointToken(value.id)) {
    *out = CodepointToUTF8(TokenIndexOf(value.id));
    return true;
  }
  const uint32_t index = TokenIndexOf(value.id);
  // Valid indices run from 1 to the number of tokens, with index 1 standing for tokens[0].
  if (index == 0 || index > contents_.tokens.size()) return false;
  *out = contents_.tokens[index - 1];
  return true;
}

bool FakeTokenDictionary::ParseTokenKey(int32_t /*category*/, const std::string& key, int32_t* pos,
                                        std::vector<std::string>* tokens,
                                        std::vector<uint32_t>* languages) const {
  return ParseTokenKeyValues(
      key, pos, static_cast<uint32_t>(contents_.language), tokens, languages,
      [this](uint32_t key_value, std::string* token) {
        // The language can be 0 because GetTokenString looks at the id alone.
        const TokenValue value{"", TokenIdOfKeyValue(key_value, contents_.category), 0, false};
        return GetTokenString(value, token);
      });
}

// When a token is listed twice, the first position wins.
uint32_t FakeTokenDictionary::IndexOf(const std::string& text) const {
  for (size_t i = 0; i < contents_.tokens.size(); ++i) {
    if (contents_.tokens[i] == text) return static_cast<uint32_t>(i + 1);
  }
  return 0;
}

// A whole token counts as its own prefix, and an empty text matches as soon as there is one token.
bool FakeTokenDictionary::IsPrefixOfToken(const std::string& text) const {
  for (const std::string& token : contents_.tokens) {
    if (token.starts_with(text)) return true;
  }
  return false;
}

}  // namespace i18n_input::engine::hmm::testing
