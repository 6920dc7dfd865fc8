#include "token/dictionary/korean_token_dictionary.h"

#include <memory>
#include <string>
#include <vector>

#include "base/log_sink.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/token/token_kind_testing.h"
#include "token/dictionary/hangul_keystrokes.h"
#include "tools/token/korean_token_dictionary_writer.h"
#include "tools/token/trie_token_images.h"

namespace i18n_input::engine::hmm {
namespace {

using testing::ChunkOf;
using ::testing::ElementsAre;
using testing::ExpectEveryCutRefused;
using testing::NodesOfLevel;
using testing::PushedToken;
using testing::SavedImage;
using testing::SourceEdge;
using testing::TargetEdge;
using testing::U32;

// Hangul Compatibility Jamo.
constexpr char kG[] = "\xe3\x84\xb1";   // U+3131
constexpr char kN[] = "\xe3\x84\xb4";   // U+3134
constexpr char kB[] = "\xe3\x85\x82";   // U+3142
constexpr char kS[] = "\xe3\x85\x85";   // U+3145
constexpr char kH[] = "\xe3\x85\x8e";   // U+314E
constexpr char kA[] = "\xe3\x85\x8f";   // U+314F
constexpr char kAe[] = "\xe3\x85\x90";  // U+3150
constexpr char kO[] = "\xe3\x85\x97";   // U+3157
// Syllables.
constexpr char kHan[] = "\xed\x95\x9c";    // U+D55C
constexpr char kGwaen[] = "\xea\xb4\x9c";  // U+AD1C
constexpr char kGabs[] = "\xea\xb0\x92";   // U+AC12

std::string Keys(std::initializer_list<const char*> keys) {
  std::string text;
  for (const char* key : keys) text += key;
  return text;
}

TEST(HangulKeystrokesTest, SyllablesAreSpelledAsTheirKeys) {
  const struct {
    std::string text;
    bool ok;
    std::string keystrokes;
  } kCases[] = {
      {kHan, true, Keys({kH, kA, kN})},
      {kGwaen, true, Keys({kG, kO, kAe, kN})},                         // compound vowel
      {kGabs, true, Keys({kG, kA, kB, kS})},                           // compound final
      {"\xea\xb0\x80", true, Keys({kG, kA})},                          // U+AC00, no final
      {"\xed\x9e\xa3", true, "\xe3\x85\x8e\xe3\x85\xa3\xe3\x85\x8e"},  // U+D7A3, the last
      {std::string(kHan) + kGabs, true, Keys({kH, kA, kN, kG, kA, kB, kS})},
      {"", true, ""},
      {"abc", false, ""},
      {std::string(kHan) + "a", false, ""},
      {"\xed\x9e\xa4", false, ""},  // U+D7A4, past the syllables
      {"\xea\xb0", false, ""},      // cut off
  };
  for (const auto& c : kCases) {
    std::string keystrokes;
    EXPECT_EQ(AppendHangulKeystrokes(c.text, &keystrokes), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(keystrokes, c.keystrokes) << c.text;
    }
  }
}

constexpr uint32_t kCategory = 4u << 28;

// Tokens han (7), gabs (8), "abc" (9) and "%" (10) in category 4 and language 9.
std::unique_ptr<KoreanTokenDictionary> Fixture(bool reversed) {
  const std::string image = KoreanTokenDictionaryImage({{Keys({kH, kA, kN}), 7 | kCategory},
                                                        {Keys({kG, kA, kB, kS}), 8 | kCategory},
                                                        {"abc", 9 | kCategory},
                                                        {"%", 10 | kCategory}},
                                                       4, 9, reversed);
  return LoadedFromImage<KoreanTokenDictionary>(image);
}

TEST(KoreanTokenDictionaryTest, SyllablesFindTheirKeystrokeTokens) {
  for (bool reversed : {true, false}) {
    auto dictionary = Fixture(reversed);
    ASSERT_NE(dictionary, nullptr);
    EXPECT_EQ(dictionary->GetTypeName(), "KoreanTokenDictionary");
    EXPECT_EQ(dictionary->GetCategory(), 4);
    EXPECT_EQ(dictionary->GetLanguage(), 9);
    EXPECT_TRUE(dictionary->IsUsingReversedToken());
    auto iterator = dictionary->NewIterator();
    ASSERT_NE(iterator, nullptr);

    TokenValue han = PushedToken(iterator.get(), kHan);
    EXPECT_EQ(han.id, 7 | kCategory) << reversed;
    EXPECT_EQ(han.language, 9);
    // The text is the key: a space and the keystrokes in reading order.
    EXPECT_EQ(han.text, " " + Keys({kH, kA, kN})) << reversed;
    EXPECT_EQ(PushedToken(iterator.get(), kGabs).id, 8 | kCategory);
    // Not Hangul: pushed as it is, reversed by the caller for a reversed trie.
    EXPECT_EQ(PushedToken(iterator.get(), reversed ? "cba" : "abc").id, 9 | kCategory);
    EXPECT_EQ(PushedToken(iterator.get(), kGwaen).id, 0u);

    TokenValue value = han;
    ASSERT_TRUE(dictionary->GetTokenKey(&value));
    EXPECT_EQ(value.text, " " + Keys({kH, kA, kN}));
    // The string is the keystrokes reversed, whichever way the trie stores them.
    std::string out;
    ASSERT_TRUE(dictionary->GetTokenString(han, &out));
    EXPECT_EQ(out, Keys({kN, kA, kH}));
    EXPECT_FALSE(dictionary->GetTokenString(TokenValue{"", 11 | kCategory, 9, false}, &out));
    ASSERT_TRUE(
        dictionary->GetTokenString(TokenValue{"", 0xac00 | kCodePointTokenBit, 9, false}, &out));
    EXPECT_EQ(out, "\xea\xb0\x80");
  }
}

TEST(KoreanTokenDictionaryTest, ReversedTrieIsSearchedWithReversedKeystrokes) {
  auto dictionary = Fixture(/*reversed=*/true);
  auto iterator = dictionary->NewIterator();
  // Pushing the keys one by one, as a caller of a reversed dictionary does: last key first.
  ASSERT_TRUE(iterator->Push(-1, 26, kN));
  ASSERT_TRUE(iterator->Push(-1, 26, kA));
  ASSERT_TRUE(iterator->Push(-1, 26, kH));
  EXPECT_EQ(iterator->GetDepth(), 3);
  TokenValue value;
  ASSERT_TRUE(iterator->GetTokenValue(&value));
  EXPECT_EQ(value.id, 7 | kCategory);
  EXPECT_FALSE(iterator->Push(5, 26, kA));   // another category
  EXPECT_FALSE(iterator->Push(-1, 10, kA));  // another language
  EXPECT_FALSE(iterator->Push(-1, 26, "z"));
  EXPECT_EQ(iterator->GetScore(), 0.0f);
  EXPECT_FALSE(iterator->Flush());
}

TEST(KoreanTokenDictionaryTest, TargetTokens) {
  auto dictionary = Fixture(true);
  auto iterator = dictionary->NewIterator();
  ASSERT_TRUE(iterator->Push(-1, 26, kHan));
  EXPECT_FALSE(iterator->PushTargetToken(-1, 26, "x"));  // after a push
  iterator->Reset();
  EXPECT_FALSE(iterator->PushTargetToken(-1, 26, "xy"));
  ASSERT_TRUE(iterator->PushTargetToken(-1, 9, kHan));
  EXPECT_EQ(iterator->GetDepth(), 1);
  EXPECT_FALSE(iterator->Push(-1, 26, kHan));
  EXPECT_FALSE(iterator->PushTargetToken(-1, 26, kHan));
  EXPECT_FALSE(iterator->Done());
  // A value that held another token gets all of this one.
  TokenValue value{"stale", 1, 1, true};
  ASSERT_TRUE(iterator->GetTokenValue(&value));
  EXPECT_EQ(value.id, 0xd55c | kCodePointTokenBit | kCategory);
  EXPECT_EQ(value.language, 9);
  EXPECT_EQ(value.text, kHan);
  EXPECT_FALSE(value.flag);
  iterator->Next();
  EXPECT_TRUE(iterator->Done());
  EXPECT_FALSE(iterator->GetTokenValue(&value));
  EXPECT_EQ(iterator->GetDepth(), 1);
  EXPECT_TRUE(iterator->Pop());
  EXPECT_EQ(iterator->GetDepth(), 0);
  EXPECT_TRUE(iterator->Push(-1, 26, kHan));
  value = TokenValue{"stale", 1, 1, true};
  ASSERT_TRUE(iterator->GetTokenValue(&value));
  EXPECT_FALSE(value.flag);
}

TEST(KoreanTokenDictionaryTest, KeysOfTheEmptyKeyTokenAndParsing) {
  auto dictionary = Fixture(true);
  TokenValue percent{"x", 10 | kCategory, 9, false};
  ASSERT_TRUE(dictionary->GetTokenKey(&percent));
  EXPECT_EQ(percent.text, "");
  TokenValue abc{"", 9 | kCategory, 9, false};
  ASSERT_TRUE(dictionary->GetTokenKey(&abc));
  EXPECT_EQ(abc.text, " abc");
  TokenValue missing{"", 12, 9, false};
  EXPECT_FALSE(dictionary->GetTokenKey(&missing));

  std::vector<std::string> tokens;
  std::vector<uint32_t> languages;
  int32_t pos = 0;
  EXPECT_TRUE(dictionary->ParseTokenKey(0, " ab  cd", &pos, &tokens, &languages));
  EXPECT_EQ(pos, 7);
  EXPECT_THAT(tokens, ElementsAre("cd", "ab"));
  EXPECT_THAT(languages, ElementsAre(9u, 9u));
}

TEST(KoreanTokenDictionaryTest, BreadthFirstWalksTheTrieWithoutDecomposing) {
  auto dictionary = Fixture(/*reversed=*/true);
  auto iterator = dictionary->NewBFSIterator();
  ASSERT_NE(iterator, nullptr);
  {
    ScopedLogCapture log;
    iterator->Expand(TargetEdge(0, 1, kN, 26));
    EXPECT_THAT(log.messages(),
                ElementsAre("TargetToken is not supported in BFS iterator by now."));
  }
  BFSExpandEdge root = SourceEdge(0, 1, kN, 0, -1.0f);
  root.start_at_root = true;
  iterator->Expand(root);
  iterator->Expand(SourceEdge(1, 2, kA, 0, -0.5f));
  iterator->Expand(SourceEdge(2, 3, kH, 0, -0.25f));
  BFSExpandEdge other_language = SourceEdge(2, 3, kH);
  other_language.language = 10;
  iterator->Expand(other_language);
  BFSExpandEdge syllable = SourceEdge(0, 3, kHan);  // not decomposed: no such key
  syllable.start_at_root = true;
  iterator->Expand(syllable);
  auto nodes = NodesOfLevel(iterator.get(), 3);
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].value.id, 7 | kCategory);
  EXPECT_EQ(nodes[0].value.text, " " + Keys({kH, kA, kN}));
  EXPECT_FLOAT_EQ(nodes[0].score, -1.75f);
  EXPECT_EQ(nodes[0].span, std::make_pair(0u, 3u));
  EXPECT_EQ(nodes[0].path.size(), 3u);
  iterator->MoveToLevel(3);
  EXPECT_EQ(iterator->Rollback(3), -1);
  EXPECT_TRUE(NodesOfLevel(iterator.get(), 3).empty());
}

