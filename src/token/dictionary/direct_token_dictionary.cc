/*
 * Treats text as tokens when its characters lie in stored code-point ranges, and builds the token
 * id from the character itself. The push iterator handles one text at a time, while the BFS
 * iterator walks edges stored by level; both go through MakeTokenId, so they number a single
 * character alike. Source text is checked against the ranges by Accepts, but a target token may be
 * any one character. Texts of several characters take an id from a counter shared by the
 * dictionary's iterators, so the same text can get a different id each time.
 */
#include "token/dictionary/direct_token_dictionary.h"

#include <memory>
#include <utility>

#include "base/utf8.h"
#include "token/dictionary/single_push_iterator.h"
#include "token/dictionary/stored_edge_bfs_iterator.h"
#include "token/dictionary/token_dictionary_registration.h"
#include "token/dictionary/token_key_id_table.h"
#include "token/dictionary/token_text.h"

namespace i18n_input::engine::hmm {
namespace {

const TokenDictionaryClassRegistration<DirectTokenDictionary> kRegistration(
    DirectTokenDictionary::kTypeName, DirectTokenDictionary::kTypeName,
    "token/dictionary/direct_token_dictionary.h");

}  // namespace

// Makes a token from one pushed text. It keeps a plain pointer to the dictionary, which must
// outlive it.
class DirectTokenDictionary::Iterator : public SinglePushIterator {
 public:
  explicit Iterator(const DirectTokenDictionary* dictionary)
      : SinglePushIterator(dictionary->GetLanguage()), dictionary_(dictionary) {}

  bool Push(int32_t category, int32_t language, TextSpan text) override {
    return PushText(category, language, text, /*target=*/false);
  }
  // A target token is one character, whichever the dictionary's ranges hold.
  bool PushTargetToken(int32_t category, int32_t language, TextSpan text) override {
    return PushText(category, language, text, /*target=*/true);
  }

 private:
  bool PushText(int32_t category, int32_t language, TextSpan text, bool target) {
    if (!CategoryAccepts(dictionary_->GetCategory(), category) ||
        !LanguageAccepts(dictionary_->GetLanguage(), language) || has_token() || text.empty()) {
      return false;
    }
    std::string* kept = StartText();
    if (target) {
      kept->assign(text.data(), text.size());
    } else {
      dictionary_->tables_.AssignSearchText(text, kept);
    }
    uint32_t id;
    // The id is made from the kept text, not the pushed one: where case is ignored, a pushed "A"
    // is looked up and numbered as "a".
    if (!dictionary_->MakeTokenId(kept->data(), kept->size(), target, &id)) return false;
    Hold(id, target, language);
    return true;
  }

  const DirectTokenDictionary* dictionary_;
};

// Nodes of a level, in order: each edge with text is one node; an edge without text stands for
// each edge stored at the level where it starts (its parents, in their order), so that the node
// takes the parent's text and spans both edges. An edge without text and without parents makes
// no node.
//
// Node handle fields, lowest first: position, parent position, level.
class DirectTokenDictionary::BFSIterator : public StoredEdgeBFSIterator {
 public:
  static constexpr uint32_t kPositionField = 0;
  static constexpr uint32_t kParentField = 1;
  static constexpr uint32_t kLevelField = 2;
  static constexpr uint32_t kHandleFields = 3;

  explicit BFSIterator(const DirectTokenDictionary* dictionary) : dictionary_(dictionary) {}

  void MoveToLevel(uint32_t level) override {
    // A level out of range becomes -1, which no real level uses, instead of being narrowed.
    current_level_ = level < kMaxLevels ? static_cast<int32_t>(level) : -1;
    position_ = 0;
    parent_position_ = 0;
    SkipToNode();
  }

