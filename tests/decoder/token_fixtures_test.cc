// The shared decoder fixtures load through the real data manager and managers, and hold what
// their header says.
#include "tests/support/decoder_fixtures.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dictionary/dictionary_interface.h"
#include "model/generation/generation_model.h"
#include "model/ngram/language_model_reader_base.h"
#include "token/dictionary/token_dictionary_manager.h"

namespace i18n_input::engine::hmm::testing {
namespace {

// The token that the manager finds for the texts pushed in order; 0 when none.
uint32_t PushedToken(const TokenDictionaryInterface& dictionary,
                     const std::vector<std::string>& pushes) {
  // A null iterator, a refused push and a walk that ends without a value give the same 0, so a
  // caller learns only that no token was reached.
  TokenDictionaryIteratorPtr iterator = dictionary.NewIterator();
  if (iterator == nullptr) return 0;
  for (const std::string& text : pushes) {
    if (!iterator->Push(kAnyCategory, kAnyLanguage, text)) return 0;
  }
  // Flush comes once, after the last push and before the first question about the result. Only the
  // token at the iterator's first position is read.
  iterator->Flush();
  TokenValue value;
  return iterator->Done() || !iterator->GetTokenValue(&value) ? 0 : value.id;
}

// A failed ASSERT leaves this function alone, so the calling test goes on with its next fixture;
// the trace names the fixture that failed.
void ExpectLoads(const LanguageFixture& fixture) {
  SCOPED_TRACE(fixture.name);
  ASSERT_NE(fixture.token_dictionary, nullptr);
  ASSERT_FALSE(fixture.token_dictionary_item.empty());
  ASSERT_FALSE(fixture.dictionary_image.empty());
  ASSERT_FALSE(fixture.language_model_image.empty());
  DecoderWorld world;
  // The world is filled before the managers below are made over it, and each manager is refreshed
  // before it is asked for anything.
  world.Enroll(fixture);

  TokenDictionaryManager tokens(&world.data_manager(), &world.setting_manager(),
                                DecoderWorld::kOwner, DecoderWorld::kUser, false);
  EXPECT_TRUE(tokens.RefreshData());
  // The world holds this one fixture, so exactly one token dictionary can have joined, and the
  // manager's language must be the fixture's.
  EXPECT_EQ(tokens.member_count(), 1u);
  EXPECT_EQ(tokens.GetLanguage(), fixture.language);

  DataRef<DictionaryInterface> dictionary =
      world.data_manager().GetDictionary(fixture.dictionary_id());
  ASSERT_TRUE(dictionary);
  // Each fixture word is one dictionary entry, so a word that the builder dropped or stored twice
  // shows up in this count.
  EXPECT_EQ(dictionary->GetNumEntries(), fixture.words.size());
  DataRef<LanguageModelReaderBase> model =
      world.data_manager().GetLanguageModel(fixture.language_model_id());
  ASSERT_TRUE(model);
  GenerationModel generation(&world.data_manager(), &world.setting_manager(), DecoderWorld::kOwner,
                             DecoderWorld::kUser, kDictionaryDataSettingType);
  generation.RefreshData();
  ASSERT_EQ(generation.GetNumDictionaries(), 1u);
  // Each word is looked up twice under the same key, once through the generation model and once in
  // the dictionary itself, so a failure tells which layer lost it.
  for (const FixtureWord& word : fixture.words) {
    SCOPED_TRACE(word.text);
    // The generation model finds the word along its key, with its language-model id.
    const GenerationModelInterface::TokenIteratorPtr tokens_of_word =
        generation.NewTokenIterator(TrieInterface::kExactMatch);
    ASSERT_NE(tokens_of_word, nullptr);
    const std::string word_key = fixture.KeyOf(word.tokens);
    ASSERT_TRUE(tokens_of_word->Extend(GenerationModelInterface::kAnyCategory, word_key.data(),
                                       word_key.size()));
    // Only the first entry under the key is read, here and in the direct look-up below. If two
    // words of a fixture shared a key, at least one of them would fail.
    std::string found;
    EntryData entry;
    ASSERT_TRUE(tokens_of_word->GetWord(&found));
    ASSERT_TRUE(tokens_of_word->GetCurrent(&entry));
    EXPECT_EQ(found, word.text);
    // The entry's attribute must be the id that the language model gives for the same text, which
    // is compared with the same table entry further down.
    EXPECT_EQ(entry.attribute, fixture.word_ids.at(word.text));

    const DictionaryInterface::IteratorPtr iterator =
        dictionary->NewKeyIterator(TrieInterface::kExactMatch);
    ASSERT_NE(iterator, nullptr);
    const std::string key = fixture.KeyOf(word.tokens);
    ASSERT_TRUE(iterator->Extend(key.data(), key.size()));
    ASSERT_FALSE(iterator->Done());
    std::string value;
    ASSERT_TRUE(iterator->GetValue(&value));
    EXPECT_EQ(value, word.text);
    EXPECT_EQ(model->GetWordId(word.text), fixture.word_ids.at(word.text));
    // Token id 0 stands for a token that was not found, so each token that spells a word must have
    // another id.
    for (const std::string& token : word.tokens) EXPECT_NE(fixture.TokenId(token), 0u) << token;
  }
}

// The calls cover both storage orders of the Korean tokens and both word key orders. Reading order
// with unreversed Korean tokens is not loaded here, but its keys are compared in the next test.
TEST(DecoderFixturesTest, EveryFixtureLoadsThroughTheDataManager) {
  ExpectLoads(PinyinFixture());
  ExpectLoads(LatinFixture());
  ExpectLoads(KoreanFixture(false));
  ExpectLoads(KoreanFixture(true));
  ExpectLoads(LatinFixture(WordKeyOrder::kReadingOrder));
  ExpectLoads(KoreanFixture(true, WordKeyOrder::kReadingOrder));
}

TEST(DecoderFixturesTest, WordsAreKeyedByTheTokenKeysOfTheirTokenDictionary) {
  // A Korean syllable's key is a space and its keystrokes in reading order, however the token
  // dictionary stores them.
  for (const bool reversed : {false, true}) {
    const LanguageFixture backward = KoreanFixture(reversed);
    // The default word key order turns round the tokens but not the keystrokes inside them: the
    // second syllable comes first, still spelled ㄱ, ㅜ, ㄱ.
    EXPECT_EQ(backward.KeyOf({"ㅎㅏㄴ", "ㄱㅜㄱ"}), " ㄱㅜㄱ ㅎㅏㄴ");
    const LanguageFixture forward = KoreanFixture(reversed, WordKeyOrder::kReadingOrder);
    EXPECT_EQ(forward.KeyOf({"ㅎㅏㄴ", "ㄱㅜㄱ"}), " ㅎㅏㄴ ㄱㅜㄱ");
  }
}

TEST(DecoderFixturesTest, TokensAreFoundAsTheDecodersPushThem) {
  const LanguageFixture pinyin = PinyinFixture();
  // The backward matcher pushes the last key first.
  EXPECT_EQ(PushedToken(*pinyin.token_dictionary, {"o", "a", "h"}), pinyin.TokenId("hao"));
  // Capital letters, pushed from the last to the first, lead to the lower-case token.
  EXPECT_EQ(PushedToken(*pinyin.token_dictionary, {"H", "Z"}), pinyin.TokenId("zh"));
  // The bit is set on the bare initial "zh" and clear on the full syllable "zhong", so both sides
  // of the distinction are held.
  EXPECT_NE(pinyin.TokenId("zh") & kTokenDecoderBit21, 0u);
  EXPECT_EQ(pinyin.TokenId("zhong") & kTokenDecoderBit21, 0u);

  const LanguageFixture latin = LatinFixture();
  EXPECT_EQ(PushedToken(*latin.token_dictionary, {"Q"}), latin.TokenId("q"));

  const LanguageFixture korean = KoreanFixture(true);
  // The same token is reached by two routes: its three letters pushed backwards, or the composed
  // syllable in a single push.
  EXPECT_EQ(PushedToken(*korean.token_dictionary, {"ㄴ", "ㅏ", "ㅎ"}), korean.TokenId("ㅎㅏㄴ"));
  EXPECT_EQ(PushedToken(*korean.token_dictionary, {"한"}), korean.TokenId("ㅎㅏㄴ"));
}

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
