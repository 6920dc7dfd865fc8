/*
 * Checks decoding and encoding of single characters, the repair of byte buffers for interchange,
 * and the UnicodeText container with its iterators. Decoding accepts surrogates, whereas the
 * interchange rules are stricter and also refuse noncharacters and most control characters. Text
 * that breaks them is repaired with blanks, and UnicodeText logs a warning when it has to do so. A
 * UnicodeText either borrows the caller's bytes or owns a buffer, and several tests compare
 * pointers or change the source to tell which.
 */
#include "base/utf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log_sink.h"
#include "base/unicode_text.h"

namespace i18n_input::engine {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(Utf8Test, DecodesByTheRulesInOrder) {
  struct Case {
    std::string bytes;
    uint32_t code_point;
    int32_t consumed;
  };
  // The code point alone does not show failure: U+FFFD with 3 bytes consumed is a real character,
  // with 1 a bad byte to skip, and with 0 a character that is missing or cut off. A good case is
  // e2 82 ac: 2 * 4096 + 2 * 64 + 44 = 0x20AC. Some literals are split before A because the hex
  // escape would take it in as a digit.
  const Case cases[] = {
      {"", 0xFFFD, 0},
      {"A", 'A', 1},
      {std::string(1, '\0'), 0, 1},
      {"\xc3\xa9", 0xE9, 2},
      {"\xe2\x82\xac", 0x20AC, 3},
      {"\xf0\x9f\x98\x80", 0x1F600, 4},
      {"\xf4\x8f\xbf\xbf", 0x10FFFF, 4},
      {"\xef\xbf\xbd", 0xFFFD, 3},
      {"\xed\xa0\x80", 0xD800, 3},      // a surrogate decodes, though not valid for interchange
      {"\xc0\x80", 0xFFFD, 1},          // overlong NUL
      {"\xe0\x9f\xbf", 0xFFFD, 1},      // overlong three-byte form
      {"\xf0\x8f\xbf\xbf", 0xFFFD, 1},  // overlong four-byte form
      {"\xf4\x90\x80\x80", 0xFFFD, 1},  // beyond U+10FFFF
      {"\xf8\x88\x80\x80", 0xFFFD, 1},  // no five-byte forms
      {"\x80", 0xFFFD, 0},              // a lone byte at the end counts as cut off
      {"\x80\x80", 0xFFFD, 1},          // a continuation byte where a character starts
      {"\xc3", 0xFFFD, 0},              // cut off
      {"\xe2\x82", 0xFFFD, 0},          // cut off
      {"\xf0\x9f\x98", 0xFFFD, 0},      // cut off
      {"\xc3"
       "A",
       0xFFFD, 1},
      {"\xe2\x82"
       "A",
       0xFFFD, 1},
      {"\xf0\x9f\x98"
       "A",
       0xFFFD, 1},
  };
  for (const Case& c : cases) {
    uint32_t code_point = 0;
    EXPECT_EQ(DecodeUTF8CharN(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), &code_point),
              c.consumed)
        << testing::PrintToString(c.bytes);
    EXPECT_EQ(code_point, c.code_point) << testing::PrintToString(c.bytes);
  }
  uint32_t code_point = 0;
  // A negative length counts as no input.
  EXPECT_EQ(DecodeUTF8CharN("A", -1, &code_point), 0);
  EXPECT_EQ(DecodeUTF8Char("\xe2\x82\xac", &code_point), 3);
  EXPECT_EQ(code_point, 0x20AC);
  // Without a length, the terminating NUL stops a cut-off character as a bad byte.
  EXPECT_EQ(DecodeUTF8Char("\xe2\x82", &code_point), 1);
  EXPECT_EQ(code_point, 0xFFFD);
}