  void Next() override {
    if (Done()) return;
    const Edge* edge = Find(current_level_, position_);
    // An edge without text is visited once per parent before the position moves on. With two
    // parents, the edge at position 3 gives the pairs (3, 0) and (3, 1); the step to (3, 2) finds
    // no parent, so SkipToNode goes on to (4, 0).
    if (edge->text.empty() && Parent(*edge, parent_position_) != nullptr) {
      ++parent_position_;
    } else {
      ++position_;
      parent_position_ = 0;
    }
    SkipToNode();
  }

  bool GetCurrentNode(uint64_t* handle) override {
    if (handle == nullptr || Done()) return false;
    *handle =
        NodeHandle::Pack(static_cast<uint32_t>(position_), static_cast<uint32_t>(parent_position_),
                         static_cast<uint32_t>(current_level_));
    return true;
  }

  bool GetEdgePath(uint64_t handle, std::vector<std::pair<uint32_t, uint32_t>>* path) override {
    const Node node = NodeOf(handle);
    if (node.edge == nullptr || path == nullptr) return false;
    path->clear();
    // The path runs backwards: the edge that ends the node comes first, then the parent before it.
    path->emplace_back(node.edge->end, node.edge->edge_index);
    if (node.parent != nullptr) path->emplace_back(node.parent->end, node.parent->edge_index);
    return true;
  }

  bool GetNodeInfo(uint64_t handle, std::pair<uint32_t, uint32_t>* info) override {
    const Node node = NodeOf(handle);
    if (node.edge == nullptr || info == nullptr) return false;
    *info = {node.parent != nullptr ? node.parent->start : node.edge->start, node.edge->end};
    return true;
  }

  bool GetNodeScore(uint64_t handle, float* score) override {
    const Node node = NodeOf(handle);
    if (node.edge == nullptr || score == nullptr) return false;
    *score = node.score();
    return true;
  }

  bool GetTokenValue(TokenValue* value) override {
    if (value == nullptr || Done()) return false;
    const Node node = CurrentNode();
    const Edge& edge = *node.edge;
    const std::string& text = node.parent != nullptr ? node.parent->text : edge.text;
    // The type of the node's own edge decides how the text is treated, even when the text comes
    // from the parent.
    const bool target = edge.input_type == BFSExpandEdge::kTargetToken;
    if (target) {
      value->text = text;
    } else {
      dictionary_->tables_.AssignSearchText(text, &value->text);
    }
    uint32_t id;
    // A refused text still yields a value, with id 0. This can happen when a source edge without
    // text takes the character of a target edge, which was not checked against the ranges.
    if (!dictionary_->MakeTokenId(value->text.data(), value->text.size(), target, &id)) id = 0;
    value->id = id;
    // A target token keeps the language its edge asked for, while a source token reports the
    // dictionary's own.
    value->language = static_cast<int16_t>(target ? static_cast<int32_t>(edge.language)
                                                  : dictionary_->GetLanguage());
    value->flag = false;
    return true;
  }

  float GetScore() override { return Done() ? 0.0f : CurrentNode().score(); }

 private:
  // An edge with the parent that lends it text, if it needs one. A null `edge` means that there is
  // no such node, so it must be tested before score() is called.
  struct Node {
    const Edge* edge = nullptr;
    // The edge whose text an edge without text takes; null for an edge with text.
    const Edge* parent = nullptr;
    float score() const { return edge->score + (parent != nullptr ? parent->score : 0.0f); }
  };

  bool Accepts(const BFSExpandEdge& edge) override {
    if (!CategoryAccepts(dictionary_->GetCategory(), static_cast<int32_t>(edge.category)) ||
        !LanguageAccepts(dictionary_->GetLanguage(), static_cast<int32_t>(edge.language))) {
      return false;
    }
    if (edge.input_type == BFSExpandEdge::kTargetToken) {
      int characters = 0;
      // The callback stops at the second character, so long texts are not scanned to the end. The
      // count test after it turns away an empty text.
      return ForEachCodePoint(edge.text, [&](uint32_t) { return ++characters <= 1; }) &&
             characters == 1;
    }
    const bool lower = !dictionary_->case_sensitive();
    return ForEachCodePoint(edge.text, [&](uint32_t code_point) {
      // Lowers A to Z one code point at a time, without a copy. This must match AssignSearchText,
      // or an edge accepted here could be refused when its id is made.
      if (lower && code_point >= 'A' && code_point <= 'Z') code_point += 'a' - 'A';
      return dictionary_->Accepts(code_point);
    });
  }

