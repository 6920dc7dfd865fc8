#include "token/dictionary/token_lookup.h"

#include <memory>
#include <string>
#include <vector>

#include "base/log_sink.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/token/fake_token_dictionary.h"
#include "tests/token/token_test_support.h"
#include "token/token_key.h"

namespace i18n_input::engine::hmm {
namespace {

using testing::BuildTrieTokenDictionary;
using testing::ChunkOf;
using ::testing::ElementsAre;
using testing::FakeTokenDictionary;
using testing::FakeTokenDictionaryContents;
using ::testing::IsEmpty;
using testing::MakeTokenOptions;

std::vector<uint32_t> IdsOf(const std::vector<TokenValue>& values) {
  std::vector<uint32_t> ids;
  for (const TokenValue& value : values) ids.push_back(value.id);
  return ids;
}

std::unique_ptr<FakeTokenDictionary> Fake(const FakeTokenDictionaryContents& contents) {
  auto fake = std::make_unique<FakeTokenDictionary>();
  EXPECT_NE(fake->Load(ChunkOf(FakeTokenDictionary::ImageOf(contents))), 0u);
  return fake;
}

class TokenLookupTest : public ::testing::Test {
 protected:
  // Token strings are kept reversed, as the trie kind says it does.
  std::unique_ptr<TokenDictionaryInterface> dictionary_ = BuildTrieTokenDictionary(
      MakeTokenOptions(0, true, 9), {{"ba", 1, 0, {}}, {"c", 2, 0, {}}, {"z", 0, 0, {}}});
};

TEST_F(TokenLookupTest, LookupTokensListsThemLastToFirst) {
  std::vector<TokenValue> out;
  ASSERT_TRUE(LookupTokens(dictionary_.get(), true, {"ab", "c"}, {9, 9}, &out));
  EXPECT_THAT(IdsOf(out), ElementsAre(2u, 1u));
  EXPECT_EQ(out[0].text, "\x04");

  // Stops at the first token that is missing; the rest keep default values.
  ScopedLogCapture log;
  out.clear();
  EXPECT_FALSE(LookupTokens(dictionary_.get(), true, {"ab", "q", "c"}, {9, 9, 9}, &out));
  EXPECT_THAT(IdsOf(out), ElementsAre(2u, 0u, 0u));
  EXPECT_THAT(log.messages(), ElementsAre("Failed to look up token: q, language: 9, is_source: 1"));

  EXPECT_FALSE(LookupTokens(dictionary_.get(), true, {"ab"}, {9}, nullptr));
  EXPECT_FALSE(LookupTokens(dictionary_.get(), true, {"ab", "c"}, {9}, &out));
  EXPECT_FALSE(LookupTokens(nullptr, true, {"ab"}, {9}, &out));
}

TEST_F(TokenLookupTest, LookupTokenLeavesTheIteratorAsItWas) {
  auto iterator = dictionary_->NewIterator();
  TokenValue value;
  ScopedLogCapture log;
  // The token is logged as given, not as pushed.
  EXPECT_FALSE(LookupToken(iterator.get(), "xy", true, 9, true, &value));
  EXPECT_THAT(log.messages(),
              ElementsAre("Failed to look up token: xy, language: 9, is_source: 1"));
  EXPECT_EQ(iterator->GetDepth(), 0);
  ASSERT_TRUE(LookupToken(iterator.get(), "ba", false, 26, true, &value));
  EXPECT_EQ(value.id, 1u);
  EXPECT_EQ(iterator->GetDepth(), 0);
  ASSERT_TRUE(LookupToken(iterator.get(), "\xc3\xa9", false, 26, false, nullptr));
  EXPECT_EQ(iterator->GetDepth(), 0);
  EXPECT_FALSE(LookupToken(nullptr, "c", false, 26, true, &value));
}

TEST_F(TokenLookupTest, ATokenWithoutAValueIsNotFound) {
  // "z" is stored with the whole id 0, which names no token: the walk reaches it but gives no
  // value.
  auto iterator = dictionary_->NewIterator();
  TokenValue value{"kept", 7, 9, false};
  ScopedLogCapture log;
  EXPECT_FALSE(LookupToken(iterator.get(), "z", false, 9, true, &value));
  EXPECT_EQ(value.id, 7u);
  EXPECT_EQ(log.messages().size(), 1u);
  EXPECT_EQ(iterator->GetDepth(), 0);
}

TEST_F(TokenLookupTest, LookupTargetTokensGivesCodePointsLastToFirst) {
  std::vector<TokenValue> out;
  ASSERT_TRUE(LookupTargetTokens(dictionary_.get(), "xy\xc3\xa9", &out));
  EXPECT_THAT(IdsOf(out), ElementsAre(MakeCodePointTokenId(0xe9, 0), MakeCodePointTokenId('y', 0),
                                      MakeCodePointTokenId('x', 0)));
  ASSERT_TRUE(LookupTargetTokens(dictionary_.get(), "", &out));
  EXPECT_THAT(out, IsEmpty());
  EXPECT_FALSE(LookupTargetTokens(dictionary_.get(), "x", nullptr));
}

TEST_F(TokenLookupTest, BreadthFirstLookupsStartAtTheRoot) {
  // The fake kind has only a breadth-first walk, whose paths start at the root only where an
  // edge says so.
  auto fake = Fake({3, 9, true, false, {"ab", "b", "xyz"}});
  std::vector<TokenValue> out;
  ASSERT_TRUE(LookupTokens(fake.get(), false, {"xyz", "ab"}, {9, 9}, &out));
  EXPECT_THAT(IdsOf(out), ElementsAre(0x30000001u, 0x30000003u));
  // The suffix "b" of "ab" is no path from level 0, so it is not what "ab" finds.
  ASSERT_TRUE(LookupTokens(fake.get(), true, {"ba"}, {9}, &out));
  EXPECT_THAT(IdsOf(out), ElementsAre(0x30000001u));

  ASSERT_TRUE(LookupTargetTokens(fake.get(), "qr", &out));
  EXPECT_THAT(IdsOf(out), ElementsAre(MakeCodePointTokenId('r', 3), MakeCodePointTokenId('q', 3)));

  ScopedLogCapture log;
  EXPECT_FALSE(LookupTokens(fake.get(), false, {"a"}, {9}, &out));
  EXPECT_THAT(log.messages(), ElementsAre("Failed to look up token: a, language: 9, is_source: 1"));

  // A walk used for one lookup is clear for the next.
  auto iterator = fake->NewBFSIterator();
  TokenValue value;
  ASSERT_TRUE(LookupTokenBFS(iterator.get(), "ab", false, 9, true, &value));
  ASSERT_TRUE(LookupTokenBFS(iterator.get(), "b", false, 9, true, &value));
  EXPECT_EQ(value.id, 0x30000002u);
  EXPECT_FALSE(LookupTokenBFS(nullptr, "b", false, 9, true, &value));
}

TEST_F(TokenLookupTest, DecodeTokenKeyPutsReversedTokensRight) {
  std::string key;
  AppendTokenKey(1, &key);
  AppendTokenKey(2, &key);
  std::vector<std::string> tokens;
  std::vector<uint32_t> languages;
  ASSERT_TRUE(DecodeTokenKey(dictionary_.get(), key, false, &tokens, &languages));
  EXPECT_THAT(tokens, ElementsAre("ab", "c"));
  tokens.clear();
  languages.clear();
  ASSERT_TRUE(DecodeTokenKey(dictionary_.get(), key, true, &tokens, &languages));
  EXPECT_THAT(tokens, ElementsAre("c", "ab"));
  EXPECT_THAT(languages, ElementsAre(9u, 9u));

  // A kind that keeps its tokens in order gives them as stored.
  auto forward = Fake({0, 9, false, false, {"ba"}});
  tokens.clear();
  ASSERT_TRUE(DecodeTokenKey(forward.get(), "\x02", false, &tokens, &languages));
  EXPECT_THAT(tokens, ElementsAre("ba"));

  EXPECT_FALSE(DecodeTokenKey(dictionary_.get(), "\x0e", false, &tokens, &languages));
  EXPECT_FALSE(DecodeTokenKey(nullptr, key, false, &tokens, &languages));
  EXPECT_FALSE(DecodeTokenKey(dictionary_.get(), key, false, nullptr, &languages));
}

TEST(JoinTokensTest, InOrderOrReversed) {
  std::string out = "old";
  JoinTokens({"ab", "c"}, true, &out);
  EXPECT_EQ(out, "abc");
  JoinTokens({"ab", "c"}, false, &out);
  EXPECT_EQ(out, "cab");
  JoinTokens({}, false, &out);
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace i18n_input::engine::hmm
