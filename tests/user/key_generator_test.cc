#include "user/key_generator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "base/fast_log.h"
#include "base/log_sink.h"
#include "base/process_flags.h"
#include "base/string_util.h"
#include "proto/data.pb.h"
#include "tests/storage/image_test_util.h"
#include "tests/user/key_generator_fixtures.h"
#include "token/dictionary/token_dictionary_builder.h"
#include "token/dictionary/token_dictionary_manager.h"
#include "token/expander/token_expander_manager.h"
#include "tools/data/typed_item_writer.h"

namespace i18n_input::engine::hmm::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string NameOf(uint32_t id) {
  static const std::map<uint32_t, std::string> kNames = {{kNi, "ni"}, {kHao, "hao"}, {kMa, "ma"},
                                                         {kN, "n"},   {kLi, "li"},   {kMo, "mo"}};
  const auto name = kNames.find(id);
  return name == kNames.end() ? FormatString("0x%X", id) : name->second;
}

// "[last ... first] kind K score S", with "canonical" before the kind when the key is.
std::vector<std::string> Describe(const std::vector<ScoredKey>& keys) {
  std::vector<std::string> described;
  for (const ScoredKey& key : keys) {
    std::string tokens;
    for (const TokenValue& token : key.tokens) {
      if (!tokens.empty()) tokens += ' ';
      tokens += NameOf(token.id);
      // Every token carries its key string, ready to be joined.
      EXPECT_EQ(token.text, TokenKeyOf(token.id)) << NameOf(token.id);
    }
    described.push_back(FormatString("[%s]%s kind %u score %.3f", tokens.c_str(),
                                     key.canonical ? " canonical" : "", key.kind, key.score));
  }
  return described;
}

class KeyGeneratorTest : public ::testing::Test {
 protected:
  KeyGeneratorTest() {
    tokens_.RefreshData();
    expanders_.RefreshData();
    // The expander iterators are taken again after every reload.
    generator_.Reset(&tokens_, &expanders_);
  }

  SyllableWorld world_;
  TokenDictionaryManager tokens_{&world_.data_manager, &world_.setting_manager,
                                 SyllableWorld::kOwner, SyllableWorld::kUser, false};
  TokenExpanderManager expanders_{&world_.data_manager, &world_.setting_manager,
                                  SyllableWorld::kOwner, SyllableWorld::kUser};
  KeyGenerator generator_{&tokens_, &expanders_, " '"};
};

TEST_F(KeyGeneratorTest, ExactKeyIsTheTypedTokens) {
  EXPECT_THAT(Describe(generator_.GenerateExactKeys({"ni", "hao"}, {26, 26})),
              ElementsAre("[hao ni] canonical kind 0 score 1.000"));
  // The languages must pair up with the tokens, and every token must be known.
  ScopedLogCapture log;
  EXPECT_THAT(generator_.GenerateExactKeys({"ni", "hao"}, {26, 26, 26}), IsEmpty());
  EXPECT_TRUE(log.Contains("The size of language_ids and source tokens are not equal.(3 vs 2)"));
  EXPECT_THAT(generator_.GenerateExactKeys({"ni", "xyz"}, {26, 26}), IsEmpty());
  EXPECT_TRUE(log.Contains("Failed to look up token: xyz"));
}

TEST_F(KeyGeneratorTest, SeveralTokenDictionariesNeedKnownLanguages) {
  // A second dictionary of another language makes the merged language unknown.
  TokenDictionaryBuilderInterface::Options options;
  options.language = kSyllableLanguage + 1;
  std::vector<TokenDictionaryBuilderInterface::Entry> entries = {{"x", 1, 0, {}}};
  const auto second = TokenDictionaryBuilder().Build(options, &entries);
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(world_.data_manager.AddData(
      "second", DataEnrollment(proto::DataInfo::TOKEN_DICTIONARY,
                               engine::testing::ChunkOf(TypedItemBytes(
                                   second->GetTypeName(),
                                   engine::testing::WrittenBy([&](StoragePersisterInterface* w) {
                                     return second->Save(w);
                                   }))))));
  world_.SetTokenDictionaries({SyllableWorld::kTokensId, "second"});
  tokens_.RefreshData();
  ASSERT_EQ(tokens_.GetLanguage(), kAnyLanguage);

  ScopedLogCapture log;
  EXPECT_THAT(generator_.GenerateExactKeys({"ni", "hao"}, {kSyllableLanguage, 26}), IsEmpty());
  EXPECT_THAT(log.messages(),
              ElementsAre("Token dictionary manager contains multi dictionaries but the source "
                          "token language id is: UNKNOWN_LANGUAGE."));
  EXPECT_THAT(
      Describe(generator_.GenerateExactKeys({"ni", "hao"}, {kSyllableLanguage, kSyllableLanguage})),
      ElementsAre("[hao ni] canonical kind 0 score 1.000"));
}

