#include "decoder/token/token_decoder.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/decoder/token_decoder_harness.h"
#include "tests/support/decoder_fixtures.h"
#include "token/dictionary/token_dictionary_builder.h"

namespace i18n_input::engine::hmm::testing {
namespace {

// Keys a (1), ab (2) and b (3), stored reversed as the backward walk pushes them; a is marked
// (bit 21) when asked.
std::unique_ptr<TokenDictionaryInterface> SmallDictionary(bool mark_a = false) {
  std::vector<TokenDictionaryBuilderInterface::Entry> entries(3);
  entries[0].text = "a";
  entries[0].index = 1;
  if (mark_a) entries[0].attributes = {1};
  entries[1].text = "ba";
  entries[1].index = 2;
  entries[2].text = "b";
  entries[2].index = 3;
  TokenDictionaryBuilderInterface::Options options;
  return TokenDictionaryBuilder().Build(options, &entries);
}

class TokenDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(dictionary_, nullptr);
    ASSERT_TRUE(harness_.created());
    harness_.decoder().SetTokenDictionary(dictionary_.get());
    harness_.decoder().SetConfidentPathTracker(&harness_.tracker());
  }

  std::unique_ptr<TokenDictionaryInterface> dictionary_ = SmallDictionary();
  TokenDecoderHarness harness_{"TokenDecoder"};
};

TEST_F(TokenDecoderTest, EveryPathThatSpellsAKeyBecomesATokenEdge) {
  harness_.TypeEach({"a", "b"});
  EXPECT_EQ(harness_.SpansAt(1), (std::vector<TokenSpan>{{0, 1, 1}}));
  EXPECT_EQ(harness_.SpansAt(2), (std::vector<TokenSpan>{{1, 2, 3}, {0, 2, 2}}));
  const TokenEdge* ab = harness_.Find(0, 2, 2);
  ASSERT_NE(ab, nullptr);
  // Row 2 holds the path of b, then that of ab: the b edge's position, then the a edge's.
  EXPECT_EQ(ab->path_offset, 1u);
  EXPECT_EQ(ab->path_length, 2);
  const auto path = harness_.decoder().path_store().GetPath(2, ab->path_offset, ab->path_length);
  EXPECT_EQ(std::vector<int16_t>(path.begin(), path.end()), (std::vector<int16_t>{0, 0}));
  EXPECT_EQ(harness_.InputTexts(*ab), (std::vector<std::string>{"a", "b"}));
  EXPECT_FLOAT_EQ(ab->second_score, -1.0f);
  EXPECT_TRUE(ab->confident);
}

TEST_F(TokenDecoderTest, TokensStartOnlyWhereTokensArrive) {
  harness_.TypeEach({"x", "b"});
  EXPECT_TRUE(harness_.SpansAt(2).empty());
  EXPECT_EQ(harness_.decoder().token_lattice().vertex_count(), 0);
}

TEST_F(TokenDecoderTest, SelectionsKeepOverlappingTokensOut) {
  harness_.TypeEach({"a", "b"});
  // Select b over (1, 2): ab over (0, 2) overlaps it and goes; b stays.
  ASSERT_TRUE(harness_.tracker().SelectTokens({1, 2}, harness_.Find(1, 2, 3)->source));
  harness_.decoder().DecodeFrom(1);
  EXPECT_EQ(harness_.SpansAt(2), (std::vector<TokenSpan>{{1, 2, 3}}));
  // A selection of the span with another token keeps b out too.
  harness_.tracker().UnselectRange({1, 2});
  ASSERT_TRUE(harness_.tracker().SelectTokens({1, 2}, TokenValue{"", 9, kAnyLanguage, false}));
  harness_.decoder().DecodeFrom(1);
  EXPECT_TRUE(harness_.SpansAt(2).empty());
}

