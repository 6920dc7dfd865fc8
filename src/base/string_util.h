// String and number helpers used throughout the engine: printf-style formatting, splitting,
// in-place ASCII case mapping, removal and replacement of bytes and substrings, strict parsing of
// 32-bit integers, and the base-2 logarithm that sizes bit-packed arrays.
#ifndef KEYLATTICE_BASE_STRING_UTIL_H_
#define KEYLATTICE_BASE_STRING_UTIL_H_

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/text_span.h"

namespace i18n_input::engine {

// Formatting. Results under 1024 bytes are built on the stack; longer ones in one heap buffer.
// A format error appends nothing.
void AppendFormattedV(std::string* target, const char* format, va_list args)
    __attribute__((format(printf, 2, 0)));
void AppendFormatted(std::string* target, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Where a text is cut by `Split`: at each occurrence of a string (the default), or at each byte
// of a set. An empty delimiter of either kind makes every byte a piece of its own.
class Delimiter {
 public:
  static Delimiter Literal(TextSpan text) { return Delimiter(Kind::kLiteral, text); }
  static Delimiter AnyOf(TextSpan set) { return Delimiter(Kind::kAnyOf, set); }
  Delimiter(const char* text) : Delimiter(Kind::kLiteral, text) {}  // NOLINT

  // The non-empty pieces of `text` between delimiters, appended to `pieces`.
  void AppendPieces(TextSpan text, std::vector<TextSpan>* pieces) const;

 private:
  enum class Kind { kLiteral, kAnyOf };
  Delimiter(Kind kind, TextSpan bytes) : kind_(kind), bytes_(bytes) {}

  Kind kind_;
  TextSpan bytes_;
};

// The pieces of a text, as views into it. They stay valid while the text does.
class SplitPieces {
 public:
  using const_iterator = std::vector<TextSpan>::const_iterator;

  SplitPieces(TextSpan text, const Delimiter& delimiter) { delimiter.AppendPieces(text, &pieces_); }

  const_iterator begin() const { return pieces_.begin(); }
  const_iterator end() const { return pieces_.end(); }
  size_t size() const { return pieces_.size(); }
  bool empty() const { return pieces_.empty(); }
  TextSpan operator[](size_t i) const { return pieces_[i]; }

  operator std::vector<TextSpan>() const { return pieces_; }  // NOLINT
  operator std::vector<std::string>() const;                  // NOLINT

 private:
  std::vector<TextSpan> pieces_;
};

// The pieces of a temporary string, which the splitter keeps: its views live as long as it does,
// so they can be iterated but not taken out of a temporary splitter.
class OwnedSplitPieces : public SplitPieces {
 public:
  OwnedSplitPieces(std::unique_ptr<const std::string> text, const Delimiter& delimiter)
      : SplitPieces(*text, delimiter), text_(std::move(text)) {}

  operator std::vector<TextSpan>() const& { return SplitPieces::operator std::vector<TextSpan>(); }
  operator std::vector<TextSpan>() && = delete;

 private:
  std::unique_ptr<const std::string> text_;
};

inline SplitPieces Split(TextSpan text, const Delimiter& delimiter) {
  return SplitPieces(text, delimiter);
}
inline SplitPieces Split(const char* text, const Delimiter& delimiter) {
  return SplitPieces(text, delimiter);
}
inline SplitPieces Split(const std::string& text, const Delimiter& delimiter) {
  return SplitPieces(text, delimiter);
}
inline OwnedSplitPieces Split(std::string&& text, const Delimiter& delimiter) {
  return OwnedSplitPieces(std::make_unique<const std::string>(std::move(text)), delimiter);
}

// Appends the non-empty pieces of `text` between bytes of `delimiters` to `out`, which keeps what
// it held. Without delimiters the whole text is one piece.
void SplitStringByAnyChar(const std::string& text, const char* delimiters,
                          std::vector<std::string>* out);

// In-place ASCII case mapping: only A to Z (or a to z) change.
void LowerString(std::string* s);
void UpperString(std::string* s);

// Removes every byte of `s` that occurs in `remove`, keeping the order of the others. Returns the
// new length.
int32_t StripCharacters(std::string* s, TextSpan remove);

// Replaces every occurrence of `from` in `s` by `to`, left to right and without overlap. Returns
// the number replaced; 0 for an empty `s` or `from`, and for a null `s` after a failed check.
int32_t ReplaceAllSubstrings(TextSpan from, TextSpan to, std::string* s);

// Parses a whole text as a 32-bit integer in `base` (2 to 36, or 0 to take it from a "0x" or "0"
// prefix), allowing white space around it and one sign. On a bad byte `value` holds the number
// read so far; on overflow the limit passed. Both give false.
bool SafeStrToInt32(TextSpan text, int32_t* value, int32_t base);

// The smallest k with 2^k >= n; -1 for 0.
int32_t Log2Ceiling(uint32_t n);

}  // namespace i18n_input::engine

#endif  // KEYLATTICE_BASE_STRING_UTIL_H_
