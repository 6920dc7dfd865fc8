#include "decoder/token/token_arbiter.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tools/token/forward_token_dictionary_writer.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr uint32_t kA = 1;
constexpr uint32_t kAB = 2;
constexpr uint32_t kB = 3;

class TokenArbiterTest : public ::testing::Test {
 protected:
  TokenArbiterTest() {
    ForwardTokenDictionaryContents contents;
    contents.metadata.set_category(0);
    contents.metadata.set_language(kAnyLanguage);
    contents.tokens = {{"a", kA, 0, 1}, {"ab", kAB, 0, 2}, {"b", kB, 0, 1}};
    dictionary_ = LoadedForwardTokenDictionary(contents);
  }

  static InputEdge Key(const std::string& text, int start, uint32_t type = kKeyedInput) {
    return InputEdge(type, text, start, start + 1, -0.5f, -0.5f);
  }
  // The id of the iterator's current token; 0 when it hands out none.
  uint32_t Token(TokenArbiter* arbiter) {
    TokenDictionaryIterator* iterator = nullptr;
    if (!arbiter->GetIterator(&iterator)) return 0;
    TokenValue value;
    return iterator->GetTokenValue(&value) ? value.id : 0;
  }

  std::unique_ptr<TokenDictionaryInterface> dictionary_;
  SeparatorManager separators_;
};

TEST_F(TokenArbiterTest, TheWalkStopsAtTheFirstVertexUntilStepsAreTakenBack) {
  ASSERT_NE(dictionary_, nullptr);
  TokenArbiter arbiter(dictionary_.get(), separators_);
  // Walking back from "ab": b, then a, which starts at vertex 0.
  ASSERT_TRUE(arbiter.Forward(Key("b", 1)));
  ASSERT_TRUE(arbiter.Forward(Key("a", 0)));
  EXPECT_EQ(Token(&arbiter), kAB);
  EXPECT_FALSE(arbiter.Forward(Key("a", 0)));
  arbiter.Backward();
  EXPECT_TRUE(arbiter.Forward(Key("a", 0)));
  EXPECT_EQ(Token(&arbiter), kAB);

  // A text that spells no token leaves nothing to hand out.
  arbiter.Reset();
  arbiter.Forward(Key("z", 0));
  EXPECT_EQ(Token(&arbiter), 0u);
  arbiter.Reset();
  EXPECT_TRUE(arbiter.Forward(Key("b", 0)));
  EXPECT_EQ(Token(&arbiter), kB);
}

TEST_F(TokenArbiterTest, SeparatorsAndSpecialEdgesEndThePath) {
  TokenArbiter arbiter(dictionary_.get(), separators_);
  ASSERT_TRUE(separators_.Set(2, SeparatorManager::kSeparator));
  ASSERT_TRUE(arbiter.Forward(Key("a", 2)));
  EXPECT_EQ(Token(&arbiter), kA);
  EXPECT_FALSE(arbiter.Forward(Key("a", 1)));

  // A bulk edge only as the first edge of a path, and nothing after it.
  arbiter.Reset();
  EXPECT_TRUE(arbiter.Forward(Key("a", 3, kBulkTokenInput)));
  EXPECT_FALSE(arbiter.Forward(Key("b", 2)));
  arbiter.Reset();
  ASSERT_TRUE(arbiter.Forward(Key("b", 3)));
  EXPECT_FALSE(arbiter.Forward(Key("a", 2, kBulkTokenInput)));
}

TEST_F(TokenArbiterTest, OneEmptyEdgeStartsAPath) {
  TokenArbiter arbiter(dictionary_.get(), separators_);
  EXPECT_TRUE(arbiter.Forward(Key("", 3)));
  EXPECT_FALSE(arbiter.Forward(Key("", 2)));
  // Past the empty edge the path goes on; taking it back allows it again.
  EXPECT_TRUE(arbiter.Forward(Key("b", 1)));
  arbiter.Backward();
  arbiter.Backward();
  EXPECT_TRUE(arbiter.Forward(Key("", 2)));
  // Inside a token no empty edge is taken.
  arbiter.Reset();
  ASSERT_TRUE(arbiter.Forward(Key("b", 1)));
  EXPECT_FALSE(arbiter.Forward(Key("", 0)));
}

TEST_F(TokenArbiterTest, WithoutADictionaryEveryEdgeIsRefused) {
  TokenArbiter arbiter(nullptr, separators_);
  EXPECT_FALSE(arbiter.Forward(Key("a", 0)));
  EXPECT_EQ(Token(&arbiter), 0u);
  arbiter.SetTokenDictionary(dictionary_.get());
  EXPECT_TRUE(arbiter.Forward(Key("a", 0)));
  EXPECT_EQ(Token(&arbiter), kA);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
