/*
 * Checks the string helpers against exact results, mostly through tables of inputs. Parsing cases
 * also fix what is left in the output after a failure, and splitting cases fix whether pieces are
 * views or copies and how long they stay valid. The remaining tests cover formatting of long
 * results, ASCII case mapping, character removal, replacement and rounding up to a power of two.
 */
#include "base/string_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/log_sink.h"

namespace i18n_input::engine {
namespace {

using ::testing::ElementsAre;

TEST(StringUtilTest, SafeStrToInt32) {
  struct Case {
    const char* text;
    int32_t base;
    bool ok;
    int32_t value;
  };
  // A failed parse still stores a value. Overflow gives the nearest limit, a stray character
  // leaves the number read so far (12a gives 12), and a missing digit or unusable base gives 0.
  // Base 0 reads the radix from the prefix, so 017 is 1 * 8 + 7 = 15, while base 16 accepts the
  // text with or without 0x.
  const Case cases[] = {
      {" 42 ", 10, true, 42},
      {"\t\n-17\r", 10, true, -17},
      {"+5", 10, true, 5},
      {"0x1A", 0, true, 26},
      {"0X1a", 0, true, 26},
      {"017", 0, true, 15},
      {"0", 0, true, 0},
      {"-0x10", 0, true, -16},
      {"99", 0, true, 99},
      {"0x", 0, false, 0},
      {"0xff", 16, true, 255},
      {"ff", 16, true, 255},
      {"0x", 16, false, 0},
      {"z", 36, true, 35},
      {"101", 2, true, 5},
      {"2147483647", 10, true, 2147483647},
      {"2147483648", 10, false, 2147483647},
      {"99999999999", 10, false, 2147483647},
      {"-2147483648", 10, true, INT32_MIN},
      {"-2147483649", 10, false, INT32_MIN},
      {"7fffffff", 16, true, 2147483647},
      {"80000000", 16, false, 2147483647},
      {"12a", 10, false, 12},
      {"-12a", 10, false, -12},
      {"1 2", 10, false, 1},
      {"", 10, false, 0},
      {"   ", 10, false, 0},
      {"-", 10, false, 0},
      {"+ 1", 10, false, 0},
      {"8", 8, false, 0},
      {"1", 1, false, 0},
      {"1", 37, false, 0},
      {"1", -2, false, 0},
  };
  for (const Case& c : cases) {
    // No case expects 12345, so an output left unwritten is noticed.
    int32_t value = 12345;
    EXPECT_EQ(SafeStrToInt32(c.text, &value, c.base), c.ok) << c.text << " base " << c.base;
    EXPECT_EQ(value, c.value) << c.text << " base " << c.base;
  }
}

TEST(StringUtilTest, SafeStrToInt32ReadsOnlyTheSpan) {
  const char text[] = "123456";
  int32_t value = 0;
  // No NUL follows the third byte, so the parser must stop at the size of the span.
  EXPECT_TRUE(SafeStrToInt32(TextSpan(text, 3), &value, 10));
  EXPECT_EQ(value, 123);
}

TEST(StringUtilTest, SplitDropsEmptyPieces) {
  const std::string text = "a,,b,";
  const std::vector<TextSpan> spans = Split(text, ",");
  EXPECT_THAT(spans, ElementsAre("a", "b"));
  // The piece is a view into text, where b stands at offset 3; text must therefore outlive the
  // spans.
  EXPECT_EQ(spans[1].data(), text.data() + 3);

  // A delimiter of several characters is matched as a whole, so the single < at the end stays in
  // its piece.
  const std::vector<std::string> by_string = Split("x<>y<><>z<", "<>");
  EXPECT_THAT(by_string, ElementsAre("x", "y", "z<"));
  const std::vector<std::string> any_of = Split(";a b;;c ", Delimiter::AnyOf("; "));
  EXPECT_THAT(any_of, ElementsAre("a", "b", "c"));
  // An empty delimiter cuts the text into single bytes, and so does an empty AnyOf set below.
  const std::vector<std::string> bytes = Split("abc", "");
  EXPECT_THAT(bytes, ElementsAre("a", "b", "c"));
  const std::vector<std::string> any_bytes = Split("ab", Delimiter::AnyOf(""));
  EXPECT_THAT(any_bytes, ElementsAre("a", "b"));
  EXPECT_TRUE(Split(",,,", ",").empty());
  EXPECT_TRUE(Split("", ",").empty());
}

TEST(StringUtilTest, SplitKeepsATemporaryText) {
  std::vector<std::string> pieces;
  // The views point into the splitter's own copy, which lives for the whole loop.
  for (TextSpan piece : Split(std::string(200, 'k') + "|tail", "|")) {
    pieces.push_back(piece.as_string());
  }
  EXPECT_THAT(pieces, ElementsAre(std::string(200, 'k'), "tail"));
  // The splitter is gone after this statement, so the pieces must be copied into strings within
  // it.
  const std::vector<std::string> copies = Split(std::string("p q"), " ");
  EXPECT_THAT(copies, ElementsAre("p", "q"));
}

TEST(StringUtilTest, SplitStringByAnyCharAppends) {
  std::vector<std::string> out = {"kept"};
  SplitStringByAnyChar(" one,two  three,", ", ", &out);
  EXPECT_THAT(out, ElementsAre("kept", "one", "two", "three"));
  // An empty set of separators gives the whole text as one piece here, unlike Split, and empty
  // text adds no piece. That makes 4 + 1 = 5 entries.
  SplitStringByAnyChar("whole", "", &out);
  SplitStringByAnyChar("", ",", &out);
  EXPECT_EQ(out.back(), "whole");
  EXPECT_EQ(out.size(), 5u);
}

TEST(StringUtilTest, FormattingAcrossTheStackBufferSize) {
  EXPECT_EQ(FormatString("%s-%d-%.2f", "key", 7, 0.5), "key-7-0.50");
  // With its closing NUL, a result of 1023 characters takes 1024 bytes and one of 1024 takes 1025,
  // so the first two lengths lie on either side of a 1024-byte limit.
  for (size_t length : {1023u, 1024u, 5000u}) {
    // The two angle brackets make up the rest of the length.
    const std::string expected = "<" + std::string(length - 2, 'x') + ">";
    EXPECT_EQ(FormatString("<%s>", std::string(length - 2, 'x').c_str()), expected) << length;
    std::string target = "head:";
    AppendFormatted(&target, "<%s>", std::string(length - 2, 'x').c_str());
    EXPECT_EQ(target, "head:" + expected) << length;
  }
}

TEST(StringUtilTest, CaseMappingChangesAsciiLettersOnly) {
  // The signs @, [, ` and { are the ASCII neighbours of the letter ranges and would change if a
  // bound were off by one. The literal is split before 09 because a hex escape would take in those
  // digits.
  std::string text =
      "aZ@[`{\xc3\xa9\xff"
      "09";
  std::string lower = text;
  LowerString(&lower);
  EXPECT_EQ(lower,
            "az@[`{\xc3\xa9\xff"
            "09");
  std::string upper = text;
  UpperString(&upper);
  EXPECT_EQ(upper,
            "AZ@[`{\xc3\xa9\xff"
            "09");
}

TEST(StringUtilTest, StripCharacters) {
  std::string text = "a-b c--d";
  EXPECT_EQ(StripCharacters(&text, "- "), 4);
  EXPECT_EQ(text, "abcd");
  std::string untouched = "abc";
  // The result is the length that remains, not the number removed; the first case has 4 of each
  // and cannot tell them apart.
  EXPECT_EQ(StripCharacters(&untouched, ""), 3);
  EXPECT_EQ(untouched, "abc");
}

TEST(StringUtilTest, ReplaceAllSubstrings) {
  struct Case {
    const char* from;
    const char* to;
    const char* text;
    int32_t count;
    const char* result;
  };
  // Matches are taken from the left without overlap: aaaaa has aa at 0 and 2, and the last a
  // stays. Inserted text is not searched again, or replacing ab by abab would never end. An empty
  // pattern matches nothing.
  const Case cases[] = {
      {"aa", "b", "aaaaa", 2, "bba"},    {"ab", "abab", "abxab", 2, "ababxabab"},
      {"x", "", "xaxbx", 3, "ab"},       {"", "z", "abc", 0, "abc"},
      {"abc", "z", "ab", 0, "ab"},       {"a", "b", "", 0, ""},
      {"é", "e", "café é", 2, "cafe e"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(ReplaceAllSubstrings(c.from, c.to, &text), c.count) << c.from << " in " << c.text;
    EXPECT_EQ(text, c.result) << c.from << " in " << c.text;
  }

  ScopedLogCapture capture;
  EXPECT_EQ(ReplaceAllSubstrings("a", "b", nullptr), 0);
  EXPECT_THAT(capture.messages(), ElementsAre("Check failed: s != NULL. "));
}

TEST(StringUtilTest, Log2Ceiling) {
  // The result is the smallest k with 2^k >= n, so 5 gives 3, and 0 gives -1. Above 2^31 it is 32,
  // too large a shift for a 32-bit value.
  const std::pair<uint32_t, int32_t> cases[] = {
      {0, -1},
      {1, 0},
      {2, 1},
      {3, 2},
      {4, 2},
      {5, 3},
      {6, 3},
      {1024, 10},
      {1025, 11},
      {0x80000000u, 31},
      {0x80000001u, 32},
      {0xffffffffu, 32},
  };
  for (const auto& [n, log] : cases) EXPECT_EQ(Log2Ceiling(n), log) << n;
}

}  // namespace
}  // namespace i18n_input::engine
