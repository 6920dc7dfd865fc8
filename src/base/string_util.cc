#include "base/string_util.h"

#include <array>
#include <bit>
#include <cstdio>
#include <limits>

#include "base/logging.h"

namespace i18n_input::engine {
namespace {

using ByteTable = std::array<uint8_t, 256>;

constexpr ByteTable MakeCaseTable(uint8_t from, uint8_t to) {
  ByteTable table{};
  for (int c = 0; c < 256; ++c) table[c] = static_cast<uint8_t>(c);
  for (int c = from; c <= from + ('z' - 'a'); ++c) table[c] = static_cast<uint8_t>(c - from + to);
  return table;
}

constexpr ByteTable kLowerCase = MakeCaseTable('A', 'a');
constexpr ByteTable kUpperCase = MakeCaseTable('a', 'A');

constexpr bool IsAsciiSpace(uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The value of a digit in bases up to 36; kNotADigit for every other byte.
constexpr uint8_t kNotADigit = 36;
constexpr ByteTable kDigitValue = [] {
  ByteTable table{};
  for (int c = 0; c < 256; ++c) {
    if (c >= '0' && c <= '9') {
      table[c] = static_cast<uint8_t>(c - '0');
    } else if (c >= 'a' && c <= 'z') {
      table[c] = static_cast<uint8_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'Z') {
      table[c] = static_cast<uint8_t>(c - 'A' + 10);
    } else {
      table[c] = kNotADigit;
    }
  }
  return table;
}();

constexpr size_t kStackFormatBuffer = 1024;

void MapBytes(const ByteTable& table, std::string* s) {
  for (char& c : *s) c = static_cast<char>(table[static_cast<uint8_t>(c)]);
}

TextSpan TrimAsciiSpace(TextSpan text) {
  while (!text.empty() && IsAsciiSpace(static_cast<uint8_t>(text[0]))) text.remove_prefix(1);
  while (!text.empty() && IsAsciiSpace(static_cast<uint8_t>(text[text.size() - 1]))) {
    text.remove_suffix(1);
  }
  return text;
}

bool HasHexPrefix(TextSpan text) {
  return text.size() >= 3 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

// Accumulates digits away from zero in the direction of the sign, testing against the limits
// before each step so that nothing overflows.
bool ParseDigits(TextSpan digits, bool negative, int32_t base, int32_t* value) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  const int32_t max_before_step = kMax / base;
  const int32_t min_before_step = kMin / base;
  int32_t number = 0;
  for (char c : digits) {
    const int32_t digit = kDigitValue[static_cast<uint8_t>(c)];
    if (digit >= base) {
      *value = number;
      return false;
    }
    if (!negative) {
      if (number > max_before_step || number * base > kMax - digit) {
        *value = kMax;
        return false;
      }
      number = number * base + digit;
    } else {
      if (number < min_before_step || number * base < kMin + digit) {
        *value = kMin;
        return false;
      }
      number = number * base - digit;
    }
  }
  *value = number;
  return true;
}

}  // namespace

void AppendFormattedV(std::string* target, const char* format, va_list args) {
  char stack_buffer[kStackFormatBuffer];
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(stack_buffer, sizeof(stack_buffer), format, copy);
  va_end(copy);
  if (length < 0) return;
  if (static_cast<size_t>(length) < sizeof(stack_buffer)) {
    target->append(stack_buffer, length);
    return;
  }
  // Long results are formatted straight into the target, whose terminator slot takes the NUL.
  const size_t old_size = target->size();
  target->resize(old_size + length);
  va_copy(copy, args);
  const int written = std::vsnprintf(target->data() + old_size, length + 1, format, copy);
  va_end(copy);
  if (written != length) target->resize(old_size);
}

void AppendFormatted(std::string* target, const char* format, ...) {
  va_list args;
  va_start(args, format);
  AppendFormattedV(target, format, args);
  va_end(args);
}

std::string FormatString(const char* format, ...) {
  std::string result;
  va_list args;
  va_start(args, format);
  AppendFormattedV(&result, format, args);
  va_end(args);
  return result;
}

void Delimiter::AppendPieces(TextSpan text, std::vector<TextSpan>* pieces) const {
  if (bytes_.empty()) {
    for (size_t i = 0; i < text.size(); ++i) pieces->push_back(text.substr(i, 1));
    return;
  }
  const size_t delimiter_length = kind_ == Kind::kLiteral ? bytes_.size() : 1;
  size_t start = 0;
  while (start < text.size()) {
    const size_t found =
        kind_ == Kind::kLiteral ? text.find(bytes_, start) : text.find_first_of(bytes_, start);
    const size_t end = found == TextSpan::npos ? text.size() : found;
    if (end > start) pieces->push_back(text.substr(start, end - start));
    if (found == TextSpan::npos) break;
    start = found + delimiter_length;
  }
}

SplitPieces::operator std::vector<std::string>() const {
  std::vector<std::string> copies;
  copies.reserve(pieces_.size());
  for (TextSpan piece : pieces_) copies.push_back(piece.as_string());
  return copies;
}

void SplitStringByAnyChar(const std::string& text, const char* delimiters,
                          std::vector<std::string>* out) {
  const TextSpan set(delimiters);
  if (set.empty()) {
    if (!text.empty()) out->push_back(text);
    return;
  }
  for (TextSpan piece : Split(text, Delimiter::AnyOf(set))) out->push_back(piece.as_string());
}

void LowerString(std::string* s) { MapBytes(kLowerCase, s); }

void UpperString(std::string* s) { MapBytes(kUpperCase, s); }

int32_t StripCharacters(std::string* s, TextSpan remove) {
  std::erase_if(*s, [remove](char c) { return remove.find(c) != TextSpan::npos; });
  return static_cast<int32_t>(s->size());
}

int32_t ReplaceAllSubstrings(TextSpan from, TextSpan to, std::string* s) {
  if (s == nullptr) {
    CHECK_FAILED(s != NULL);
    return 0;
  }
  if (s->empty() || from.empty()) return 0;
  const TextSpan source(*s);
  size_t found = source.find(from);
  if (found == TextSpan::npos) return 0;
  std::string result;
  result.reserve(s->size());
  int32_t count = 0;
  size_t copied = 0;
  while (found != TextSpan::npos) {
    result.append(s->data() + copied, found - copied);
    result.append(to.data(), to.size());
    copied = found + from.size();
    ++count;
    found = source.find(from, copied);
  }
  result.append(s->data() + copied, s->size() - copied);
  s->swap(result);
  return count;
}

bool SafeStrToInt32(TextSpan text, int32_t* value, int32_t base) {
  *value = 0;
  text = TrimAsciiSpace(text);
  if (text.empty()) return false;
  const bool negative = text[0] == '-';
  if (negative || text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return false;

  if (base == 0) {
    if (HasHexPrefix(text)) {
      base = 16;
      text.remove_prefix(2);
    } else if (text[0] == '0') {
      base = 8;
      text.remove_prefix(1);
    } else {
      base = 10;
    }
  } else if (base == 16) {
    if (HasHexPrefix(text)) text.remove_prefix(2);
  } else if (base < 2 || base > 36) {
    return false;
  }
  return ParseDigits(text, negative, base, value);
}

int32_t Log2Ceiling(uint32_t n) {
  if (n == 0) return -1;
  return static_cast<int32_t>(std::bit_width(n - 1));
}

}  // namespace i18n_input::engine
