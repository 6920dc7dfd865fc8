/*
 * Checks how token values compare and order, how category and language filters match, and how ids
 * turn into key bytes and back. A key value is the index or code point shifted left by one, with
 * the low bit set for a code point, written as a varint. It leaves out the category, so the reader
 * has to supply it.
 */
#include "token/token_value.h"

#include <map>
#include <string>

#include "gtest/gtest.h"
#include "token/token_key.h"

namespace i18n_input::engine::hmm {
namespace {

TEST(TokenValueTest, EqualityAndOrderLeaveTheTextOut) {
  TokenValue a{"ab", 5, 9, false};
  TokenValue b{"zz", 5, 9, false};
  EXPECT_EQ(a, b);
  b.flag = true;
  EXPECT_NE(a, b);
  EXPECT_LT(a, b);

  // Language orders first, as a signed number; then the id, unsigned.
  const TokenValue low_language{"", 0xffffffffu, 5, true};
  const TokenValue any_language{"", 0, kAnyLanguage, false};
  const TokenValue negative_language{"", 0, -1, false};
  EXPECT_LT(low_language, any_language);
  EXPECT_LT(negative_language, low_language);
  EXPECT_LT((TokenValue{"", 1, 9, false}), (TokenValue{"", 0x80000000u, 9, false}));

  std::map<TokenValue, int> by_token;
  by_token[a] = 1;
  // The two values compare equal, so this overwrites the 1, and the map keeps its first key with
  // the text "ab".
  by_token[TokenValue{"other text", 5, 9, false}] = 2;
  EXPECT_EQ(by_token.size(), 1u);

  const TokenValue fresh;
  EXPECT_TRUE(fresh.text.empty());
  EXPECT_EQ(fresh.id, 0u);
  EXPECT_EQ(fresh.language, kAnyLanguage);
  EXPECT_FALSE(fresh.flag);
}

TEST(TokenValueTest, FiltersTakeAnyOnEitherSide) {
  struct Case {
    int32_t dictionary;
    int32_t argument;
    bool accepted;
  };
  // kNoCategory is no wildcard: dictionaries of category 0 and 7 refuse it, and only -1 takes it.
  for (const Case& c :
       {Case{-1, 3, true}, Case{3, -1, true}, Case{3, 3, true}, Case{3, 4, false},
        Case{0, kNoCategory, false}, Case{7, kNoCategory, false}, Case{-1, kNoCategory, true}}) {
    EXPECT_EQ(CategoryAccepts(c.dictionary, c.argument), c.accepted)
        << c.dictionary << " " << c.argument;
  }
  EXPECT_TRUE(LanguageAccepts(kAnyLanguage, 9));
  EXPECT_TRUE(LanguageAccepts(9, kAnyLanguage));
  EXPECT_TRUE(LanguageAccepts(9, 9));
  EXPECT_FALSE(LanguageAccepts(9, 35));
}

TEST(TokenKeyTest, KeysOfIdsAndBack) {
  struct Case {
    uint32_t id;
    std::string key;
  };
  // 63 * 2 = 126 still fits the seven bits of one varint byte, while 64 * 2 = 128 needs two.
  for (const Case& c :
       {Case{5, "\x0a"}, Case{MakeCodePointTokenId(0x61, 0), "\xc3\x01"},
        Case{MakeCodePointTokenId(0xe9, 2), "\xd3\x03"}, Case{63, "\x7e"}, Case{64, "\x80\x01"}}) {
    std::string key = "prefix";
    AppendTokenKey(c.id, &key);
    EXPECT_EQ(key, "prefix" + c.key) << c.id;
  }

  // The key bytes 0x0A 0xC3 0x01 parsed for category 2.
  const std::string key = "\x0a\xc3\x01";
  int32_t pos = 0;
  uint32_t key_value = 0;
  ASSERT_TRUE(ReadTokenKeyValue(key, &pos, &key_value));
  EXPECT_EQ(TokenIdOfKeyValue(key_value, 2), 0x20000005u);
  ASSERT_TRUE(ReadTokenKeyValue(key, &pos, &key_value));
  // C3 01 is 195: the low bit marks a code point, and 195 >> 1 is 0x61.
  EXPECT_EQ(TokenIdOfKeyValue(key_value, 2), 0x21000061u);
  EXPECT_EQ(pos, 3);
  EXPECT_FALSE(ReadTokenKeyValue(key, &pos, &key_value));
  EXPECT_EQ(pos, 3);

  // A varint cut short moves nothing.
  const std::string cut = "\x80";
  pos = 0;
  EXPECT_FALSE(ReadTokenKeyValue(cut, &pos, &key_value));
  EXPECT_EQ(pos, 0);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