TEST_F(TokenDecoderTest, PinyinSyllablesAndInitials) {
  const LanguageFixture pinyin = PinyinFixture();
  TokenDecoderHarness harness("TokenDecoder");
  harness.decoder().SetTokenDictionary(pinyin.token_dictionary.get());
  harness.TypeEach({"n", "i", "h", "a", "o"});
  const auto id = [&](const char* text) { return pinyin.TokenId(text); };
  EXPECT_EQ(harness.SpansAt(1), (std::vector<TokenSpan>{{0, 1, id("n")}}));
  EXPECT_EQ(harness.SpansAt(2), (std::vector<TokenSpan>{{0, 2, id("ni")}}));
  EXPECT_EQ(harness.SpansAt(3), (std::vector<TokenSpan>{{2, 3, id("h")}}));
  EXPECT_TRUE(harness.SpansAt(4).empty());
  EXPECT_EQ(harness.SpansAt(5), (std::vector<TokenSpan>{{2, 5, id("hao")}}));
}

TEST(TokenDecoderFilterTest, TokensOverBulkEdgesSkipTheLeastInitialFilter) {
  const auto dictionary = SmallDictionary(/*mark_a=*/true);
  proto::DecoderSetting setting = TokenDecoderHarness::Setting();
  setting.set_least_initial_filtering(true);
  const uint32_t a = 1 | kTokenDecoderBit21;
  for (const bool bulk : {false, true}) {
    SCOPED_TRACE(bulk);
    TokenDecoderHarness harness("TokenDecoder");
    harness.Apply(setting);
    harness.decoder().SetTokenDictionary(dictionary.get());
    harness.Type({"a"});
    EXPECT_EQ(harness.SpansAt(1), (std::vector<TokenSpan>{{0, 1, a}}));
    if (bulk) {
      Range range{1, 1};
      ASSERT_TRUE(harness.input().BulkInput(
          std::vector{SourceTokenSequence{{{"b", kAnyLanguage}}, 0.0f, 0.0f}}, &range));
      harness.decoder().DecodeFrom(2);
      // The bulk edge ends its path: b alone, added past the filter.
      EXPECT_EQ(harness.SpansAt(2), (std::vector<TokenSpan>{{1, 2, 3}}));
    } else {
      harness.Type({"b"});
      // ab reaches 2 without the marked a, so the filter drops b after a.
      EXPECT_EQ(harness.SpansAt(2), (std::vector<TokenSpan>{{0, 2, 2}}));
    }
  }
}

TEST(TokenDecoderCorrectionTest, BothDecodersLetTheCorrectorAddEdgesAfterEachVertex) {
  // The corrector's dictionary knows "ab" only; typed "ba" is one swap away.
  ForwardTokenDictionaryContents contents;
  contents.metadata.set_language(kAnyLanguage);
  const uint32_t ab = 5 | kCorrectableTokenBit;
  contents.tokens = {{"ab", ab, 0, 2}};
  const auto corrections = LoadedForwardTokenDictionary(contents);
  ASSERT_NE(corrections, nullptr);
  const auto main = ForwardDictionary();
  proto::DecoderSetting setting = TokenDecoderHarness::Setting();
  proto::CorrectorSetting* corrector = setting.mutable_corrector();
  corrector->set_correction_model("LatinCorrectionModel");
  corrector->set_max_correction_cost(1);
  corrector->mutable_correction_model_setting()->set_correction_cost(-4.0f);
  corrector->mutable_correction_model_setting()->set_characters("ab");
  corrector->mutable_correction_model_setting()->set_latin_first_corrections(false);
  for (const char* name : {"TokenDecoder", "BFSTokenDecoder"}) {
    SCOPED_TRACE(name);
    TokenDecoderHarness harness(name);
    harness.decoder().SetCorrectorTokenDictionary(corrections.get());
    harness.Apply(setting);
    harness.decoder().SetTokenDictionary(main.get());
    harness.TypeEach({"b", "a"});
    const TokenEdge* corrected = harness.Find(0, 2, ab);
    ASSERT_NE(corrected, nullptr);
    EXPECT_TRUE(corrected->corrected);
    EXPECT_EQ(corrected->correction, 1);
    EXPECT_FALSE(corrected->confident);
    EXPECT_EQ(harness.InputTexts(*corrected), (std::vector<std::string>{"b", "a"}));
    // The correction comes after the vertex's own token edges.
    EXPECT_EQ(harness.decoder().token_lattice().GetEdges(2).back().output.id, ab);
    // Without a corrector token dictionary there is nothing to correct into.
    harness.decoder().SetCorrectorTokenDictionary(nullptr);
    harness.decoder().DecodeFrom(1);
    EXPECT_EQ(harness.Find(0, 2, ab), nullptr);
  }
}

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
