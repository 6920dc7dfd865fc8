/*
 * Finds token ids by text through a trie, and token strings by id through a binary search over two
 * parallel tables. State arrives either through the constructor or through Load, and both then
 * look up the id of "%" with the dictionary's own iterator. That look-up needs loaded_ to be set
 * already, because NewIterator gives null before that. The iterator takes the id from the trie
 * value and calls back into GetTokenKey for the text, while ParseTokenKey goes the other way, from
 * key values to strings through GetTokenString.
 */
#include "token/dictionary/token_dictionary.h"

#include <cstring>
#include <utility>

#include "base/string_util.h"
#include "base/utf8.h"
#include "storage/framing.h"
#include "token/dictionary/token_dictionary_registration.h"
#include "token/dictionary/token_text.h"
#include "token/dictionary/trie_token_iterator.h"
#include "token/out_of_memory.h"
#include "token/token_key.h"
#include "trie/marisa/marisa_trie.h"
#include "trie/trie_container.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr uint64_t kAlignment = 8;

const TokenDictionaryClassRegistration<TokenDictionary> kRegistration(
    TokenDictionary::kClassName, TokenDictionary::kTypeName, "token/dictionary/token_dictionary.h");

}  // namespace

// Pushed text, lower-cased unless the dictionary is case sensitive, is searched as it is; each
// key's value holds the 4-byte id of its token.
class TokenDictionary::Iterator : public TrieTokenIterator {
 public:
  Iterator(const TokenDictionary* dictionary, TrieInterface::IteratorPtr trie_iterator)
      : TrieTokenIterator(dictionary, std::move(trie_iterator)), dictionary_(dictionary) {}

 private:
  // The builder lower-cases the keys of a case-insensitive dictionary, so pushed text must be
  // folded the same way or it would miss them. The folding works on a copy because the span only
  // views the caller's bytes.
  bool ExtendWith(TextSpan text) override {
    if (dictionary_->case_sensitive()) return trie_iterator()->Extend(text.data(), text.size());
    return UnlessOutOfMemory(false, [&] {
      lowered_.assign(text.data(), text.size());
      LowerString(&lowered_);
      return trie_iterator()->Extend(lowered_.data(), lowered_.size());
    });
  }

  bool FillTrieToken(TokenValue* value) override {
    // A value shorter than an id, in a damaged image, names no token; nor does the id 0.
    uint32_t id = 0;
    if (!trie_iterator()->GetValue(&value_) || value_.size() < sizeof(id)) return false;
    // The id is copied byte by byte in the machine's own order, just as the builder stored it, so
    // the value need not be aligned.
    std::memcpy(&id, value_.data(), sizeof(id));
    if (id == 0) return false;
    value->id = id;
    value->language = static_cast<int16_t>(dictionary_->GetLanguage());
    // GetTokenKey derives the text from value->id, so the id has to be set first.
    return dictionary_->GetTokenKey(value);
  }

  bool FillTargetText(TokenValue* value) override { return dictionary_->GetTokenKey(value); }

  const TokenDictionary* const dictionary_;
  // Scratch, kept between pushes.
  std::string lowered_;
  MemoryChunk value_;
};

TokenDictionary::TokenDictionary(int32_t category, bool case_sensitive, int32_t language,
                                 std::unique_ptr<TrieInterface> trie, FlatVector token_indices,
                                 FlatVector key_ids)
    : category_(category),
      case_sensitive_(case_sensitive),
      language_(language),
      trie_(std::move(trie)),
      token_indices_(std::move(token_indices)),
      key_ids_(std::move(key_ids)) {
  // A mismatch in the counts leaves the object unloaded instead of reporting an error; the caller
  // has to ask loaded().
  loaded_ = trie_ != nullptr && token_indices_.size() == key_ids_.size() &&
            token_indices_.size() == trie_->GetNumKeys();
  if (loaded_) percent_token_id_ = FindPercentTokenId();
}

uint64_t TokenDictionary::Load(const MemoryChunk& image) {
  // All parts are read into locals and checked before any member changes, so a rejected image
  // leaves the earlier contents usable.
  return UnlessOutOfMemory<uint64_t>(0, [&]() -> uint64_t {
    auto trie = std::make_unique<MarisaTrie>();
    const uint64_t trie_size = trie->Load(image);
    if (trie_size == 0) return 0;
    // The tables start at the next multiple of 8: after a trie of 13 bytes, reading goes on at 16.
    // The padding itself may run past a truncated image, hence the check that follows.
    uint64_t pos = RoundUpToAlignment(trie_size, kAlignment);
    if (pos > image.size()) return 0;
    FlatVector token_indices;
    FlatVector key_ids;
    uint32_t category = 0;
    uint32_t language = 0;
    uint32_t case_sensitive = 0;
    // Each read moves pos on to the next part, so the order of these operands is the layout of the
    // image and must match Save.
    if (token_indices.ReadAligned(image, kAlignment, &pos) == 0 ||
        key_ids.ReadAligned(image, kAlignment, &pos) == 0 ||
        !ReadBytes(image.data(), image.size(), &pos, sizeof(category), &category) ||
        !ReadBytes(image.data(), image.size(), &pos, sizeof(language), &language) ||
        !ReadBytes(image.data(), image.size(), &pos, sizeof(case_sensitive), &case_sensitive)) {
      return 0;
    }
    // GetTokenString uses a position found in one table to read the other, so unequal lengths
    // could send it out of range.
    if (token_indices.size() != key_ids.size() || token_indices.size() != trie->GetNumKeys()) {
      return 0;
    }
    category_ = static_cast<int32_t>(category);
    language_ = static_cast<int32_t>(language);
    case_sensitive_ = case_sensitive != 0;
    trie_ = std::move(trie);
    token_indices_ = std::move(token_indices);
    key_ids_ = std::move(key_ids);
    loaded_ = true;
    percent_token_id_ = FindPercentTokenId();
    return pos;
  });
}