  // The parent at `position` of an edge without text, or null.
  const Edge* Parent(const Edge& edge, int64_t position) const {
    // An edge that starts at 0 has nothing before it and so no parents.
    return edge.start >= 1 ? Find(edge.start, position) : nullptr;
  }

  // The node of a handle, checked against what is stored.
  Node NodeOf(uint64_t handle) const {
    const Edge* edge =
        Find(NodeHandle::Field(handle, kLevelField), NodeHandle::Field(handle, kPositionField));
    // Handles come from the caller, so one with bits beyond the three fields is turned away, as is
    // one whose position holds no edge.
    if (edge == nullptr || !NodeHandle::FitsIn(handle, kHandleFields)) return {};
    const uint32_t parent_position = NodeHandle::Field(handle, kParentField);
    // An edge with text must have a parent field of 0, so each node has a single valid handle.
    if (!edge->text.empty()) return parent_position == 0 ? Node{edge, nullptr} : Node{};
    const Edge* parent = Parent(*edge, parent_position);
    return parent != nullptr ? Node{edge, parent} : Node{};
  }

  // Call only when Done() is false: the edge is used without a null test. SkipToNode has then left
  // the cursor on an edge with text or on an existing parent.
  Node CurrentNode() const {
    const Edge* edge = Find(current_level_, position_);
    return {edge, edge->text.empty() ? Parent(*edge, parent_position_) : nullptr};
  }

  // Moves past the edges that make no node from the current one on.
  void SkipToNode() {
    // Each step to another edge sets the parent position back to 0, so the next edge without text
    // begins with its first parent.
    for (const Edge* edge; (edge = Find(current_level_, position_)) != nullptr;
         ++position_, parent_position_ = 0) {
      if (!edge->text.empty() || Parent(*edge, parent_position_) != nullptr) return;
    }
  }

