#include "token/dictionary/korean_token_dictionary.h"

#include <new>
#include <utility>

#include "base/logging.h"
#include "base/string_util.h"
#include "base/utf8.h"
#include "storage/framing.h"
#include "token/dictionary/hangul_keystrokes.h"
#include "token/dictionary/stored_edge_bfs_iterator.h"
#include "token/dictionary/token_dictionary_registration.h"
#include "token/dictionary/token_text.h"
#include "token/dictionary/trie_token_iterator.h"
#include "trie/trie_container.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr uint64_t kAlignment = 8;
// The text of the token that gets an empty key.
constexpr char kEmptyKeyTokenText[] = "%";

const TokenDictionaryClassRegistration<KoreanTokenDictionary> kRegistration(
    KoreanTokenDictionary::kTypeName, KoreanTokenDictionary::kTypeName,
    "token/dictionary/korean_token_dictionary.h");

std::string Reversed(const std::string& text) {
  return ReverseUTF8(text.data(), static_cast<int32_t>(text.size()));
}

}  // namespace

class KoreanTokenDictionary::Iterator : public TrieTokenIterator {
 public:
  Iterator(const KoreanTokenDictionary* dictionary, TrieInterface::IteratorPtr trie_iterator)
      : TrieTokenIterator(dictionary, std::move(trie_iterator)), dictionary_(dictionary) {}

 private:
  // Hangul syllables are searched as their keystrokes; any other text as it is.
  bool ExtendWith(TextSpan text) override {
    keystrokes_.clear();
    if (!AppendHangulKeystrokes(text, &keystrokes_)) {
      return trie_iterator()->Extend(text.data(), text.size());
    }
    if (dictionary_->reversed()) keystrokes_ = Reversed(keystrokes_);
    return trie_iterator()->Extend(keystrokes_.data(), keystrokes_.size());
  }

  bool FillTrieToken(TokenValue* value) override {
    return trie_iterator()->GetValue(&trie_value_) && trie_iterator()->GetKey(&trie_key_) &&
           dictionary_->FillToken(trie_value_, trie_key_, value);
  }

  bool FillTargetText(TokenValue* value) override {
    value->text = CodePointBytes(TokenIndexOf(value->id));
    return true;
  }

  const KoreanTokenDictionary* dictionary_;
  // Scratch space, kept between pushes.
  std::string keystrokes_;
  std::string trie_key_;
  MemoryChunk trie_value_;
};

class KoreanTokenDictionary::BFSIterator : public TokenDictionaryBFSIterator {
 public:
  BFSIterator(const KoreanTokenDictionary* dictionary, TrieInterface::BFSIteratorPtr trie_iterator)
      : dictionary_(dictionary), trie_iterator_(std::move(trie_iterator)) {}

  void Expand(const BFSExpandEdge& edge) override {
    if (edge.input_type == BFSExpandEdge::kTargetToken) {
      LOG(ERROR) << "TargetToken is not supported in BFS iterator by now.";
      return;
    }
    if (!CategoryAccepts(dictionary_->GetCategory(), static_cast<int32_t>(edge.category)) ||
        !LanguageAccepts(dictionary_->GetLanguage(), static_cast<int32_t>(edge.language))) {
      return;
    }
    trie_iterator_->Expand(edge);
  }

  void MoveToLevel(uint32_t level) override {
    current_level_ = static_cast<int32_t>(level);
    trie_iterator_->MoveToLevel(current_level_);
  }

  int32_t Rollback(int32_t level) override {
    trie_iterator_->Rollback(level);
    if (level <= current_level_) current_level_ = -1;
    return current_level_;
  }

  bool GetCurrentNode(uint64_t* handle) override {
    uint32_t node;
    if (handle == nullptr || !trie_iterator_->GetCurrentNode(&node)) return false;
    *handle = node;
    return true;
  }

  bool GetEdgePath(uint64_t handle, std::vector<std::pair<uint32_t, uint32_t>>* path) override {
    return handle <= UINT32_MAX && trie_iterator_->GetEdgePath(static_cast<uint32_t>(handle), path);
  }

  bool GetNodeInfo(uint64_t handle, std::pair<uint32_t, uint32_t>* info) override {
    return handle <= UINT32_MAX && trie_iterator_->GetNodeInfo(static_cast<uint32_t>(handle), info);
  }

  bool GetNodeScore(uint64_t handle, float* score) override {
    return handle <= UINT32_MAX &&
           trie_iterator_->GetNodeScore(static_cast<uint32_t>(handle), score);
  }

  bool GetTokenValue(TokenValue* value) override {
    return value != nullptr && !Done() && trie_iterator_->GetValue(&trie_value_) &&
           trie_iterator_->GetKey(&trie_key_) &&
           dictionary_->FillToken(trie_value_, trie_key_, value);
  }

  // The score of the path that reaches the current node.
  float GetScore() override {
    uint32_t node;
    float score;
    if (!trie_iterator_->GetCurrentNode(&node) || !trie_iterator_->GetNodeScore(node, &score)) {
      return 0.0f;
    }
    return score;
  }

  void Next() override { trie_iterator_->Next(); }
  bool Done() override { return trie_iterator_->Done(); }
  void SetPruner(BFSPrunerInterface* pruner) override { trie_iterator_->SetPruner(pruner); }

 private:
  const KoreanTokenDictionary* dictionary_;
  TrieInterface::BFSIteratorPtr trie_iterator_;
  int32_t current_level_ = -1;
  std::string trie_key_;
  MemoryChunk trie_value_;
};

