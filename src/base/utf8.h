// Character-level UTF-8: decoding, encoding and the validity rules for text that the engine
// accepts, plus the text operations that the dictionaries and decoders use everywhere.
//
// Decoding never fails: a bad or cut-off character decodes to U+FFFD together with the number of
// bytes to skip. Text that is "interchange-valid" holds only well-formed characters that are not
// control characters (other than tab, line feed, form feed and carriage return), surrogates or
// noncharacters.
#ifndef KEYLATTICE_BASE_UTF8_H_
#define KEYLATTICE_BASE_UTF8_H_

#include <cstdint>
#include <string>
#include <vector>

namespace i18n_input::engine {

inline constexpr uint32_t kReplacementCharacter = 0xFFFD;
inline constexpr uint32_t kMaxCodepoint = 0x10FFFF;
inline constexpr uint32_t kSurrogateFirst = 0xD800;
inline constexpr uint32_t kSurrogateLast = 0xDFFF;
// The longest encoding of one character.
inline constexpr int32_t kMaxUTF8CharBytes = 4;

// Decodes one character from at most `length` bytes. Returns the bytes consumed: 0 when the
// character is cut off by the end (or `length` <= 0), 1 for a malformed byte; both with U+FFFD.
int32_t DecodeUTF8CharN(const char* s, int32_t length, uint32_t* code_point);

// As DecodeUTF8CharN, for a caller that guarantees the whole character is there.
int32_t DecodeUTF8Char(const char* s, uint32_t* code_point);

// Whether the bytes start with a well-formed character (which may still be invalid for
// interchange), decoded into `code_point` and `consumed`.
bool IsValidUTF8Char(const char* s, int32_t length, uint32_t* code_point, int32_t* consumed);

// Writes 1 to 4 bytes to `out` and returns their number. A value above U+10FFFF is written as
// U+FFFD; surrogates are encoded like any other value.
int32_t EncodeUTF8Char(char* out, uint32_t code_point);

bool IsInterchangeValidCodepoint(uint32_t code_point);

// The number of leading bytes that form interchange-valid characters.
int32_t SpanInterchangeValid(const char* s, int32_t length);

// Rewrites the bytes in place so that each character that is not interchange-valid, and each
// stray or cut-off byte, becomes one blank. Returns the new length.
int32_t ConvertToInterchangeValid(char* s, int32_t length);

// The characters of the text in reverse order, each keeping the order of its own bytes. Parts
// that are not interchange-valid have become blanks first.
std::string ReverseUTF8(const char* text, int32_t length);

// The character as UTF-8; a code point that is not valid for interchange gives " " and a warning.
std::string CodepointToUTF8(uint32_t code_point);

// The first code point of the text made interchange-valid; 0 for a text without characters.
uint32_t FirstCodepoint(const char* text, int32_t length);

// Appends one string per character to `out`, which keeps what it held, and returns the number
// appended. Character lengths come from the lead byte alone, cut at the end of the text, so a
// stray continuation byte is a piece of its own.
int32_t SplitUTF8Chars(const char* text, int32_t length, std::vector<std::string>* out);

// Bytes 0x80 to 0xBF continue a character.
inline bool IsUTF8ContinuationByte(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The byte length of a character by its lead byte: 1 up to 0xBF, 2 up to 0xDF, 3 up to 0xEF,
// else 4.
inline int32_t UTF8LengthOfLeadByte(uint8_t lead) {
  return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

}  // namespace i18n_input::engine

#endif  // KEYLATTICE_BASE_UTF8_H_
