/*
 * Turns text into tokens through a table of characters, and turns token ids and keys back into
 * text. `Adopt` builds the two lookup maps, and the iterator factories and key and string lookups
 * refuse to work until it has set `loaded_`. Both iterators map source text with `MapText`, the
 * depth-first one at the push and the breadth-first one when a token is read. A key holds one
 * number per character, which `StringOfKeyValue` turns back into a string. Iterators keep a plain
 * pointer to their dictionary, so it has to outlive them.
 */
#include "token/dictionary/simple_mapping_token_dictionary.h"

#include <new>
#include <utility>

#include "base/logging.h"
#include "storage/framing.h"
#include "token/dictionary/single_push_iterator.h"
#include "token/dictionary/stored_edge_bfs_iterator.h"
#include "token/dictionary/token_dictionary_registration.h"
#include "token/dictionary/token_text.h"
#include "token/token_key.h"

namespace i18n_input::engine::hmm {
namespace {

// Nothing here reads this object: it exists for what its constructor does while the program
// initializes its statics.
const TokenDictionaryClassRegistration<SimpleMappingTokenDictionary> kRegistration(
    SimpleMappingTokenDictionary::kTypeName, SimpleMappingTokenDictionary::kTypeName,
    "token/dictionary/simple_mapping_token_dictionary.h");

}  // namespace

// Pushes are not filtered by category or language: the dictionary maps whatever it is given.
class SimpleMappingTokenDictionary::Iterator : public SinglePushIterator {
 public:
  explicit Iterator(const SimpleMappingTokenDictionary* dictionary)
      : SinglePushIterator(dictionary->GetLanguage()), dictionary_(dictionary) {}

  bool Push(int32_t /*category*/, int32_t /*language*/, TextSpan text) override {
    // `Next` marks the token done but still held, so another push is refused until `Pop` or
    // `Reset`.
    if (has_token() || text.empty()) return false;
    dictionary_->tables_.AssignSearchText(text, &searched_);
    uint32_t id;
    // A failed mapping can leave part of a key in the text, which stays out of reach because
    // `Hold` has not run.
    if (!dictionary_->MapText(searched_, &id, StartText())) return false;
    // The language given here is not used: for a source token `GetTokenValue` reports the
    // dictionary's own.
    Hold(id, /*is_target=*/false, kAnyLanguage);
    return true;
  }

  // Bypasses the maps: a single character becomes a code point token even when it has no entry,
  // and it is taken as pushed, not in its search form.
  bool PushTargetToken(int32_t /*category*/, int32_t language, TextSpan text) override {
    if (has_token() || text.empty()) return false;
    uint32_t code_point = 0;
    int characters = 0;
    const bool whole = ForEachCodePoint(text, [&](uint32_t c) {
      code_point = c;
      // Stops at the second character: for "ab" the count reaches 2, the walk returns false and
      // the push is refused.
      return ++characters <= 1;
    });
    // A character cut off after the first one fails the walk too.
    if (!whole || characters != 1) return false;
    const uint32_t id = MakeCodePointTokenId(code_point, dictionary_->GetCategory());
    AppendTokenKey(id, StartText());
    Hold(id, /*is_target=*/true, language);
    return true;
  }

 private:
  const SimpleMappingTokenDictionary* dictionary_;
  std::string searched_;
};

// Every stored edge is a node, and its handle is the edge's.
class SimpleMappingTokenDictionary::BFSIterator : public StoredEdgeBFSIterator {
 public:
  explicit BFSIterator(const SimpleMappingTokenDictionary* dictionary) : dictionary_(dictionary) {}

  void MoveToLevel(uint32_t level) override {
    // The range is checked while the level is still unsigned, so a huge value becomes -1 and not
    // whatever the cast would make of it.
    current_level_ = level < kMaxLevels ? static_cast<int32_t>(level) : -1;
    position_ = 0;
  }

  void Next() override {
    if (!Done()) ++position_;
  }

  bool GetCurrentNode(uint64_t* handle) override {
    if (handle == nullptr || Done()) return false;
    *handle =
        NodeHandle::OfEdge(static_cast<uint32_t>(current_level_), static_cast<uint32_t>(position_));
    return true;
  }

  // A node is one edge, so its path has a single step. An edge from vertex 2 to 3 with index 1
  // gives the path {(3, 1)} here and (2, 3) from `GetNodeInfo`.
  bool GetEdgePath(uint64_t handle, std::vector<std::pair<uint32_t, uint32_t>>* path) override {
    const Edge* edge = EdgeOf(handle);
    if (edge == nullptr || path == nullptr) return false;
    path->clear();
    path->emplace_back(edge->end, edge->edge_index);
    return true;
  }

