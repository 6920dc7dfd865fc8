// Tokens as the decoders carry them: the token id layout, the categories and languages that
// filter them, and `TokenValue`. A token is one piece of input (one or more keystroke characters,
// the source side) or one output character (the target side).
//
// Token id (u32):
//   bits 0-20   index of the token in its dictionary; a code point when bit 24 is set
//   bits 21-27  attribute bits; builders OR an entry's attribute values shifted left by 21
//   bits 28-30  category 0-7
//   bit 31      zero
#ifndef KEYLATTICE_TOKEN_TOKEN_VALUE_H_
#define KEYLATTICE_TOKEN_TOKEN_VALUE_H_

#include <compare>
#include <cstdint>
#include <string>

namespace i18n_input::engine::hmm {

// Categories as interface arguments. 0-7 are real categories.
inline constexpr int32_t kAnyCategory = -1;
// The category of a dictionary that is not loaded or of a manager without members.
inline constexpr int32_t kNoCategory = -2;

// Language ids that the engine itself acts on. Any other id is only compared.
inline constexpr int32_t kAnyLanguage = 26;
inline constexpr int32_t kKoreanLanguage = 9;
inline constexpr int32_t kDevanagariLanguage = 35;
inline constexpr int32_t kTamilLanguage = 46;
inline constexpr int32_t kBopomofoLanguage = 69;

inline constexpr uint32_t kTokenIndexMask = 0x1fffff;
inline constexpr int kTokenAttributeShift = 21;
inline constexpr int kTokenCategoryShift = 28;
inline constexpr uint32_t kTokenCategoryMask = 7;

// Attribute bits of the id. Bits 21 and 26 belong to the token decoders; the dictionaries pass
// them through.
// Bit 21 marks a token that earns its path a bonus.
inline constexpr uint32_t kTokenDecoderBit21 = 1u << 21;
// A source token made on the fly for pushed input text.
inline constexpr uint32_t kPushedSourceTokenBit = 1u << 23;
// A target token of one character whose index bits are its code point.
inline constexpr uint32_t kCodePointTokenBit = 1u << 24;
// Bit 26 marks a token whose first input edge is a bulk edge of language 0.
inline constexpr uint32_t kTokenDecoderBit26 = 1u << 26;

// First index of the ids made on the fly for a source text of several characters.
inline constexpr uint32_t kOnTheFlyTokenIndexBase = 0xf0000;

inline constexpr int32_t TokenCategoryOf(uint32_t id) {
  return static_cast<int32_t>((id >> kTokenCategoryShift) & kTokenCategoryMask);
}
inline constexpr bool IsCodePointToken(uint32_t id) { return (id & kCodePointTokenBit) != 0; }
inline constexpr uint32_t TokenIndexOf(uint32_t id) { return id & kTokenIndexMask; }
inline constexpr uint32_t CategoryBits(int32_t category) {
  return (static_cast<uint32_t>(category) & kTokenCategoryMask) << kTokenCategoryShift;
}
// The id of the code-point token of `code_point` in `category`.
inline constexpr uint32_t MakeCodePointTokenId(uint32_t code_point, int32_t category) {
  return (code_point & kTokenIndexMask) | kCodePointTokenBit | CategoryBits(category);
}

// A dictionary of `dictionary_category` takes a push or an edge of `category`.
inline constexpr bool CategoryAccepts(int32_t dictionary_category, int32_t category) {
  return dictionary_category == kAnyCategory || category == kAnyCategory ||
         dictionary_category == category;
}
// A dictionary of `dictionary_language` takes a push or an edge of `language`.
inline constexpr bool LanguageAccepts(int32_t dictionary_language, int32_t language) {
  return dictionary_language == kAnyLanguage || language == kAnyLanguage ||
         dictionary_language == language;
}

// One token. Equality and order leave the text out: two values are the same token when their id,
// language and flag agree, whoever filled the text.
struct TokenValue {
  // The token's key text or its token string, depending on who filled it.
  std::string text;
  uint32_t id = 0;
  int16_t language = kAnyLanguage;
  // A mark owned by the decoders; the dictionaries never set it and copy it with the value.
  bool flag = false;

  friend bool operator==(const TokenValue& a, const TokenValue& b) {
    return a.id == b.id && a.language == b.language && a.flag == b.flag;
  }
  // Language (signed), then id (unsigned), then flag.
  friend std::strong_ordering operator<=>(const TokenValue& a, const TokenValue& b) {
    if (auto order = a.language <=> b.language; order != 0) return order;
    if (auto order = a.id <=> b.id; order != 0) return order;
    return a.flag <=> b.flag;
  }
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOKEN_TOKEN_VALUE_H_
