/*
 * Turns raw bytes into code points and back, and builds the text helpers on top of that. Both
 * public decoders share one template, and the validity scan walks text through its bounded form.
 * The in-place repair alternates between that scan, which measures a good run, and a step over one
 * bad part. Reversing and taking the first character go through UnicodeText, so they read text
 * already repaired, while splitting looks at lead bytes alone and repairs nothing.
 */
#include "base/utf8.h"

#include <algorithm>
#include <cstring>

#include "base/unicode_text.h"

namespace i18n_input::engine {
namespace {

uint32_t ContinuationBits(uint8_t byte) { return byte & 0x3F; }

// The one decoder behind both entry points. Unbounded, the caller vouches for the bytes and the
// length tests are left out.
template <bool kBounded>
int32_t Decode(const char* s, int32_t length, uint32_t* code_point) {
  *code_point = kReplacementCharacter;
  if (kBounded && length <= 0) return 0;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(s);
  const uint8_t first = bytes[0];
  if (first < 0x80) {
    *code_point = first;
    return 1;
  }
  // A byte of 0x80 or more needs a successor to be judged, so a lone one at the end gives 0, even
  // a stray continuation byte.
  if (kBounded && length == 1) return 0;
  if (!IsUTF8ContinuationByte(bytes[1])) return 1;
  if (first >= 0xE0) {
    // Bytes present are tested before the next length check: E4 41 is malformed and gives 1, while
    // E4 BD with nothing after it is cut off and gives 0.
    if (kBounded && length == 2) return 0;
    if (!IsUTF8ContinuationByte(bytes[2])) return 1;
    if (first >= 0xF0) {
      if (kBounded && length == 3) return 0;
      // The mask below keeps three bits of the lead byte, so without this test F8 would be read as
      // F0.
      if (!IsUTF8ContinuationByte(bytes[3]) || first >= 0xF8) return 1;
      const uint32_t value = (uint32_t{first} & 0x07) << 18 | ContinuationBits(bytes[1]) << 12 |
                             ContinuationBits(bytes[2]) << 6 | ContinuationBits(bytes[3]);
      // Refuses overlong forms and values past the last plane, such as F4 90 80 80, which works
      // out to 0x110000.
      if (value < 0x10000 || value > kMaxCodepoint) return 1;
      *code_point = value;
      return 4;
    }
    const uint32_t value = (uint32_t{first} & 0x0F) << 12 | ContinuationBits(bytes[1]) << 6 |
                           ContinuationBits(bytes[2]);
    // Overlong forms stop here, but surrogates pass: ED A0 80 decodes to 0xD800, and
    // IsInterchangeValidCodepoint is what rejects it.
    if (value <= 0x7FF) return 1;
    *code_point = value;
    return 3;
  }
  if (first >= 0xC0) {
    const uint32_t value = (uint32_t{first} & 0x1F) << 6 | ContinuationBits(bytes[1]);
    // C1 BF works out to 0x7F, which fits in one byte, so the two-byte form is refused.
    if (value <= 0x7F) return 1;
    *code_point = value;
    return 2;
  }
  return 1;  // a continuation byte where a character should start
}

}  // namespace

int32_t DecodeUTF8CharN(const char* s, int32_t length, uint32_t* code_point) {
  return Decode<true>(s, length, code_point);
}

int32_t DecodeUTF8Char(const char* s, uint32_t* code_point) {
  return Decode<false>(s, kMaxUTF8CharBytes, code_point);
}

bool IsValidUTF8Char(const char* s, int32_t length, uint32_t* code_point, int32_t* consumed) {
  *consumed = DecodeUTF8CharN(s, length, code_point);
  // U+FFFD itself is a well-formed three-byte character.
  return *consumed == 3 || *code_point != kReplacementCharacter;
}

int32_t EncodeUTF8Char(char* out, uint32_t code_point) {
  if (code_point > kMaxCodepoint) code_point = kReplacementCharacter;
  if (code_point < 0x80) {
    out[0] = static_cast<char>(code_point);
    return 1;
  }
  if (code_point < 0x800) {
    out[0] = static_cast<char>(0xC0 | code_point >> 6);
    out[1] = static_cast<char>(0x80 | (code_point & 0x3F));
    return 2;
  }
  // U+20AC becomes E2 82 AC: its top 4 bits, then two groups of 6.
  if (code_point < 0x10000) {
    out[0] = static_cast<char>(0xE0 | code_point >> 12);
    out[1] = static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
    out[2] = static_cast<char>(0x80 | (code_point & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | code_point >> 18);
  out[1] = static_cast<char>(0x80 | (code_point >> 12 & 0x3F));
  out[2] = static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
  out[3] = static_cast<char>(0x80 | (code_point & 0x3F));
  return 4;
}

bool IsInterchangeValidCodepoint(uint32_t c) {
  if (c < 0x20) return c == '\t' || c == '\n' || c == '\f' || c == '\r';
  if (c >= 0x7F && c <= 0x9F) return false;
  if (c >= kSurrogateFirst && c <= kSurrogateLast) return false;
  if (c >= 0xFDD0 && c <= 0xFDEF) return false;
  // The last two code points of every plane are noncharacters.
  return (c & 0xFFFE) != 0xFFFE && c <= kMaxCodepoint;
}

int32_t SpanInterchangeValid(const char* s, int32_t length) {
  int32_t passed = 0;
  while (passed < length) {
    uint32_t code_point;
    const int32_t consumed = DecodeUTF8CharN(s + passed, length - passed, &code_point);
    // Only the consumed count separates a decoding failure (0 or 1) from a real U+FFFD in the
    // text, which takes three bytes and is kept.
    if (code_point == kReplacementCharacter && consumed < 2) break;
    if (!IsInterchangeValidCodepoint(code_point)) break;
    passed += consumed;
  }
  return passed;
}

int32_t ConvertToInterchangeValid(char* s, int32_t length) {
  // Each rejected part shrinks to one byte, so the write position never passes the read one.
  int32_t read = 0;
  int32_t write = 0;
  while (read < length) {
    const int32_t valid = SpanInterchangeValid(s + read, length - read);
    // The two ranges can overlap once a longer part has shrunk to a blank, which rules out memcpy.
    std::memmove(s + write, s + read, valid);
    read += valid;
    write += valid;
    if (read == length) break;
    uint32_t code_point;
    int32_t consumed;
    // A well-formed but forbidden character is skipped whole, so ED A0 80 leaves one blank. For a
    // malformed or cut-off one the step is a fixed 1, because the decoder may report 0 and the
    // loop would then never end.
    read += IsValidUTF8Char(s + read, length - read, &code_point, &consumed) ? consumed : 1;
    s[write++] = ' ';
  }
  return write;
}

std::string ReverseUTF8(const char* text, int32_t length) {
  UnicodeText unicode;
  unicode.AttachUTF8(text, length);
  std::string reversed;
  reversed.reserve(unicode.utf8_length());
  for (auto it = unicode.end(); it != unicode.begin();) {
    --it;
    char bytes[kMaxUTF8CharBytes];
    reversed.append(bytes, it.get_utf8(bytes));
  }
  return reversed;
}

std::string CodepointToUTF8(uint32_t code_point) {
  UnicodeText unicode;
  unicode.push_back(code_point);
  return std::string(unicode.utf8_data(), unicode.utf8_length());
}

uint32_t FirstCodepoint(const char* text, int32_t length) {
  UnicodeText unicode;
  unicode.AttachUTF8(text, length);
  return unicode.empty() ? 0 : *unicode.begin();
}

int32_t SplitUTF8Chars(const char* text, int32_t length, std::vector<std::string>* out) {
  int32_t count = 0;
  for (int32_t at = 0; at < length; ++count) {
    // The cut keeps the piece inside the text: E4 BD at the end asks for 3 bytes and gets 2.
    const int32_t piece =
        std::min(UTF8LengthOfLeadByte(static_cast<uint8_t>(text[at])), length - at);
    out->emplace_back(text + at, piece);
    at += piece;
  }
  return count;
}

}  // namespace i18n_input::engine