  bool GetNodeInfo(uint64_t handle, std::pair<uint32_t, uint32_t>* info) override {
    const Edge* edge = EdgeOf(handle);
    if (edge == nullptr || info == nullptr) return false;
    *info = {edge->start, edge->end};
    return true;
  }

  bool GetNodeScore(uint64_t handle, float* score) override {
    const Edge* edge = EdgeOf(handle);
    if (edge == nullptr || score == nullptr) return false;
    *score = edge->score;
    return true;
  }

  bool GetTokenValue(TokenValue* value) override {
    if (value == nullptr || Done()) return false;
    // The `Done` check above has to come first, as the result of `Find` is dereferenced without a
    // test.
    const Edge& edge = *Find(current_level_, position_);
    dictionary_->tables_.AssignSearchText(edge.text, &searched_);
    uint32_t id;
    // The token is made anew at each read, and its key is written straight into `value->text`; the
    // other fields are set only once the mapping has succeeded.
    if (!dictionary_->MapText(searched_, &id, &value->text)) return false;
    value->id = id;
    value->language = static_cast<int16_t>(edge.input_type == BFSExpandEdge::kTargetToken
                                               ? static_cast<int32_t>(edge.language)
                                               : dictionary_->GetLanguage());
    value->flag = false;
    return true;
  }

  float GetScore() override { return Done() ? 0.0f : Find(current_level_, position_)->score; }

 private:
  // Takes source edges whose every character, as the dictionary searches it, has an entry.
  bool Accepts(const BFSExpandEdge& edge) override {
    if (edge.input_type == BFSExpandEdge::kTargetToken) {
      LOG(ERROR) << "TargetToken is not supported in BFS iterator by now.";
      return false;
    }
    if (!CategoryAccepts(dictionary_->GetCategory(), static_cast<int32_t>(edge.category)) ||
        !LanguageAccepts(dictionary_->GetLanguage(), static_cast<int32_t>(edge.language))) {
      return false;
    }
    // Only checks that the characters have entries. Ids and keys wait for `GetTokenValue`, so an
    // edge that is never read uses up no on-the-fly id.
    dictionary_->tables_.AssignSearchText(edge.text, &searched_);
    return ForEachCodePoint(searched_, [&](uint32_t code_point) {
      return dictionary_->character_map_.contains(code_point);
    });
  }

  // Null when the handle does not name an edge, which the getters above turn into false.
  const Edge* EdgeOf(uint64_t handle) const {
    uint32_t level;
    uint32_t position;
    return NodeHandle::EdgeOf(handle, &level, &position) ? Find(level, position) : nullptr;
  }