TEST(Utf8Test, EncodingRoundTripsEveryCodepoint) {
  // The range includes the surrogates, which encode and decode as three bytes like their
  // neighbours.
  for (uint32_t c = 0; c <= kMaxCodepoint; ++c) {
    char bytes[kMaxUTF8CharBytes];
    const int32_t length = EncodeUTF8Char(bytes, c);
    // One to four bytes carry 7, 11, 16 and 21 bits, which gives the limits 0x80, 0x800 and
    // 0x10000.
    const int32_t expected_length = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    ASSERT_EQ(length, expected_length) << c;
    uint32_t decoded;
    ASSERT_EQ(DecodeUTF8CharN(bytes, length, &decoded), length) << c;
    ASSERT_EQ(decoded, c);
    int32_t consumed;
    ASSERT_TRUE(IsValidUTF8Char(bytes, length, &decoded, &consumed)) << c;
  }
  // Values beyond the range are encoded as U+FFFD. The last two have the top bit set and would
  // look negative in a signed comparison.
  for (uint32_t beyond : {0x110000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
    char bytes[kMaxUTF8CharBytes];
    ASSERT_EQ(EncodeUTF8Char(bytes, beyond), 3);
    EXPECT_EQ(std::string(bytes, 3), "\xef\xbf\xbd");
  }
}

TEST(Utf8Test, InterchangeValidCodepoints) {
  // Many values sit right beside a forbidden range: 0xFDCF and 0xFDF0 enclose the noncharacters
  // 0xFDD0 to 0xFDEF, and 0xA0 follows the last control character.
  const uint32_t valid[] = {'\t',   '\n',   '\f',   '\r',   ' ',     '~',     0xA0,    0xD7FF,
                            0xE000, 0xFDCF, 0xFDF0, 0xFFFD, 0x10000, 0x1FFFD, 0x10FFFD};
  // Besides controls and surrogates, the last two code points of a plane are refused, such as
  // 0x1FFFE and 0x10FFFF.
  const uint32_t invalid[] = {0,      8,       11,      14,       31,       127,
                              159,    0xD800,  0xDFFF,  0xFDD0,   0xFDEF,   0xFFFE,
                              0xFFFF, 0x1FFFE, 0x2FFFF, 0x10FFFE, 0x10FFFF, 0x110000};
  for (uint32_t c : valid) EXPECT_TRUE(IsInterchangeValidCodepoint(c)) << std::hex << c;
  for (uint32_t c : invalid) EXPECT_FALSE(IsInterchangeValidCodepoint(c)) << std::hex << c;
}

TEST(Utf8Test, ConvertsEachBadPartToOneBlank) {
  struct Case {
    std::string in;
    int32_t span;
    std::string out;
  };
  // The span is the number of leading bytes that need no repair. A character that decodes but is
  // not allowed becomes one blank whatever its length, while bytes that do not decode become a
  // blank each, so a cut-off pair gives two.
  const Case cases[] = {
      {"plain \xc3\xa9\xe2\x82\xac", 11, "plain \xc3\xa9\xe2\x82\xac"},
      {"a\x01"
       "b",
       1, "a b"},
      {"\xe2\x82", 0, "  "},
      {"x\xed\xa0\x80y", 1, "x y"},               // a whole surrogate is one blank
      {"\xef\xbf\xbe!", 0, " !"},                 // a noncharacter
      {"\xc0\x80", 0, "  "},                      // each byte of an overlong form
      {"\x7f\xc2\x80\xc2\xa0", 0, "  \xc2\xa0"},  // DEL and U+0080 are control characters
      {"ok\xff", 2, "ok "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SpanInterchangeValid(c.in.data(), static_cast<int32_t>(c.in.size())), c.span)
        << testing::PrintToString(c.in);
    std::string buffer = c.in;
    // The buffer is changed in place and the new length returned. A blank replaces at least one
    // byte, so the text cannot grow, and resize drops what is left over.
    buffer.resize(ConvertToInterchangeValid(buffer.data(), static_cast<int32_t>(buffer.size())));
    EXPECT_EQ(buffer, c.out) << testing::PrintToString(c.in);
  }
}

TEST(UnicodeTextTest, AttachBorrowsValidTextAndRepairsTheRest) {
  ScopedLogCapture capture;
  const std::string valid = "a\xc3\xa9\xe2\x82\xac";
  UnicodeText text;
  text.AttachUTF8(valid.data(), static_cast<int32_t>(valid.size()));
  // Valid text is borrowed, so the caller's bytes must outlive this use of the object.
  EXPECT_EQ(text.utf8_data(), valid.data());
  EXPECT_EQ(text.utf8_length(), 6);
  // Size counts code points, 1 + 1 + 1, where the byte length is 1 + 2 + 3.
  EXPECT_EQ(text.size(), 3);
  EXPECT_THAT(capture.messages(), IsEmpty());

  const std::string invalid =
      "a\x01"
      "b";
  text.AttachUTF8(invalid.data(), 3);
  // The repair goes into a buffer of the object's own, because the borrowed bytes must not change.
  EXPECT_NE(text.utf8_data(), invalid.data());
  EXPECT_EQ(std::string(text.utf8_data(), text.utf8_length()), "a b");
  EXPECT_EQ(invalid,
            "a\x01"
            "b");
  EXPECT_THAT(capture.messages(), ElementsAre("UTF-8 buffer is not interchange-valid."));

  text.AttachUTF8("\xe2\x82", 2);
  EXPECT_EQ(std::string(text.utf8_data(), text.utf8_length()), "  ");
  text.AttachUTF8(nullptr, 0);
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(text.begin(), text.end());
}

TEST(UnicodeTextTest, CopyOwnsItsBytes) {
  std::string source =
      "\xe2\x82\xac"
      "1";
  UnicodeText text;
  text.CopyUTF8(source.data(), static_cast<int32_t>(source.size()));
  // Overwrites the source, so a text that still pointed to it would now read x.
  source.assign(source.size(), 'x');
  EXPECT_EQ(std::string(text.utf8_data(), text.utf8_length()),
            "\xe2\x82\xac"
            "1");

  ScopedLogCapture capture;
  text.CopyUTF8("\x80z", 2);
  EXPECT_EQ(std::string(text.utf8_data(), text.utf8_length()), " z");
  EXPECT_EQ(capture.messages().size(), 1u);
}

TEST(UnicodeTextTest, PushBackAppendsOrWarns) {
  ScopedLogCapture capture;
  const std::string borrowed = "ab";
  UnicodeText text;
  text.AttachUTF8(borrowed.data(), 2);
  // The text must move from borrowed to owned storage before it appends, as the check that
  // borrowed is unchanged confirms.
  text.push_back(0x20AC);
  text.push_back(0x1F600);
  // Each refused value appends one blank and writes one warning. Surrogates and values beyond the
  // range get a different wording from those that are merely unfit for interchange.
  for (uint32_t bad : {0xD800u, 0xFFFEu, 0x110000u, 0x1u}) text.push_back(bad);
  EXPECT_EQ(borrowed, "ab");
  EXPECT_EQ(std::string(text.utf8_data(), text.utf8_length()),
            "ab\xe2\x82\xac\xf0\x9f\x98\x80    ");
  // Two borrowed letters, two good characters and four blanks make 8 code points.
  EXPECT_EQ(text.size(), 8);
  EXPECT_THAT(capture.messages(), ElementsAre("Illegal Unicode value: 0xd800",
                                              "Unicode value 0xfffe is not valid for interchange",
                                              "Illegal Unicode value: 0x110000",
                                              "Unicode value 0x1 is not valid for interchange"));

  // Growth keeps every byte appended so far.
  UnicodeText long_text;
  std::string expected;
  for (int i = 0; i < 1000; ++i) {
    const uint32_t c = 0x4E00 + i;
    long_text.push_back(c);
    expected += CodepointToUTF8(c);
  }
  EXPECT_EQ(std::string(long_text.utf8_data(), long_text.utf8_length()), expected);
  EXPECT_EQ(long_text.size(), 1000);
}

TEST(UnicodeTextTest, IteratesBothWays) {
  const std::string bytes = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";
  UnicodeText text;
  text.AttachUTF8(bytes.data(), static_cast<int32_t>(bytes.size()));
  const std::vector<uint32_t> forward(text.begin(), text.end());
  EXPECT_THAT(forward, ElementsAre('a', 0xE9, 0x20AC, 0x1F600));
  std::vector<uint32_t> backward;
  std::vector<std::string> pieces;
  for (auto it = text.end(); it != text.begin();) {
    // The end position holds no character, so the iterator steps back before it is read. The step
    // must pass over whole characters of one to four bytes.
    --it;
    backward.push_back(*it);
    char out[kMaxUTF8CharBytes];
    // The call fills out and returns the byte count, which the string needs because no NUL is
    // relied on.
    pieces.emplace_back(out, it.get_utf8(out));
  }
  EXPECT_THAT(backward, ElementsAre(0x1F600, 0x20AC, 0xE9, 'a'));
  EXPECT_THAT(pieces, ElementsAre("\xf0\x9f\x98\x80", "\xe2\x82\xac", "\xc3\xa9", "a"));

  UnicodeText moved(std::move(text));
  EXPECT_EQ(moved.size(), 4);
  EXPECT_TRUE(text.empty());  // NOLINT(bugprone-use-after-move): a moved-from text is empty
}

TEST(Utf8Test, TextOperations) {
  ScopedLogCapture capture;
  const std::string text = "a\xc3\xa9\xe2\x82\xac";
  // Characters are put in reverse order, but the bytes inside each one keep theirs.
  EXPECT_EQ(ReverseUTF8(text.data(), static_cast<int32_t>(text.size())),
            "\xe2\x82\xac\xc3\xa9"
            "a");
  // The bad byte becomes a blank as part of the reversal.
  EXPECT_EQ(ReverseUTF8("x\xffy", 3), "y x");
  EXPECT_EQ(ReverseUTF8("", 0), "");

  EXPECT_EQ(CodepointToUTF8(0x20AC), "\xe2\x82\xac");
  EXPECT_EQ(CodepointToUTF8(0xDFFF), " ");

  // Empty text gives 0, whereas a first character unfit for interchange gives a blank, as the last
  // check shows.
  EXPECT_EQ(FirstCodepoint("", 0), 0u);
  EXPECT_EQ(FirstCodepoint("\xe2\x82\xac"
                           "x",
                           4),
            0x20ACu);
  EXPECT_EQ(FirstCodepoint("\x01"
                           "x",
                           2),
            static_cast<uint32_t>(' '));
}

TEST(Utf8Test, SplitUTF8CharsCutsAtTheEnd) {
  std::vector<std::string> out = {"kept"};
  const std::string text = "a\xc3\xa9\x80\xe2\x82";
  // Returns the number of pieces added, so the entry already in the vector is not counted.
  EXPECT_EQ(SplitUTF8Chars(text.data(), static_cast<int32_t>(text.size()), &out), 4);
  // Pieces keep their raw bytes without repair. The stray 0x80 stands alone, and the cut-off
  // character at the end stays together as one piece.
  EXPECT_THAT(out, ElementsAre("kept", "a", "\xc3\xa9", "\x80", "\xe2\x82"));
  EXPECT_EQ(SplitUTF8Chars("", 0, &out), 0);
  EXPECT_EQ(out.size(), 5u);
}

}  // namespace
}  // namespace i18n_input::engine