TEST_F(KeyGeneratorTest, KeysFromTheWordAlone) {
  const std::string word = std::string(kNiCharacter) + kHaoCharacter;
  // The canonical reading, and ni's alternative li on the word's first token.
  EXPECT_THAT(Describe(generator_.GenerateFromValue(word)),
              ElementsAre("[hao ni] canonical kind 0 score 1.000", "[hao li] kind 2 score 0.368"));
  // Stripped characters do not reach the segmentation.
  EXPECT_EQ(
      Describe(generator_.GenerateFromValue(std::string(kNiCharacter) + " '" + kHaoCharacter)),
      Describe(generator_.GenerateFromValue(word)));
  // A character that converts only to itself gives no key at all.
  EXPECT_THAT(generator_.GenerateFromValue(word + "x"), IsEmpty());
  EXPECT_THAT(generator_.GenerateFromValue(""), IsEmpty());
}

TEST_F(KeyGeneratorTest, WithoutExpandersNothingConverts) {
  world_.SetExpanders({});
  expanders_.RefreshData();
  generator_.Reset(nullptr, &expanders_);
  EXPECT_THAT(generator_.GenerateFromValue(kNiCharacter), IsEmpty());
  // The typed tokens stay keys of their own.
  EXPECT_THAT(Describe(generator_.GenerateForInitialKey({"ni"}, {26}, kNiCharacter, true)),
              ElementsAre("[ni] canonical kind 0 score 1.000"));
}

TEST_F(KeyGeneratorTest, FullyMatchedTokensKeepTheirReading) {
  const std::string word = std::string(kNiCharacter) + kHaoCharacter;
  EXPECT_THAT(Describe(generator_.GenerateForInitialKey({"ni", "hao"}, {26, 26}, word, true)),
              ElementsAre("[hao ni] canonical kind 0 score 1.000", "[hao li] kind 2 score 0.368"));
  // A typed alternative (li for ni) narrows the position to the conversions that reach it: the
  // same keys, and the typed one is the exact key.
  EXPECT_THAT(Describe(generator_.GenerateForInitialKey({"li", "hao"}, {26, 26}, word, true)),
              ElementsAre("[hao ni] canonical kind 2 score 1.000", "[hao li] kind 0 score 0.368"));
}

TEST_F(KeyGeneratorTest, ConversionsThatReachTheTokenAreNormalised) {
  // 拟 converts to ni (0) and n (-3), and both have li as an alternative. Relative to their
  // log-sum n falls below the floor, so only ni (at -0.049) stands for the typed li.
  EXPECT_THAT(Describe(generator_.GenerateForInitialKey({"li"}, {26}, kNiOrNCharacter, true)),
              ElementsAre("[ni] canonical kind 2 score 0.953", "[li] kind 0 score 0.350"));
}

TEST_F(KeyGeneratorTest, MismatchedTokensFallBackToThemselves) {
  const std::string word = std::string(kNiCharacter) + kHaoCharacter + kMaCharacter + kMaCharacter;
  const std::vector<std::string> fallback = {
      "[ma hao ni] canonical kind 0 score 1.000", "[ma hao li] kind 2 score 0.368",
      "[mo hao ni] kind 2 score 0.135", "[mo hao li] kind 2 score 0.050"};
  // Three tokens for four characters.
  EXPECT_EQ(
      Describe(generator_.GenerateForInitialKey({"ni", "hao", "ma"}, {26, 26, 26}, word, true)),
      fallback);
  // A character without a conversion among the typed ones.
  EXPECT_THAT(Describe(generator_.GenerateForInitialKey({"ni", "hao"}, {26, 26},
                                                        "x" + word.substr(3, 3), true)),
              ElementsAre("[hao ni] canonical kind 0 score 1.000", "[hao li] kind 2 score 0.368"));
  // A typed token that no conversion of its character reaches.
  EXPECT_THAT(Describe(generator_.GenerateForInitialKey({"ma"}, {26}, kNiCharacter, true)),
              ElementsAre("[ma] canonical kind 0 score 1.000", "[mo] kind 2 score 0.135"));

  FLAGS_returns_empty_set_on_error = true;
  EXPECT_THAT(generator_.GenerateForInitialKey({"ni", "hao", "ma"}, {26, 26, 26}, word, true),
              IsEmpty());
  EXPECT_THAT(generator_.GenerateForInitialKey({"ma"}, {26}, kNiCharacter, true), IsEmpty());
  FLAGS_returns_empty_set_on_error = false;
}

TEST_F(KeyGeneratorTest, PartlyTypedWordsAreCompletedByItsReading) {
  const std::string word = std::string(kNiCharacter) + kHaoCharacter + kMaCharacter + kMaCharacter;
  // Only the key that continues with the canonical reading is kind 1; alternatives after the
  // typed part, or in it, make kind 2.
  EXPECT_THAT(Describe(generator_.GenerateForInitialKey({"ni", "hao"}, {26, 26}, word, false)),
              ElementsAre("[ma ma hao ni] canonical kind 1 score 1.000",
                          "[ma ma hao li] kind 2 score 0.368", "[ma mo hao ni] kind 2 score 0.135",
                          "[ma mo hao li] kind 2 score 0.050", "[mo ma hao ni] kind 2 score 0.135",
                          "[mo ma hao li] kind 2 score 0.050", "[mo mo hao ni] kind 2 score 0.018",
                          "[mo mo hao li] kind 2 score 0.007"));
  // Without a full match nothing falls back: more tokens than characters, or a typed token that
  // its character does not reach, give no key.
  EXPECT_THAT(generator_.GenerateForInitialKey({"ni", "hao"}, {26, 26}, kNiCharacter, false),
              IsEmpty());
  EXPECT_THAT(generator_.GenerateForInitialKey({"ma"}, {26}, kNiCharacter, false), IsEmpty());
  // No typed token at all: every key is derived.
  EXPECT_THAT(Describe(generator_.GenerateForInitialKey({}, {}, kNiCharacter, false)),
              ElementsAre("[ni] canonical kind 2 score 1.000", "[li] kind 2 score 0.368"));
}

