/*
 * Checks a dictionary that maps single characters to token ids, from its saved bytes up to its
 * depth-first and breadth-first walks. Every test starts from BuildVariants, and some repeat their
 * checks on a copy that went through SavedImage and Load, so writer and reader have to agree. The
 * expected keys are varints: twice the index for a stored token, twice the code point plus one for
 * a target character. Index 7 is therefore the byte 0x0e and index 9 is 0x12.
 */
#include "token/dictionary/simple_mapping_token_dictionary.h"

#include <memory>
#include <string>
#include <vector>

#include "base/log_sink.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/token/token_kind_testing.h"
#include "token/dictionary/simple_mapping_token_dictionary_builder.h"

namespace i18n_input::engine::hmm {
namespace {

using testing::ChunkOf;
using ::testing::ElementsAre;
using testing::ExpectEveryCutRefused;
using testing::NodesOfLevel;
using ::testing::Pair;
using testing::PushedToken;
using testing::SavedImage;
using testing::SourceEdge;
using testing::TargetEdge;
using testing::U32;

using Entry = TokenDictionaryBuilderInterface::Entry;
using Options = TokenDictionaryBuilderInterface::Options;

constexpr uint32_t kCategoryOne = 1u << 28;

// a -> 7 and A -> 7 (case sensitive), b -> 9, in category 1 and language 9.
std::unique_ptr<TokenDictionaryInterface> BuildVariants(bool case_sensitive = true) {
  // The order matters: both spellings share index 7, and the way back from 7 gives the later
  // entry, so swapping them would turn the expected "A" into "a".
  std::vector<Entry> entries = {{"a", 7, 0, {}}, {"A", 7, 0, {}}, {"b", 9, 0, {}}};
  if (!case_sensitive) entries.erase(entries.begin() + 1);
  return SimpleMappingTokenDictionaryBuilder().Build(Options{1, case_sensitive, 9, true}, &entries);
}

std::unique_ptr<SimpleMappingTokenDictionary> Reloaded(const TokenDictionaryInterface& built) {
  auto loaded = std::make_unique<SimpleMappingTokenDictionary>();
  // Load answers the number of bytes it took and 0 for a refused image, which becomes null here so
  // that a test can assert on it.
  if (loaded->Load(ChunkOf(SavedImage(built))) == 0) return nullptr;
  return loaded;
}

TEST(SimpleMappingTokenDictionaryTest, StoresCharactersBesideTheirIds) {
  auto built = BuildVariants();
  ASSERT_NE(built, nullptr);
  const uint32_t id = 7 | kCategoryOne;
  const uint32_t b = 9 | kCategoryOne;
  // Characters a, A, b in 7 bits; ids in 29 bits, crossing a word.
  const uint64_t ids = uint64_t{id} | uint64_t{id} << 29 | uint64_t{b} << 58;
  // Four header words are followed by two packed tables, each written as a count, the bits per
  // item, the data words and a zero word. Three 7-bit characters take 21 bits and fit one word;
  // three 29-bit ids take 87 and need three. The last id starts at bit 58, so its low 6 bits end
  // the second word and b >> 6 fills the third. That makes 14 words, or 56 bytes.
  const std::string image = U32(1) + U32(9) + U32(1) + U32(1) + U32(3) + U32(7) +
                            U32('a' | 'A' << 7 | 'b' << 14) + U32(0) + U32(3) + U32(29) +
                            U32(static_cast<uint32_t>(ids)) +
                            U32(static_cast<uint32_t>(ids >> 32)) + U32(b >> 6) + U32(0);
  EXPECT_EQ(SavedImage(*built), image);
  EXPECT_EQ(built->GetSerializedSize(), image.size());
  EXPECT_EQ(built->GetTypeName(), "SimpleMappingTokenDictionary");
}

TEST(SimpleMappingTokenDictionaryTest, CharactersThatShareATokenShareItsKey) {
  auto built = BuildVariants();
  ASSERT_NE(built, nullptr);
  auto loaded = Reloaded(*built);
  ASSERT_NE(loaded, nullptr);
  // A freshly built dictionary answers as the reloaded one does.
  for (const TokenDictionaryInterface* dictionary :
       {built.get(), static_cast<TokenDictionaryInterface*>(loaded.get())}) {
    auto iterator = dictionary->NewIterator();
    ASSERT_NE(iterator, nullptr);
    for (const std::string text : {"a", "A"}) {
      const TokenValue value = PushedToken(iterator.get(), text);
      EXPECT_EQ(value.id, 0x10000007u) << text;
      EXPECT_EQ(value.text, "\x0e") << text;
      EXPECT_EQ(value.language, 9);
    }
    std::string out;
    EXPECT_TRUE(dictionary->GetTokenString(TokenValue{"", 7 | kCategoryOne, 9, false}, &out));
    EXPECT_EQ(out, "A");  // the later entry's character

    const TokenValue pair = PushedToken(iterator.get(), "aA");
    // No entry holds two characters, so the id is made on the fly and its exact index is left
    // open. What the token stands for is in its key, one value per character.
    EXPECT_GE(pair.id & kTokenIndexMask, kOnTheFlyTokenIndexBase);
    EXPECT_EQ(pair.id & ~kTokenIndexMask, kPushedSourceTokenBit | kCategoryOne);
    EXPECT_EQ(pair.text, "\x0e\x0e");
    EXPECT_TRUE(dictionary->GetTokenString(pair, &out));
    EXPECT_EQ(out, "AA");
    TokenValue bad_key = pair;
    bad_key.text = "\x0e\x0c";  // index 6 has no entry
    // The id is still the one of the pair, so for such a token the key decides. The "AA" left in
    // out has to be cleared on failure.
    EXPECT_FALSE(dictionary->GetTokenString(bad_key, &out));
    EXPECT_EQ(out, "");

    EXPECT_EQ(PushedToken(iterator.get(), "c").id, 0u);
    EXPECT_EQ(PushedToken(iterator.get(), "ab", /*target=*/true).id, 0u);
    // A character cut off after the first is not one character either.
    EXPECT_EQ(PushedToken(iterator.get(), "x\xc3", /*target=*/true).id, 0u);
    const TokenValue target = PushedToken(iterator.get(), "x", true, 35);
    EXPECT_EQ(target.id, 'x' | kCodePointTokenBit | kCategoryOne);
    // A target token takes the language of the push, but the category of the dictionary.
    EXPECT_EQ(target.language, 35);
    EXPECT_EQ(target.text, "\xf1\x01");  // the varint of 'x' * 2 + 1
  }
}

TEST(SimpleMappingTokenDictionaryTest, EachPushKeepsOnlyItsOwnKey) {
  auto built = BuildVariants();
  auto iterator = built->NewIterator();
  TokenValue value;
  ASSERT_TRUE(iterator->Push(-1, 26, "a"));
  // One push makes the whole token, so a second is refused until the first is popped.
  EXPECT_FALSE(iterator->Push(-1, 26, "b"));
  ASSERT_TRUE(iterator->Pop());
  ASSERT_TRUE(iterator->Push(-1, 26, "b"));
  ASSERT_TRUE(iterator->GetTokenValue(&value));
  EXPECT_EQ(value.text, "\x12");
  iterator->Reset();
  ASSERT_TRUE(iterator->PushTargetToken(-1, 26, "a"));
  ASSERT_TRUE(iterator->GetTokenValue(&value));
  // Reset drops the pushed "b", so no Pop is needed first. 97 * 2 + 1 is 195, which as a varint is
  // 0xc3 0x01.
  EXPECT_EQ(value.text, "\xc3\x01");
}

TEST(SimpleMappingTokenDictionaryTest, KeysAndParsing) {
  auto dictionary = BuildVariants();
  TokenValue value{"", 9 | kCategoryOne, 9, false};
  ASSERT_TRUE(dictionary->GetTokenKey(&value));
  EXPECT_EQ(value.text, "\x12");
  value.id = 'z' | kCodePointTokenBit;
  ASSERT_TRUE(dictionary->GetTokenKey(&value));
  EXPECT_EQ(value.text, "\xf5\x01");
  value.id = 8;
  EXPECT_FALSE(dictionary->GetTokenKey(&value));

  std::vector<std::string> tokens;
  std::vector<uint32_t> languages;
  int32_t pos = 0;
  // The category passed is 5, not the dictionary's 1, and the parse still succeeds. The key of "z"
  // takes two bytes, so three tokens move pos to 4.
  EXPECT_TRUE(dictionary->ParseTokenKey(5, "\x0e\xf5\x01\x12", &pos, &tokens, &languages));
  EXPECT_EQ(pos, 4);
  EXPECT_THAT(tokens, ElementsAre("A", "z", "b"));
  EXPECT_THAT(languages, ElementsAre(9u, 9u, 9u));
  // A key value without a string stops the parse before it.
  tokens.clear();
  pos = 0;
  EXPECT_FALSE(dictionary->ParseTokenKey(1, "\x12\x10\x0e", &pos, &tokens, &languages));
  // 0x12 is index 9, but 0x10 is index 8, which has no entry. The "b" already parsed stays in the
  // list and 0x0e is not reached.
  EXPECT_EQ(pos, 1);
  EXPECT_THAT(tokens, ElementsAre("b"));
}

TEST(SimpleMappingTokenDictionaryTest, BreadthFirstMapsEachEdge) {
  auto dictionary = BuildVariants(/*case_sensitive=*/false);
  ASSERT_NE(dictionary, nullptr);
  auto iterator = dictionary->NewBFSIterator();
  ASSERT_NE(iterator, nullptr);
  std::string text = "A";
  iterator->Expand(SourceEdge(0, 1, text, 3, -1.0f));  // lower-cased before it is judged
  // The string is reused after Expand to show that the node made from it no longer depends on it.
  text = "c";
  iterator->Expand(SourceEdge(0, 1, "ab", 4, -2.0f));
  iterator->Expand(SourceEdge(0, 1, "ac", 5));
  BFSExpandEdge other_category = SourceEdge(0, 1, "a");
  other_category.category = 2;
  iterator->Expand(other_category);
  {
    ScopedLogCapture log;
    iterator->Expand(TargetEdge(0, 1, "a", 26));
    EXPECT_THAT(log.messages(),
                ElementsAre("TargetToken is not supported in BFS iterator by now."));
  }
  auto nodes = NodesOfLevel(iterator.get(), 1);
  // Two of the five edges leave a node. The others fail on the unmapped "c", on category 2 and on
  // being target text.
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].value.id, 0x10000007u);
  EXPECT_EQ(nodes[0].value.text, "\x0e");
  EXPECT_EQ(nodes[0].value.language, 9);
  EXPECT_FLOAT_EQ(nodes[0].score, -1.0f);
  EXPECT_THAT(nodes[0].span, Pair(0u, 1u));
  EXPECT_THAT(nodes[0].path, ElementsAre(Pair(1u, 3u)));
  EXPECT_GE(nodes[1].value.id & kTokenIndexMask, kOnTheFlyTokenIndexBase);
  EXPECT_EQ(nodes[1].value.text, "\x0e\x12");
  // A handle holds the level from bit 16 up and the place within that level below, so this is the
  // second node of level 1. The handles tried next name a missing level and a missing place.
  EXPECT_EQ(nodes[1].handle, uint64_t{1} << 16 | 1);
  float score;
  EXPECT_FALSE(iterator->GetNodeScore(uint64_t{2} << 16 | 1, &score));
  EXPECT_FALSE(iterator->GetNodeScore(uint64_t{1} << 16 | 2, &score));
  EXPECT_EQ(iterator->Rollback(0), -1);
  EXPECT_TRUE(NodesOfLevel(iterator.get(), 1).empty());
}