  const DirectTokenDictionary* dictionary_;
  int32_t parent_position_ = 0;
};

// Tables of different lengths are refused by Adopt, and the new dictionary then stays unloaded.
DirectTokenDictionary::DirectTokenDictionary(CharacterTables tables) { Adopt(std::move(tables)); }

// The first table holds the starts of the ranges and the second their lengths. The sizes must
// match because Accepts finds an index in one and reads the other with it.
bool DirectTokenDictionary::Adopt(CharacterTables tables) {
  if (tables.first.size() != tables.second.size()) return false;
  tables_ = std::move(tables);
  loaded_ = true;
  return true;
}

TokenDictionaryIteratorPtr DirectTokenDictionary::NewIterator() const {
  if (!loaded_) return nullptr;
  // The iterator refers to this dictionary without owning it, so the dictionary must stay in place
  // while the iterator is in use.
  return TokenDictionaryIteratorPtr(new Iterator(this));
}

TokenDictionaryBFSIteratorPtr DirectTokenDictionary::NewBFSIterator() const {
  if (!loaded_) return nullptr;
  return TokenDictionaryBFSIteratorPtr(new BFSIterator(this));
}

bool DirectTokenDictionary::GetTokenKey(TokenValue* value) const {
  if (!loaded_ || value == nullptr) return false;
  const uint32_t index = TokenIndexOf(value->id);
  // Index 0 is what MakeTokenId gives an empty text, so it reads back as one.
  if (index == 0) {
    value->text.clear();
    return true;
  }
  // Code-point tokens skip the range test because target tokens are made without it.
  if (!IsCodePointToken(value->id) && !Accepts(index)) return false;
  value->text = CodePointBytes(index);
  return true;
}

bool DirectTokenDictionary::GetTokenString(const TokenValue& value, std::string* out) const {
  if (!loaded_ || out == nullptr) return false;
  TokenValue keyed;
  const std::string* text = &value.text;
  // Text already in the value wins over the id. Tokens of several characters depend on this, since
  // their index is a counter value from which the text can't be rebuilt.
  if (value.text.empty()) {
    keyed.id = value.id;
    if (!GetTokenKey(&keyed)) return false;
    text = &keyed.text;
  }
  *out = IsUsingReversedToken() ? ReverseUTF8(text->data(), static_cast<int32_t>(text->size()))
                                : *text;
  return true;
}

// Splits the key into one token per character from `*pos` on, and is true only when it reaches the
// end. Results are appended to what the vectors hold. On a character that can't be decoded or
// accepted, the tokens before it are kept and `*pos` stays at that character.
bool DirectTokenDictionary::ParseTokenKey(int32_t /*category*/, const std::string& key,
                                          int32_t* pos, std::vector<std::string>* tokens,
                                          std::vector<uint32_t>* languages) const {
  if (!loaded_ || pos == nullptr || tokens == nullptr || languages == nullptr || *pos < 0 ||
      static_cast<size_t>(*pos) > key.size()) {
    return false;
  }
  while (static_cast<size_t>(*pos) < key.size()) {
    const size_t left = key.size() - *pos;
    uint32_t code_point;
    // A UTF-8 character has at most 4 bytes, so no more are offered, and fewer near the end of the
    // key.
    const int32_t used = DecodeUTF8CharN(
        key.data() + *pos, static_cast<int32_t>(std::min<size_t>(left, 4)), &code_point);
    if (used <= 0 || !Accepts(code_point)) break;
    tokens->push_back(key.substr(*pos, used));
    languages->push_back(static_cast<uint32_t>(GetLanguage()));
    *pos += used;
  }
  return static_cast<size_t>(*pos) == key.size();
}

// The binary search needs the starts in ascending order. With starts 0x41 and 0x61 and lengths of
// 26, code point 0x63 falls in the second range at distance 2 and is accepted. For 0x5B the range
// before it starts at 0x41, and the distance of 26 is not below the length, so it is refused.
bool DirectTokenDictionary::Accepts(uint32_t code_point) const {
  const FlatVector& starts = tables_.first;
  const FlatVector& lengths = tables_.second;
  const uint32_t n = starts.size();
  if (n == 0 || code_point < starts.Get(0)) return false;
  // The first range that starts at or after the code point.
  const uint32_t low = LowerBoundOf(starts, code_point);
  if (low < n && starts.Get(low) == code_point) return true;
  // Without this, low - 1 would wrap round.
  if (low == 0) return false;
  const uint32_t start = starts.Get(low - 1);
  return code_point >= start && code_point - start < lengths.Get(low - 1);
}

// Checks and counts the characters in one pass, then picks the kind of id. The text must already
// be in search form, as case is not changed here.
bool DirectTokenDictionary::MakeTokenId(const char* text, size_t length, bool target,
                                        uint32_t* id) const {
  uint32_t characters = 0;
  uint32_t first = 0;
  const bool accepted = ForEachCodePoint(TextSpan(text, length), [&](uint32_t code_point) {
    if (!target && !Accepts(code_point)) return false;
    if (characters++ == 0) first = code_point;
    return true;
  });
  // A code-point token stands for one character.
  if (!accepted || (target && characters > 1)) return false;
  const uint32_t attribute = target ? kCodePointTokenBit : kPushedSourceTokenBit;
  const int32_t category = static_cast<int32_t>(tables_.category);
  // One character is its own index, so a source "a" gives 0x61 combined with the source bit and
  // the category. "ab" has no single code point to stand for it and takes the next counter index.
  if (characters > 1) {
    *id = on_the_fly_ids_.Next(attribute, category);
  } else {
    *id = (characters == 1 ? first : 0) | attribute | CategoryBits(category);
  }
  return true;
}

}  // namespace i18n_input::engine::hmm
