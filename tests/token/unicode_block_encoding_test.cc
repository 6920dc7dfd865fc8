/*
 * Tests an encoding that turns each character of a token into one byte: ASCII stays as it is, and
 * the 128 characters of a language's block become 0x80 to 0xff by subtracting a base. Initialize
 * picks the base from the language, or Load takes it from an image; before that, encoding and
 * decoding fail. A separator byte joins the characters within a token, so in concatenated tokens a
 * place without one is a boundary. The last tests cover the image bytes and loading an encoding by
 * its type name.
 */
#include "token/unicode_block_encoding.h"

#include <string>
#include <vector>

#include "base/log_sink.h"
#include "base/utf8.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/storage/image_test_util.h"
#include "token/token_encoding.h"
#include "token/token_value.h"

namespace i18n_input::engine::hmm {
namespace {

using ::testing::ElementsAre;

using engine::testing::ChunkOf;

// With `stored_form` the type name is written before the image; otherwise the encoding writes its
// own fields alone.
std::string Saved(const TokenEncodingInterface& encoding, bool stored_form) {
  bool ok = false;
  std::string bytes = engine::testing::WrittenBy(
      [&](StoragePersisterInterface* writer) {
        return stored_form ? SaveTokenEncoding(encoding, writer) : encoding.Save(writer);
      },
      &ok);
  EXPECT_TRUE(ok);
  return bytes;
}

// The base is 0x900 - 0x80 = 0x880, so U+0905 becomes the byte 0x85.
UnicodeBlockEncoding Devanagari(bool writes_separators = true) {
  UnicodeBlockEncoding encoding(writes_separators);
  EXPECT_TRUE(encoding.Initialize(kDevanagariLanguage));
  return encoding;
}

TEST(UnicodeBlockEncodingTest, EncodesEachCharacterAsOneByte) {
  const UnicodeBlockEncoding encoding = Devanagari();
  struct Case {
    std::string text;
    bool ok;
    std::string bytes;  // what is appended, also after a failure
  };
  // Output written before a fault stays, including a separator put out ahead of the character that
  // fails. U+0980 is 0x100 above the base and does not fit a byte; U+08FF is 0x7f above it, which
  // would read back as ASCII.
  for (const Case& c : {
           Case{"\xe0\xa4\x85", true, "\x85"},                       // U+0905
           Case{"a\xe0\xa4\x85", true, "a\t\x85"},                   // U+0061 U+0905
           Case{"abc", true, "a\tb\tc"},                             // ASCII gets separators too
           Case{"", true, ""}, Case{"a\xe0\xa6\x80", false, "a\t"},  // U+0980 lies past the block
           Case{"\xe0\xa3\xbf", false, ""},                          // U+08FF lies before it
           Case{"\xe0\xa4", false, ""},                              // cut short
           Case{"\xff", false, ""},                                  // malformed
       }) {
    // The leading ">" shows that Encode appends and does not clear the string.
    std::string out = ">";
    EXPECT_EQ(encoding.Encode(c.text.data(), static_cast<int>(c.text.size()), &out), c.ok)
        << c.text;
    EXPECT_EQ(out, ">" + c.bytes) << c.text;
  }

  std::string out;
  // The length counts UTF-8 bytes: one for "a" and three for U+0905.
  ASSERT_TRUE(Devanagari(false).Encode("a\xe0\xa4\x85", 4, &out));
  EXPECT_EQ(out, "a\x85");
}

TEST(UnicodeBlockEncodingTest, EveryLanguageMapsItsBlock) {
  struct Case {
    int language;
    uint32_t first;
  };
  for (const Case& c : {Case{kDevanagariLanguage, 0x900}, Case{kKoreanLanguage, 0x3130},
                        Case{kTamilLanguage, 0xb80}, Case{kBopomofoLanguage, 0x3105}}) {
    UnicodeBlockEncoding encoding;
    ASSERT_TRUE(encoding.Initialize(c.language));
    // These are the two ends of the block, bytes 0x80 and 0xff, so a base that is off by one fails
    // at one of them.
    for (uint32_t offset : {0u, 0x7fu}) {
      const std::string text = CodepointToUTF8(c.first + offset);
      std::string bytes;
      ASSERT_TRUE(encoding.Encode(text.data(), static_cast<int>(text.size()), &bytes));
      ASSERT_EQ(bytes, std::string(1, static_cast<char>(0x80 + offset)));
      std::string decoded;
      ASSERT_TRUE(encoding.Decode(bytes.data(), static_cast<int>(bytes.size()), &decoded));
      EXPECT_EQ(decoded, text);
    }
  }
}

TEST(UnicodeBlockEncodingTest, UnsupportedLanguageAndUninitialisedUseFail) {
  UnicodeBlockEncoding encoding;
  ScopedLogCapture log;
  EXPECT_FALSE(encoding.Initialize(10));
  EXPECT_THAT(log.messages(), ElementsAre("Unsupported language : 10"));
  EXPECT_EQ(encoding.base(), 0u);
  std::string out;
  std::vector<std::string> tokens;
  // Without a base even plain ASCII is refused.
  EXPECT_FALSE(encoding.Encode("a", 1, &out));
  EXPECT_FALSE(encoding.Decode("a", 1, &out));
  EXPECT_FALSE(encoding.DecodeTokens("a", 1, &tokens));

  // A failed initialisation keeps the block chosen before.
  ASSERT_TRUE(encoding.Initialize(kTamilLanguage));
  EXPECT_FALSE(encoding.Initialize(10));
  EXPECT_EQ(encoding.base(), 0xb00u);
}

TEST(UnicodeBlockEncodingTest, DecodeDropsSeparators) {
  std::string out;
  // Separators are dropped by an encoding that writes none itself: the flag governs writing, not
  // reading.
  ASSERT_TRUE(Devanagari(false).Decode("a\t\x85", 3, &out));
  EXPECT_EQ(out, "a\xe0\xa4\x85");
}

TEST(UnicodeBlockEncodingTest, DecodeTokensSplitsWhereNoSeparatorJoins) {
  const UnicodeBlockEncoding encoding = Devanagari();
  std::vector<std::string> tokens;
  // The tab joins 0x85 and 0x86 into one token; 0x87 follows without a tab and so starts the next.
  ASSERT_TRUE(encoding.DecodeTokens("\x85\t\x86\x87", 4, &tokens));
  EXPECT_THAT(tokens, ElementsAre("\xe0\xa4\x85\xe0\xa4\x86", "\xe0\xa4\x87"));

  // Encoded tokens concatenated decode back to the same tokens.
  std::string joined;
  // Encode puts separators between characters but not at the ends. The three tokens append as
  // "a\tb", then 85 09 86, then "c", and each bare join marks a boundary.
  for (const std::string token : {"ab", "\xe0\xa4\x85\xe0\xa4\x86", "c"}) {
    ASSERT_TRUE(encoding.Encode(token.data(), static_cast<int>(token.size()), &joined));
  }
  tokens.clear();
  ASSERT_TRUE(encoding.DecodeTokens(joined.data(), joined.size(), &tokens));
  EXPECT_THAT(tokens, ElementsAre("ab", "\xe0\xa4\x85\xe0\xa4\x86", "c"));

  // A separator needs a character on both sides; these begin with one, end with one, or double it.
  for (const std::string bad : {"\t\x85", "\x85\t", "\x85\t\t\x86"}) {
    tokens.clear();
    EXPECT_FALSE(encoding.DecodeTokens(bad.data(), bad.size(), &tokens)) << bad.size();
  }
  // The tokens before the fault stay.
  tokens.clear();
  EXPECT_FALSE(encoding.DecodeTokens("\x85\x86\t", 3, &tokens));
  EXPECT_EQ(tokens.size(), 2u);
}

TEST(UnicodeBlockEncodingTest, ImageBytes) {
  UnicodeBlockEncoding encoding(false);
  ASSERT_TRUE(encoding.Initialize(kKoreanLanguage));
  const std::string image = Saved(encoding, false);
  // Three little-endian slots of 8 bytes: the base 0x3130 - 0x80 = 0x30b0, the separator, and the
  // flag for writing separators. The length is given because the literal contains zero bytes.
  const std::string expected(
      "\xb0\x30\0\0\0\0\0\0"
      "\t\0\0\0\0\0\0\0"
      "\0\0\0\0\0\0\0\0",
      24);
  EXPECT_EQ(image, expected);

  const std::string stored = Saved(Devanagari(), true);
  // The name takes 24 bytes, a 4-byte length of 0x14 and 20 characters, and the image another 24.
  ASSERT_EQ(stored.size(), 48u);
  EXPECT_EQ(stored.substr(0, 24), std::string("\x14\0\0\0UnicodeBlockEncoding", 24));
  EXPECT_EQ(stored.substr(24),
            std::string("\x80\x08\0\0\0\0\0\0\t\0\0\0\0\0\0\0\x01\0\0\0\0\0\0\0", 24));
}

TEST(UnicodeBlockEncodingTest, LoadReplacesEveryField) {
  // Initialize is not called: the image alone supplies the base, '|' as separator and a clear
  // flag.
  UnicodeBlockEncoding loaded;
  const std::string image(
      "\x85\x30\0\0\0\0\0\0"
      "|\0\0\0\0\0\0\0"
      "\0\0\0\0\0\0\0\0",
      24);
  EXPECT_EQ(loaded.Load(ChunkOf(image)), 24u);
  EXPECT_EQ(loaded.base(), 0x3085u);
  std::string out;
  ASSERT_TRUE(loaded.Encode("ab", 2, &out));
  EXPECT_EQ(out, "ab");  // the flag came from the image: no separator
  std::vector<std::string> tokens;
  // The loaded '|' still joins characters on reading, although Encode writes none.
  ASSERT_TRUE(loaded.DecodeTokens("a|b", 3, &tokens));
  EXPECT_THAT(tokens, ElementsAre("ab"));

  // Too short for the flag: refused, nothing changes.
  UnicodeBlockEncoding kept = Devanagari();
  EXPECT_EQ(kept.Load(ChunkOf(image.substr(0, 16))), 0u);
  EXPECT_EQ(kept.base(), 0x880u);
}

TEST(TokenEncodingTest, LoadTokenEncodingChecksWhatFits) {
  const std::string stored = Saved(Devanagari(), true);
  // Drops the name's length and characters, 4 + 20 bytes.
  const std::string image = stored.substr(24);

  // The caller has read the name; the image starts at the position.
  const std::string item = "12345678" + image + "tail";
  size_t position = 8;
  auto encoding = LoadTokenEncoding(ChunkOf(item), UnicodeBlockEncoding::kTypeName, 8, &position);
  ASSERT_NE(encoding, nullptr);
  // The position moves past the image, 8 + 24 = 32, and "tail" is left for the caller.
  EXPECT_EQ(position, 32u);
  EXPECT_EQ(encoding->GetTypeName(), UnicodeBlockEncoding::kTypeName);

  struct Case {
    std::string bytes;
    size_t position;
  };
  // 17 bytes reach into the flag's slot, but rounded up to a multiple of 8 the image needs 24.
  // With 10 bytes the flag is missing altogether.
  for (const Case& c : {Case{image.substr(0, 17), 0},  // the rounded image passes the end
                        Case{image, 25},               // the position passes the end
                        Case{image.substr(0, 10), 0}}) {
    size_t at = c.position;
    EXPECT_EQ(LoadTokenEncoding(ChunkOf(c.bytes), UnicodeBlockEncoding::kTypeName, 8, &at),
              nullptr);
    // A refused load leaves the position where the caller set it.
    EXPECT_EQ(at, c.position);
  }

  ScopedLogCapture log;
  size_t at = 0;
  EXPECT_EQ(LoadTokenEncoding(ChunkOf(image), "NoSuchEncoding", 8, &at), nullptr);
  EXPECT_EQ(at, 0u);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