bool TokenDictionary::Save(StoragePersisterInterface* writer) const {
  if (!loaded_ || writer == nullptr) return false;
  // The casts keep the bits of negative values, and Load casts them back.
  const uint32_t fields[] = {static_cast<uint32_t>(category_), static_cast<uint32_t>(language_),
                             case_sensitive_ ? 1u : 0u};
  return SaveTriePadded(*trie_, writer) && token_indices_.Write(kAlignment, writer) &&
         key_ids_.Write(kAlignment, writer) && writer->Write(fields, sizeof(fields));
}

uint64_t TokenDictionary::GetSerializedSize() const {
  if (!loaded_) return 0;
  // The last term is the 12 bytes of the three trailing fields; it must change together with the
  // array in Save.
  return PaddedTrieSize(*trie_) + token_indices_.GetSerializedSize() +
         key_ids_.GetSerializedSize() + 3 * sizeof(uint32_t);
}

TokenDictionaryIteratorPtr TokenDictionary::NewIterator() const {
  return UnlessOutOfMemory<TokenDictionaryIteratorPtr>(
      nullptr, [&]() -> TokenDictionaryIteratorPtr {
        if (!loaded_) return nullptr;
        TrieInterface::IteratorPtr trie_iterator = trie_->NewIterator(TrieInterface::kExactMatch);
        if (trie_iterator == nullptr) return nullptr;
        return TokenDictionaryIteratorPtr(new Iterator(this, std::move(trie_iterator)));
      });
}

bool TokenDictionary::GetTokenKey(TokenValue* value) const {
  return UnlessOutOfMemory<bool>(false, [&]() -> bool {
    if (value == nullptr) return false;
    value->text.clear();
    // A percent_token_id_ of 0 means there is no "%" token. Without the second test, a value with
    // id 0 would then match it and get an empty key.
    if (value->id != percent_token_id_ || percent_token_id_ == 0) {
      AppendTokenKey(value->id, &value->text);
    }
    return true;
  });
}

bool TokenDictionary::GetTokenString(const TokenValue& value, std::string* out) const {
  return UnlessOutOfMemory<bool>(false, [&]() -> bool {
    if (!loaded_ || out == nullptr) return false;
    // Code-point tokens have no row in the tables: their index is the code point itself, so the
    // string is computed from it.
    if (IsCodePointToken(value.id)) {
      *out = CodePointBytes(TokenIndexOf(value.id));
      return true;
    }
    // Lower bound of the index in the ascending table.
    const uint32_t index = TokenIndexOf(value.id);
    uint32_t low = 0;
    uint32_t high = token_indices_.size();
    while (low < high) {
      // With indices 3, 7, 9 and a search for 7, middle is 1 and high drops to 1; then middle is 0
      // and low rises to 1, where the loop ends on the match.
      const uint32_t middle = low + (high - low) / 2;
      if (token_indices_.Get(middle) < index) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    // low reaches the size when every index is smaller, so that test must come before the read.
    // Otherwise low may rest on the next larger index, which means the token is absent.
    if (low == token_indices_.size() || token_indices_.Get(low) != index) return false;
    // The trie refuses a key id of a damaged table that is not one of its keys.
    return trie_->GetKey(key_ids_.Get(low), out);
  });
}

bool TokenDictionary::ParseTokenKey(int32_t /*category*/, const std::string& key, int32_t* pos,
                                    std::vector<std::string>* tokens,
                                    std::vector<uint32_t>* languages) const {
  return UnlessOutOfMemory(false, [&] {
    return ParseTokenKeyValues(
        key, pos, static_cast<uint32_t>(language_), tokens, languages,
        [this](uint32_t key_value, std::string* token) {
          // A key value past the index bits names no token of any table.
          if ((key_value >> 1) > kTokenIndexMask) return false;
          // GetTokenString reads only the id, so the other fields are fillers. Key value 10 stands
          // for table index 5, and 11 for code point 5.
          const TokenValue value{"", TokenIdOfKeyValue(key_value, category_), 0, false};
          return GetTokenString(value, token);
        });
  });
}

// Searches under the dictionary's own category and language. Returning 0 for "none" is unambiguous
// because FillTrieToken refuses that id.
uint32_t TokenDictionary::FindPercentTokenId() const {
  return UnlessOutOfMemory<uint32_t>(0, [&]() -> uint32_t {
    TokenDictionaryIteratorPtr iterator = NewIterator();
    if (iterator == nullptr) return 0;
    TokenValue value;
    if (iterator->Push(category_, language_, "%") && !iterator->Done() &&
        iterator->GetTokenValue(&value)) {
      return value.id;
    }
    return 0;
  });
}

}  // namespace i18n_input::engine::hmm
