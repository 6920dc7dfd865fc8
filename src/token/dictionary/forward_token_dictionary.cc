/*
 * Loads, saves and measures the dictionary image, and converts between token ids, texts and keys.
 * `Load` fills the tables and sets `loaded_`, without which the conversions refuse to work. An id
 * leads to its text through its index, the key id table and the trie, except for a code-point
 * token, whose text comes from the index alone. The encode type in the metadata decides the form
 * of keys in both directions. A search supplies token indices, which `FillEntryToken` turns into
 * an id, an exact-match flag and a key.
 */
#include "token/dictionary/forward_token_dictionary.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "base/logging.h"
#include "base/utf8.h"
#include "storage/framing.h"
#include "token/dictionary/token_dictionary_registration.h"
#include "token/dictionary/token_text.h"
#include "token/token_key.h"
#include "trie/trie_container.h"

namespace i18n_input::engine::hmm {
namespace {

using proto::ForwardTokenDictionaryMetaData;

// `Load`, `Save` and `GetSerializedSize` all pad with this one value, so changing it changes the
// image format.
constexpr uint64_t kAlignment = 8;

const TokenDictionaryClassRegistration<ForwardTokenDictionary> kRegistration(
    ForwardTokenDictionary::kTypeName, ForwardTokenDictionary::kTypeName,
    "token/dictionary/forward_token_dictionary.h");

void LogUnknownEncodeType(int type) { LOG(ERROR) << "Unknown Encode type : " << type; }

}  // namespace

ForwardTokenDictionary::~ForwardTokenDictionary() = default;

// Returns the number of image bytes used, or 0 on failure. Every item is read into a local first,
// in image order, so a truncated or malformed image is turned down before any member changes.
uint64_t ForwardTokenDictionary::Load(const MemoryChunk& image) {
  try {
    auto trie = std::make_unique<MarisaTrie>();
    const uint64_t trie_size = trie->Load(image);
    // A trie image of 21 bytes puts the next item at offset 24. The rounded offset can pass the
    // end of the image even when the trie itself fits, hence the check.
    uint64_t pos = RoundUpToAlignment(trie_size, kAlignment);
    if (trie_size == 0 || pos > image.size()) return 0;

    std::string serialized;
    ForwardTokenDictionaryMetaData metadata;
    if (!ReadStringAligned(image.data(), image.size(), &pos, kAlignment, &serialized) ||
        !metadata.ParseFromString(serialized)) {
      return 0;
    }
    FlatVector token_ids, token_scores, token_lengths;
    TokenKeyIdTable token_key_ids;
    if (token_ids.ReadAligned(image, kAlignment, &pos) == 0 ||
        token_scores.ReadAligned(image, kAlignment, &pos) == 0 ||
        token_lengths.ReadAligned(image, kAlignment, &pos) == 0 ||
        !token_key_ids.Read(image, &pos)) {
      return 0;
    }
    std::unique_ptr<TokenEncodingInterface> encoding;
    // Only this encode type has an encoding in the image. A null one fails the load, which is why
    // `GetTokenKey` and `ParseTokenKey` use `encoding_` for this type without testing it.
    if (metadata.encode_type() == ForwardTokenDictionaryMetaData::STORED_ENCODING_KEYS) {
      std::string type_name;
      if (!ReadTypeName(image.data(), image.size(), &pos, kAlignment, &type_name)) return 0;
      size_t position = pos;
      encoding = LoadTokenEncoding(image, type_name, kAlignment, &position);
      if (encoding == nullptr) return 0;
      pos = position;
    }
    MemoryChunk prefix_costs;
    if (!ReadSizedChunkAligned(image, &pos, kAlignment, &prefix_costs) || pos > image.size()) {
      return 0;
    }

    metadata_ = std::move(metadata);
    trie_ = std::move(trie);
    token_ids_ = std::move(token_ids);
    token_scores_ = std::move(token_scores);
    token_lengths_ = std::move(token_lengths);
    token_key_ids_ = std::move(token_key_ids);
    encoding_ = std::move(encoding);
    prefix_costs_ = std::move(prefix_costs);
    loaded_ = true;
    // This has to come last: it runs a real breadth-first search, which needs `loaded_` set and
    // the trie, tables and encoding in place.
    empty_key_token_id_ = FindEmptyKeyToken();
    return pos;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// Writes the items in the order in which `Load` reads them. It stops at the first failed write, so
// a false result can leave part of the image with the writer.
bool ForwardTokenDictionary::Save(StoragePersisterInterface* writer) const {
  if (!loaded_ || writer == nullptr) return false;
  const std::string serialized = metadata_.SerializeAsString();
  if (!SaveTriePadded(*trie_, writer) ||
      !WriteStringPadded(serialized.data(), serialized.size(), kAlignment, writer) ||
      !token_ids_.Write(kAlignment, writer) || !token_scores_.Write(kAlignment, writer) ||
      !token_lengths_.Write(kAlignment, writer) || !token_key_ids_.Write(writer)) {
    return false;
  }
  if (encoding_ != nullptr && !SaveTokenEncoding(*encoding_, writer)) return false;
  return WriteSizedChunkPadded(prefix_costs_, kAlignment, writer);
}

uint64_t ForwardTokenDictionary::GetSerializedSize() const {
  if (!loaded_) return 0;
  // Each term matches one write in `Save` and must change with it. A string field takes 4 bytes
  // beyond its text: metadata of 13 bytes counts as 17, rounded up to 24.
  uint64_t size = PaddedTrieSize(*trie_) +
                  RoundUpToAlignment(4 + metadata_.ByteSizeLong(), kAlignment) +
                  token_ids_.GetSerializedSize() + token_scores_.GetSerializedSize() +
                  token_lengths_.GetSerializedSize() + token_key_ids_.GetSerializedSize();
  if (encoding_ != nullptr) {
    size += RoundUpToAlignment(4 + encoding_->GetTypeName().size(), kAlignment) +
            RoundUpToAlignment(encoding_->GetSerializedSize(), kAlignment);
  }
  // The 8 bytes beyond the prefix costs themselves are counted even when that table is empty, as
  // `Save` writes the chunk in any case.
  return size + 8 + RoundUpToAlignment(prefix_costs_.size(), kAlignment);
}

int32_t ForwardTokenDictionary::GetCategory() const {
  return loaded_ ? metadata_.category() : kNoCategory;
}

int32_t ForwardTokenDictionary::GetLanguage() const {
  return loaded_ ? metadata_.language() : kAnyLanguage;
}

// Reads `value->id` and replaces `value->text` with the key; the other fields stay as they are.
bool ForwardTokenDictionary::GetTokenKey(TokenValue* value) const {
  if (!loaded_ || value == nullptr) return false;
  value->text.clear();
  // An `empty_key_token_id_` of 0 means there is no such token, so it must not match an id of 0.
  // The special token succeeds with an empty key under every encode type.
  if (empty_key_token_id_ != 0 && value->id == empty_key_token_id_) return true;
  switch (metadata_.encode_type()) {
    case ForwardTokenDictionaryMetaData::CODE_POINT_KEYS:
      value->text = CodePointBytes(TokenIndexOf(value->id));
      return true;
    case ForwardTokenDictionaryMetaData::VARINT_KEYS:
      AppendTokenKey(value->id, &value->text);
      return true;
    case ForwardTokenDictionaryMetaData::STORED_ENCODING_KEYS: {
      // The stored encoding works on text, not on ids, so the id is resolved to its string first
      // and an unknown id gives false.
      std::string token;
      return GetTokenString(*value, &token) &&
             encoding_->Encode(token.data(), static_cast<int>(token.size()), &value->text);
    }
  }
  LogUnknownEncodeType(metadata_.encode_type());
  return false;
}

bool ForwardTokenDictionary::GetTokenString(const TokenValue& value, std::string* out) const {
  if (!loaded_ || out == nullptr) return false;
  if (IsCodePointToken(value.id)) {
    *out = CodePointBytes(TokenIndexOf(value.id));
    return true;
  }
  uint32_t key_id;
  return token_key_ids_.FindKeyId(TokenIndexOf(value.id), &key_id) && trie_->GetKey(key_id, out);
}

// Starts at `*pos` and appends one text and one language per token. With the first two encode
// types, a false result can leave the tokens parsed so far in the vectors; the stored encoding
// adds all of them or none.
bool ForwardTokenDictionary::ParseTokenKey(int32_t /*category*/, const std::string& key,
                                           int32_t* pos, std::vector<std::string>* tokens,
                                           std::vector<uint32_t>* languages) const {
  if (!loaded_ || pos == nullptr || tokens == nullptr || languages == nullptr || *pos < 0 ||
      static_cast<size_t>(*pos) > key.size()) {
    return false;
  }
  const auto language = static_cast<uint32_t>(GetLanguage());
  std::string token;
  switch (metadata_.encode_type()) {
    case ForwardTokenDictionaryMetaData::CODE_POINT_KEYS:
      while (static_cast<size_t>(*pos) < key.size()) {
        const size_t left = key.size() - *pos;
        const uint32_t code_point =
            FirstCodepoint(key.data() + *pos, static_cast<int32_t>(std::min<size_t>(left, 4)));
        // The bare code point serves as the id to look up. On failure `*pos` still points at the
        // character that was refused.
        if (code_point == 0 ||
            !GetTokenString(TokenValue{"", code_point, kAnyLanguage, false}, &token)) {
          return false;
        }
        tokens->push_back(token);
        languages->push_back(language);
        *pos += static_cast<int32_t>(
            std::min<size_t>(left, UTF8LengthOfLeadByte(static_cast<uint8_t>(key[*pos]))));
      }
      return true;
    case ForwardTokenDictionaryMetaData::VARINT_KEYS:
      for (;;) {
        const int32_t start = *pos;
        uint32_t key_value;
        if (!ReadTokenKeyValue(key, pos, &key_value)) break;
        const uint32_t id = TokenIdOfKeyValue(key_value, GetCategory());
        // A value that names no known token is handed back by returning `*pos` to its first byte,
        // so the size test after the loop gives false.
        if (!GetTokenString(TokenValue{"", id, kAnyLanguage, false}, &token)) {
          *pos = start;
          break;
        }
        tokens->push_back(token);
        languages->push_back(language);
      }
      return static_cast<size_t>(*pos) == key.size();
    case ForwardTokenDictionaryMetaData::STORED_ENCODING_KEYS: {
      const size_t old_size = tokens->size();
      if (!encoding_->DecodeTokens(key.data() + *pos, key.size() - *pos, tokens)) {
        tokens->resize(old_size);
        return false;
      }
      // Brings `languages` to the length of `tokens`, which pairs them correctly only if both had
      // the same length on entry.
      languages->resize(tokens->size(), language);
      *pos = static_cast<int32_t>(key.size());
      return true;
    }
  }
  LogUnknownEncodeType(metadata_.encode_type());
  return false;
}

bool ForwardTokenDictionary::TokenIdAt(uint32_t t, uint32_t* id) const {
  if (!loaded_ || t >= token_ids_.size()) return false;
  *id = token_ids_.Get(t);
  return true;
}

// The quantized value is a cost, so its sign is turned: a level that dequantizes to 2.5 scores
// -2.5, and higher is better.
float ForwardTokenDictionary::TokenScoreAt(uint32_t t) const {
  if (!loaded_ || !metadata_.has_token_scores() || t >= token_scores_.size()) return 0.0f;
  return -quantizer_.Dequantize(token_scores_.Get(t));
}

// The table has one byte per trie node, indexed by node number. The cast reads the byte as a level
// from 0 to 255, never as a negative number.
bool ForwardTokenDictionary::PrefixCostOf(uint32_t node, float* cost) const {
  if (!loaded_ || node >= prefix_costs_.size()) return false;
  *cost = -quantizer_.Dequantize(static_cast<uint8_t>(prefix_costs_.data()[node]));
  return true;
}

bool ForwardTokenDictionary::IsExactMatch(uint32_t t, uint32_t key_length) const {
  return t < token_lengths_.size() && token_lengths_.Get(t) == key_length;
}

float ForwardTokenDictionary::SortScore(uint32_t t, uint32_t key_length) const {
  // Exact matches come first, whatever their score.
  if (IsExactMatch(t, key_length)) return 0.0f;
  // log(0.1) is about -2.303, so a token scored -1.5 sorts at about -3.803, below the 0 of an
  // exact match.
  return TokenScoreAt(t) + std::log(0.1f);
}

bool ForwardTokenDictionary::FillEntryToken(const Entry& entry, TokenValue* value) const {
  uint32_t id;
  if (!TokenIdAt(entry.token_index, &id)) return false;
  value->id = id;
  value->language = static_cast<int16_t>(GetLanguage());
  // The flag marks a token that the key does not match exactly: with a token length of 5, a key of
  // 3 bytes sets it.
  value->flag = !IsExactMatch(entry.token_index, entry.key_length);
  return GetTokenKey(value);
}

// The category comes from the dictionary but the language from the caller. The text is kept as
// given, without lower-casing.
bool ForwardTokenDictionary::FillTargetToken(TextSpan text, int32_t language,
                                             TokenValue* value) const {
  uint32_t code_point;
  if (!SingleCharacterOf(text, &code_point)) {
    LOG(ERROR) << "Only support target token of 1 character";
    return false;
  }
  value->id = MakeCodePointTokenId(code_point, GetCategory());
  value->language = static_cast<int16_t>(language);
  value->flag = false;
  value->text.assign(text.data(), text.size());
  return true;
}

// Both iterator factories ask this first and give null on false, so the message is logged once per
// refused request.
bool ForwardTokenDictionary::LogUnlessTraversable() const {
  if (!metadata_.encoded_token_trie()) return true;
  LOG(ERROR) << "Only traverse operation is allowed on token dictionary "
             << "with encoded token trie";
  return false;
}

}  // namespace i18n_input::engine::hmm