uint64_t KoreanTokenDictionary::Load(const MemoryChunk& image) {
  try {
    auto trie = std::make_unique<MarisaTrie>();
    const uint64_t trie_size = trie->Load(image);
    uint64_t pos = RoundUpToAlignment(trie_size, kAlignment);
    if (trie_size == 0 || pos > image.size()) return 0;
    TokenKeyIdTable tokens;
    uint32_t category, language, flag;
    if (!tokens.Read(image, &pos) ||
        !ReadBytes(image.data(), image.size(), &pos, sizeof(category), &category) ||
        !ReadBytes(image.data(), image.size(), &pos, sizeof(language), &language) ||
        !ReadBytes(image.data(), image.size(), &pos, sizeof(flag), &flag) ||
        tokens.size() != trie->GetNumKeys()) {
      return 0;
    }
    trie_ = std::move(trie);
    tokens_ = std::move(tokens);
    category_ = category;
    language_ = language;
    flag_ = flag;
    loaded_ = true;
    empty_key_token_id_ = FindEmptyKeyToken();
    return pos;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

bool KoreanTokenDictionary::Save(StoragePersisterInterface* writer) const {
  if (!loaded_ || writer == nullptr) return false;
  return SaveTriePadded(*trie_, writer) && tokens_.Write(writer) &&
         writer->Write(&category_, sizeof(category_)) &&
         writer->Write(&language_, sizeof(language_)) && writer->Write(&flag_, sizeof(flag_));
}

uint64_t KoreanTokenDictionary::GetSerializedSize() const {
  if (!loaded_) return 0;
  return PaddedTrieSize(*trie_) + tokens_.GetSerializedSize() + 3 * sizeof(uint32_t);
}

int32_t KoreanTokenDictionary::GetCategory() const {
  return loaded_ ? static_cast<int32_t>(category_) : kNoCategory;
}

int32_t KoreanTokenDictionary::GetLanguage() const {
  return loaded_ ? static_cast<int32_t>(language_) : kAnyLanguage;
}

TokenDictionaryIteratorPtr KoreanTokenDictionary::NewIterator() const {
  if (!loaded_) return nullptr;
  TrieInterface::IteratorPtr trie_iterator = trie_->NewIterator(TrieInterface::kExactMatch);
  if (trie_iterator == nullptr) return nullptr;
  return TokenDictionaryIteratorPtr(new Iterator(this, std::move(trie_iterator)));
}

TokenDictionaryBFSIteratorPtr KoreanTokenDictionary::NewBFSIterator() const {
  if (!loaded_) return nullptr;
  TrieInterface::BFSIteratorPtr trie_iterator = trie_->NewBFSIterator(ExactMatchBFSOptions());
  if (trie_iterator == nullptr) return nullptr;
  return TokenDictionaryBFSIteratorPtr(new BFSIterator(this, std::move(trie_iterator)));
}

bool KoreanTokenDictionary::GetTokenKey(TokenValue* value) const {
  if (!loaded_ || value == nullptr) return false;
  if (empty_key_token_id_ != 0 && value->id == empty_key_token_id_) {
    value->text.clear();
    return true;
  }
  std::string stored;
  if (!StoredString(value->id, &stored)) return false;
  value->text = " " + (reversed() ? Reversed(stored) : stored);
  return true;
}

bool KoreanTokenDictionary::GetTokenString(const TokenValue& value, std::string* out) const {
  if (!loaded_ || out == nullptr) return false;
  if (IsCodePointToken(value.id)) {
    *out = CodePointBytes(TokenIndexOf(value.id));
    return true;
  }
  std::string stored;
  if (!StoredString(value.id, &stored)) return false;
  *out = reversed() ? stored : Reversed(stored);
  return true;
}

bool KoreanTokenDictionary::ParseTokenKey(int32_t /*category*/, const std::string& key,
                                          int32_t* pos, std::vector<std::string>* tokens,
                                          std::vector<uint32_t>* languages) const {
  if (!loaded_ || pos == nullptr || tokens == nullptr || languages == nullptr) return false;
  const SplitPieces pieces = Split(key, " ");
  for (size_t i = pieces.size(); i-- > 0;) {
    tokens->push_back(pieces[i].as_string());
    languages->push_back(language_);
  }
  *pos = static_cast<int32_t>(key.size());
  return true;
}

bool KoreanTokenDictionary::StoredString(uint32_t id, std::string* out) const {
  uint32_t key_id;
  return tokens_.FindKeyId(TokenIndexOf(id), &key_id) && trie_->GetKey(key_id, out);
}

bool KoreanTokenDictionary::FillToken(const MemoryChunk& trie_value, const std::string& trie_key,
                                      TokenValue* value) const {
  uint32_t id;
  if (!ReadLeadingWord(trie_value, &id) || id == 0) return false;
  value->id = id;
  value->language = static_cast<int16_t>(language_);
  value->text = " " + (reversed() ? Reversed(trie_key) : trie_key);
  value->flag = false;
  return true;
}

uint32_t KoreanTokenDictionary::FindEmptyKeyToken() const {
  TokenDictionaryIteratorPtr iterator = NewIterator();
  TokenValue value;
  if (iterator == nullptr ||
      !iterator->Push(GetCategory(), GetLanguage(), TextSpan(kEmptyKeyTokenText)) ||
      iterator->Done() || !iterator->GetTokenValue(&value)) {
    return 0;
  }
  return value.id;
}

}  // namespace i18n_input::engine::hmm