// Candidates by id with a score, primary or not.
ExpandedList Candidates(const std::vector<uint32_t>& ids, float score, bool primary) {
  ExpandedList list;
  for (uint32_t id : ids) list.push_back({Syllable(id), score, primary});
  return list;
}

TEST(CombinationGeneratorTest, PassesPlaceAlternativesAtTheEndOfTheWord) {
  struct Case {
    const char* name;
    PositionLists primary;
    PositionLists alternatives;
    std::vector<std::string> keys;
  };
  const ExpandedList a = Candidates({kNi}, 0.0f, true);
  const ExpandedList b = Candidates({kLi}, -1.0f, false);
  const ExpandedList c = Candidates({kMa}, 0.0f, true);
  const ExpandedList d = Candidates({kMo}, -1.0f, false);
  const ExpandedList e = Candidates({kHao}, 0.0f, true);
  const ExpandedList f = Candidates({kN}, -1.0f, false);
  const Case cases[] = {
      {"no positions", {}, {}, {}},
      {"one position: primary, then alternative",
       {a},
       {b},
       {"[ni] canonical kind 0 score 1.000", "[li] kind 0 score 0.368"}},
      {"incomplete alternatives offer none", {a, c}, {b}, {"[ni ma] canonical kind 0 score 1.000"}},
      {"two positions",
       {a, c},
       {b, d},
       {"[ni ma] canonical kind 0 score 1.000", "[ni mo] kind 0 score 0.368",
        "[li ma] kind 0 score 0.368", "[li mo] kind 0 score 0.135"}},
      // Alternatives stand on at most the word's last two tokens, or on all of them, or on all
      // but its last.
      {"three positions",
       {a, c, e},
       {b, d, f},
       {"[ni ma hao] canonical kind 0 score 1.000", "[ni mo n] kind 0 score 0.135",
        "[li ma hao] kind 0 score 0.368", "[li mo hao] kind 0 score 0.135",
        "[li mo n] kind 0 score 0.050"}},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(Describe(CombinationGenerator(test.primary, test.alternatives).Run(2, 1)), test.keys)
        << test.name;
  }
}

TEST(CombinationGeneratorTest, OnlyACanonicalKeyReplacesAnEqualOne) {
  // The first pass tries the alternative li (same id as ni) before the primary: the primary
  // replaces it. The alternative-only pass comes later and does not replace the canonical key.
  const PositionLists primary = {Candidates({kMa}, 0.0f, true), Candidates({kNi}, 0.0f, true)};
  ExpandedList same_id = Candidates({kMa}, -1.0f, false);
  const PositionLists alternatives = {same_id, Candidates({kNi}, -2.0f, false)};
  EXPECT_THAT(Describe(CombinationGenerator(primary, alternatives).Run(2, 1)),
              ElementsAre("[ma ni] canonical kind 0 score 1.000"));
}

TEST(CombinationGeneratorTest, KeyScoresArePowersFromTheTables) {
  // The same bits on every processor: e to the score sum through the table exponential.
  const PositionLists primary = {Candidates({kNi}, -0.75f, true), Candidates({kMa}, -0.5f, true)};
  const PositionLists alternatives = {Candidates({kLi}, -1.25f, false),
                                      Candidates({kMo}, -3.0f, false)};
  const std::vector<ScoredKey> keys = CombinationGenerator(primary, alternatives).Run(2, 1);
  ASSERT_EQ(Describe(keys),
            (std::vector<std::string>{"[ni ma] canonical kind 0 score 0.287",
                                      "[ni mo] kind 0 score 0.024", "[li ma] kind 0 score 0.174",
                                      "[li mo] kind 0 score 0.014"}));
  const float sums[] = {-1.25f, -3.75f, -1.75f, -4.25f};
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i].score, FastExp(sums[i])) << i;
}

TEST(CombinationGeneratorTest, InvalidTokensAreReported) {
  const PositionLists primary = {
      {{TokenValue{TokenKeyOf(0), 0, 3, false}, 0.0f, true}, {Syllable(kNi), 0.0f, true}}};
  ScopedLogCapture log;
  EXPECT_EQ(CombinationGenerator(primary, {}).Run(2, 1).size(), 2u);
  EXPECT_TRUE(log.Contains(
      "Scored key contains invalid token. Left hand side token: Token id: 0x0, language id: 3, "
      "category: 0., right hand side token: Token id: 0x1, language id: 5, category: 0."));
}

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
