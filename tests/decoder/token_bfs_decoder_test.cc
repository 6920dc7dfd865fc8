#include "decoder/token/bfs_token_decoder.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/decoder/token_decoder_harness.h"
#include "tests/support/decoder_fixtures.h"

namespace i18n_input::engine::hmm::testing {
namespace {

class BFSTokenDecoderTest : public ::testing::Test {
 protected:
  BFSTokenDecoderTest() : korean_(KoreanFixture(false)) {}

  void Bind(TokenDecoderHarness* harness, const TokenDictionaryInterface* dictionary) {
    ASSERT_TRUE(harness->created());
    harness->decoder().SetTokenDictionary(dictionary);
    harness->decoder().SetConfidentPathTracker(&harness->tracker());
  }
  uint32_t K(const std::string& keys) const { return korean_.TokenId(keys); }

  LanguageFixture korean_;
};

TEST_F(BFSTokenDecoderTest, TokensSpanThePathsThatSpellThem) {
  TokenDecoderHarness harness("BFSTokenDecoder");
  Bind(&harness, korean_.token_dictionary.get());
  harness.TypeEach({"ㅎ", "ㅏ", "ㄴ", "ㅏ"});
  EXPECT_TRUE(harness.SpansAt(1).empty());
  EXPECT_EQ(harness.SpansAt(2), (std::vector<TokenSpan>{{0, 2, K("ㅎㅏ")}}));
  EXPECT_EQ(harness.SpansAt(3), (std::vector<TokenSpan>{{0, 3, K("ㅎㅏㄴ")}}));
  // 나 may start at 2 because a token reaches it; nothing reaches 3.
  EXPECT_EQ(harness.SpansAt(4), (std::vector<TokenSpan>{{2, 4, K("ㄴㅏ")}}));
  const TokenEdge* na = harness.Find(2, 4, K("ㄴㅏ"));
  ASSERT_NE(na, nullptr);
  EXPECT_EQ(harness.InputTexts(*na), (std::vector<std::string>{"ㄴ", "ㅏ"}));
  EXPECT_EQ(na->path_length, 2);
  EXPECT_FLOAT_EQ(na->second_score, -1.0f);
  EXPECT_TRUE(na->confident);
  EXPECT_EQ(na->source, na->output);

  // Decoding again from a vertex gives the same lattice.
  harness.decoder().DecodeFrom(2);
  EXPECT_EQ(harness.SpansAt(4), (std::vector<TokenSpan>{{2, 4, K("ㄴㅏ")}}));
  EXPECT_EQ(harness.decoder().path_store().row(4).size(), 2u);
  harness.decoder().DecodeFrom(0);
  EXPECT_EQ(harness.SpansAt(2), (std::vector<TokenSpan>{{0, 2, K("ㅎㅏ")}}));
}

TEST_F(BFSTokenDecoderTest, TokensOfOneNodeShareOnePath) {
  const auto dictionary = ForwardDictionary();
  ASSERT_NE(dictionary, nullptr);
  TokenDecoderHarness harness("BFSTokenDecoder");
  Bind(&harness, dictionary.get());
  harness.TypeEach({"a", "b"});
  EXPECT_EQ(harness.SpansAt(2), (std::vector<TokenSpan>{{0, 2, 2}, {0, 2, 3}, {1, 2, 4}}));
  const TokenEdge* two = harness.Find(0, 2, 2);
  const TokenEdge* three = harness.Find(0, 2, 3);
  ASSERT_NE(two, nullptr);
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(two->path_offset, three->path_offset);
  // Row 2: the path of "ab" once, then that of "b".
  EXPECT_EQ(harness.decoder().path_store().row(2).size(), 3u);
  EXPECT_EQ(harness.InputTexts(*three), (std::vector<std::string>{"a", "b"}));
}

TEST_F(BFSTokenDecoderTest, TheSeparatorSwitchLetsTokensStartOnlyAtSeparators) {
  proto::TokenDecoderSetting setting;
  setting.set_require_separator_at_start(true);
  for (const bool separated : {false, true}) {
    SCOPED_TRACE(separated);
    TokenDecoderHarness harness("BFSTokenDecoder", setting);
    Bind(&harness, korean_.token_dictionary.get());
    harness.TypeEach({"ㅎ", "ㅏ"});
    if (separated) harness.separators().Set(2, SeparatorManager::kSeparator);
    harness.TypeEach({"ㄴ", "ㅏ"});
    // The prefix alive at 2 goes on whatever the switch says.
    EXPECT_EQ(harness.SpansAt(3), (std::vector<TokenSpan>{{0, 3, K("ㅎㅏㄴ")}}));
    EXPECT_EQ(harness.Find(2, 4, K("ㄴㅏ")) != nullptr, separated);
  }
}

TEST_F(BFSTokenDecoderTest, BulkEdgesAreFedOnlyWhereTokensArrive) {
  TokenDecoderHarness harness("BFSTokenDecoder");
  Bind(&harness, korean_.token_dictionary.get());
  // A keyed ㅏ continues the prefix ㅎ, a bulk one is not even fed: no token reaches vertex 1.
  harness.Type({"ㅎ"});
  Range range{1, 1};
  ASSERT_TRUE(
      harness.input().BulkInput(std::vector{SourceTokenSequence{{{"ㅏ", 9}}, 0.0f, 0.0f}}, &range));
  harness.decoder().DecodeFrom(1);
  EXPECT_TRUE(harness.SpansAt(2).empty());
  harness.input().Truncate(2);
  harness.Type({"ㅏ"});
  EXPECT_EQ(harness.SpansAt(2), (std::vector<TokenSpan>{{0, 2, K("ㅎㅏ")}}));
}

TEST_F(BFSTokenDecoderTest, ATokenFromABulkEdgeOfLanguageZeroIsMarked) {
  const auto dictionary = ForwardDictionary();
  TokenDecoderHarness harness("BFSTokenDecoder");
  Bind(&harness, dictionary.get());
  harness.Type({"a"});
  Range range{1, 1};
  ASSERT_TRUE(harness.input().BulkInput(
      std::vector{SourceTokenSequence{{{"b", 0}}, -1.0f, -2.0f}, SourceTokenSequence{{{"b", 5}}}},
      &range));
  harness.decoder().DecodeFrom(1);
  // The bulk token edge of language 0 starts token 4 and marks it; the path "ab" starts with a
  // keyed edge.
  // The two hypotheses differ in language, so they end at vertices 2 and 3.
  EXPECT_EQ(harness.SpansAt(2),
            (std::vector<TokenSpan>{{0, 2, 2}, {0, 2, 3}, {1, 2, 4 | kTokenDecoderBit26}}));
  EXPECT_EQ(harness.SpansAt(3), (std::vector<TokenSpan>{{0, 3, 2}, {0, 3, 3}, {1, 3, 4}}));
}

TEST_F(BFSTokenDecoderTest, DecodingReportsWhereTheTokenLatticeEnded) {
  TokenDecoderHarness harness("BFSTokenDecoder");
  Bind(&harness, korean_.token_dictionary.get());
  // Appends a key and decodes from its vertex, as the engine does; what the decoder reports.
  const auto type = [&](const std::string& key) {
    const int v = harness.input().Append(std::vector<ScoredInput>{{key, 0.0f}}, kKeyedInput);
    return harness.decoder().DecodeFrom(v);
  };
  // ㅎ alone is no token: the lattice still ends at 0, and the state pass must start there.
  EXPECT_EQ(type("ㅎ"), 0);
  EXPECT_EQ(type("ㅏ"), 0);
  ASSERT_EQ(harness.decoder().token_lattice().vertex_count(), 3);
  EXPECT_EQ(type("ㄴ"), 3);
  EXPECT_EQ(harness.decoder().DecodeFrom(1), 1);
  EXPECT_EQ(type("ㅋ"), 4);  // no token ends at 4
  EXPECT_EQ(type("ㅋ"), 4);
}

TEST_F(BFSTokenDecoderTest, ASingleVertexOrNoDictionaryGivesNoTokens) {
  TokenDecoderHarness harness("BFSTokenDecoder");
  Bind(&harness, korean_.token_dictionary.get());
  EXPECT_EQ(harness.decoder().DecodeFrom(0), 0);
  EXPECT_EQ(harness.decoder().token_lattice().vertex_count(), 0);
  harness.decoder().SetTokenDictionary(nullptr);
  harness.TypeEach({"ㅎ", "ㅏ"});
  EXPECT_EQ(harness.decoder().token_lattice().vertex_count(), 0);
}

TEST_F(BFSTokenDecoderTest, RefusedEdgesLeaveNoPathsBehind) {
  TokenDecoderHarness harness("BFSTokenDecoder");
  Bind(&harness, korean_.token_dictionary.get());
  harness.TypeEach({"ㅎ", "ㅏ"});
  // A selection over (0, 1) makes the tracker refuse 하 over (0, 2), so no token ends at 2
  // while its path is stored there; decoding vertex 2 again must not pile paths up.
  ASSERT_TRUE(harness.tracker().SelectTokens({0, 1}, TokenValue{"", 5, kAnyLanguage, false}));
  harness.decoder().DecodeFrom(2);
  EXPECT_TRUE(harness.SpansAt(2).empty());
  const size_t stored = harness.decoder().path_store().row(2).size();
  EXPECT_EQ(stored, 2u);
  for (int i = 0; i < 3; ++i) harness.decoder().DecodeFrom(2);
  EXPECT_EQ(harness.decoder().path_store().row(2).size(), stored);
}

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