TEST(SimpleMappingTokenDictionaryTest, ADamagedImageIsRefusedAndChangesNothing) {
  auto built = BuildVariants();
  const std::string image = SavedImage(*built);
  auto dictionary = Reloaded(*built);
  ASSERT_NE(dictionary, nullptr);
  SimpleMappingTokenDictionary fresh;
  EXPECT_EQ(fresh.GetCategory(), kNoCategory);
  EXPECT_EQ(fresh.NewIterator(), nullptr);
  ExpectEveryCutRefused(dictionary.get(), image);
  // Tables of different lengths, and of none.
  const std::string header = image.substr(0, 16);
  // Two 8-bit characters against one 4-bit id: the tables must pair up one to one, so this is
  // refused although each is complete by itself.
  const std::string two_characters = U32(2) + U32(8) + U32('x' | 'y' << 8) + U32(0);
  const std::string one_id = U32(1) + U32(4) + U32(5) + U32(0);
  const std::string none = U32(0) + U32(0);
  for (const std::string& damaged : {header + two_characters + one_id, header + none + none}) {
    EXPECT_EQ(fresh.Load(ChunkOf(damaged)), 0u);
    EXPECT_EQ(fresh.GetCategory(), kNoCategory);
    EXPECT_EQ(fresh.NewIterator(), nullptr);
    // The loaded dictionary gets the same bytes, because a refusal must leave its old content in
    // use, as the checks after the loop confirm.
    EXPECT_EQ(dictionary->Load(ChunkOf(damaged)), 0u);
  }
  EXPECT_EQ(dictionary->GetCategory(), 1);
  EXPECT_EQ(PushedToken(dictionary->NewIterator().get(), "A").id, 0x10000007u);

  std::vector<Entry> no_entries;
  ScopedLogCapture log;
  EXPECT_EQ(SimpleMappingTokenDictionaryBuilder().Build(Options{}, &no_entries), nullptr);
  EXPECT_TRUE(log.Contains("at least one entry"));
}

}  // namespace
}  // namespace i18n_input::engine::hmm