  const SimpleMappingTokenDictionary* dictionary_;
  std::string searched_;
};

SimpleMappingTokenDictionary::SimpleMappingTokenDictionary(CharacterTables tables) {
  // A virtual call inside a constructor runs this class's own `Adopt`. Its result is dropped here,
  // so the caller has to ask `loaded()`.
  Adopt(std::move(tables));
}

bool SimpleMappingTokenDictionary::Adopt(CharacterTables tables) {
  const FlatVector& characters = tables.first;
  const FlatVector& ids = tables.second;
  if (characters.size() == 0 || characters.size() != ids.size()) return false;
  // The maps are built in locals and moved in at the end, so running out of memory halfway leaves
  // the members as they were.
  try {
    std::unordered_map<uint32_t, uint32_t> character_map;
    std::unordered_map<uint32_t, std::string> string_map;
    for (uint32_t i = 0; i < characters.size(); ++i) {
      const uint32_t character = characters.Get(i);
      const uint32_t id = ids.Get(i);
      // A repeated character keeps its last id, yet the earlier id keeps its string: 97 mapped to
      // index 5 and then to index 7 is searched as 7, while both indexes still give "a".
      character_map[character] = id;
      string_map[TokenIndexOf(id)] = CodePointBytes(character);
    }
    character_map_ = std::move(character_map);
    string_map_ = std::move(string_map);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Has to follow the loop, because `characters` and `ids` refer into `tables`.
  tables_ = std::move(tables);
  loaded_ = true;
  return true;
}

TokenDictionaryIteratorPtr SimpleMappingTokenDictionary::NewIterator() const {
  if (!loaded_) return nullptr;
  return TokenDictionaryIteratorPtr(new Iterator(this));
}

TokenDictionaryBFSIteratorPtr SimpleMappingTokenDictionary::NewBFSIterator() const {
  if (!loaded_) return nullptr;
  return TokenDictionaryBFSIteratorPtr(new BFSIterator(this));
}

bool SimpleMappingTokenDictionary::GetTokenKey(TokenValue* value) const {
  if (!loaded_ || value == nullptr) return false;
  // Checked before the text is cleared, so an id whose index has no entry leaves the caller's
  // value untouched.
  if (!IsCodePointToken(value->id) && !string_map_.contains(TokenIndexOf(value->id))) {
    return false;
  }
  value->text.clear();
  AppendTokenKey(value->id, &value->text);
  return true;
}

bool SimpleMappingTokenDictionary::GetTokenString(const TokenValue& value, std::string* out) const {
  if (!loaded_ || out == nullptr) return false;
  // Below the on-the-fly base the id alone is enough to find the string. From there on, the string
  // can only be rebuilt from the key in `value.text`.
  if (IsCodePointToken(value.id) || TokenIndexOf(value.id) < kOnTheFlyTokenIndexBase) {
    return StringOfId(value.id, out);
  }
  // A token made on the fly: its key lists the keys of its characters' tokens.
  out->clear();
  std::vector<uint32_t> key_values;
  if (!DecodeVarint32List(value.text, &key_values)) return false;
  for (uint32_t key_value : key_values) {
    if (!StringOfKeyValue(key_value, out)) {
      out->clear();
      return false;
    }
  }
  return true;
}

bool SimpleMappingTokenDictionary::ParseTokenKey(int32_t /*category*/, const std::string& key,
                                                 int32_t* pos, std::vector<std::string>* tokens,
                                                 std::vector<uint32_t>* languages) const {
  if (!loaded_ || pos == nullptr || tokens == nullptr || languages == nullptr) return false;
  std::string token;
  // Appends to the lists without clearing them. If the second of three keys is unknown, the first
  // token stays in the lists, `pos` is put back to the start of the second, and the result is
  // false.
  for (;;) {
    const int32_t start = *pos;
    uint32_t key_value;
    if (!ReadTokenKeyValue(key, pos, &key_value)) break;
    // Needed because `StringOfKeyValue` appends.
    token.clear();
    if (!StringOfKeyValue(key_value, &token)) {
      *pos = start;
      break;
    }
    tokens->push_back(token);
    languages->push_back(static_cast<uint32_t>(GetLanguage()));
  }
  return static_cast<size_t>(*pos) == key.size();
}

bool SimpleMappingTokenDictionary::MapText(TextSpan text, uint32_t* id, std::string* key) const {
  key->clear();
  uint32_t characters = 0;
  uint32_t mapped = 0;
  const bool all_mapped = ForEachCodePoint(text, [&](uint32_t code_point) {
    const auto found = character_map_.find(code_point);
    if (found == character_map_.end()) return false;
    mapped = found->second;
    AppendTokenKey(mapped, key);
    ++characters;
    return true;
  });
  // `id` is written only on success. The key depends on the characters' ids alone, so equal texts
  // give equal keys even when each call draws its own on-the-fly id.
  if (!all_mapped) return false;
  *id = characters == 1 ? mapped : on_the_fly_ids_.Next(kPushedSourceTokenBit, GetCategory());
  return true;
}

// Replaces `out`, whereas `StringOfKeyValue` appends so that its callers can join characters.
bool SimpleMappingTokenDictionary::StringOfId(uint32_t id, std::string* out) const {
  if (IsCodePointToken(id)) {
    *out = CodePointBytes(TokenIndexOf(id));
    return true;
  }
  const auto found = string_map_.find(TokenIndexOf(id));
  if (found == string_map_.end()) return false;
  *out = found->second;
  return true;
}

bool SimpleMappingTokenDictionary::StringOfKeyValue(uint32_t key_value, std::string* out) const {
  // The low bit tells the two kinds of key apart. 195 is 97 << 1 | 1, the character "a"; 10 has
  // the bit clear and stands for token index 5, looked up in `string_map_`.
  if ((key_value & 1) != 0) {
    out->append(CodePointBytes(key_value >> 1));
    return true;
  }
  const auto found = string_map_.find(key_value >> 1);
  if (found == string_map_.end()) return false;
  out->append(found->second);
  return true;
}

}  // namespace i18n_input::engine::hmm