TEST(KoreanTokenDictionaryTest, ADamagedImageIsRefusedAndChangesNothing) {
  const std::string image =
      KoreanTokenDictionaryImage({{"ab", 3}, {"c", 4}, {"%", 5}}, 2, 9, /*reversed=*/false);
  ASSERT_FALSE(image.empty());
  // The image ends in category, language and flag, and reloads into the same bytes.
  EXPECT_EQ(image.substr(image.size() - 12), U32(2) + U32(9) + U32(0));
  KoreanTokenDictionary dictionary;
  EXPECT_EQ(dictionary.GetCategory(), kNoCategory);
  EXPECT_EQ(dictionary.NewIterator(), nullptr);
  EXPECT_EQ(dictionary.NewBFSIterator(), nullptr);
  EXPECT_EQ(SavedImage(dictionary), "");
  ASSERT_EQ(dictionary.Load(ChunkOf(image)), image.size());
  EXPECT_EQ(SavedImage(dictionary), image);
  EXPECT_EQ(dictionary.GetSerializedSize(), image.size());

  ExpectEveryCutRefused(&dictionary, image);
  // Tables that don't hold one token per key.
  const std::string short_tables =
      KoreanTokenDictionaryImage({{"ab", 3}, {"c", 4}, {"d", 4}}, 2, 9, false);
  ASSERT_FALSE(short_tables.empty());
  EXPECT_EQ(dictionary.Load(ChunkOf(short_tables)), 0u);
  EXPECT_EQ(SavedImage(dictionary), image);
  EXPECT_EQ(dictionary.GetCategory(), 2);
}

TEST(KoreanTokenDictionaryTest, AValueTooShortForAnIdIsNoToken) {
  // A trie whose one value is two bytes; the image is otherwise sound.
  std::string image = KoreanTokenDictionaryImage({{"ab", 3}}, 0, 9, false);
  ASSERT_FALSE(image.empty());
  // The trie header holds the value size at bytes 8 to 15: shrink it from 4 to 2.
  ASSERT_EQ(image.substr(8, 8), std::string("\x04\0\0\0\0\0\0\0", 8));
  image[8] = 2;
  KoreanTokenDictionary dictionary;
  ASSERT_NE(dictionary.Load(ChunkOf(image)), 0u);
  auto iterator = dictionary.NewIterator();
  ASSERT_TRUE(iterator->Push(-1, 26, "ab"));
  TokenValue value;
  EXPECT_FALSE(iterator->GetTokenValue(&value));
}

}  // namespace
}  // namespace i18n_input::engine::hmm
