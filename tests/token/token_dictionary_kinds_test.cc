// Behaviour that every token dictionary kind shares, run over each kind as the data manager
// serves it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/log_sink.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/token/token_kind_testing.h"
#include "tests/token/token_test_support.h"
#include "token/dictionary/direct_token_dictionary_builder.h"
#include "token/dictionary/forward_token_dictionary.h"
#include "token/dictionary/korean_token_dictionary.h"
#include "token/dictionary/simple_mapping_token_dictionary_builder.h"
#include "token/dictionary/token_dictionary_builder.h"
#include "token/dictionary/token_dictionary_manager.h"
#include "token/dictionary/token_lookup.h"
#include "token/token_key.h"
#include "tools/data/typed_item_writer.h"
#include "tools/token/forward_token_dictionary_writer.h"
#include "tools/token/korean_token_dictionary_writer.h"

namespace i18n_input::engine::hmm {
namespace {

using testing::ChunkOf;
using ::testing::ElementsAre;
using testing::SavedImage;
using testing::TokenDataWorld;
using Entry = TokenDictionaryBuilderInterface::Entry;
using Options = TokenDictionaryBuilderInterface::Options;

// One row of the parameter table. The name is both what GetTypeName must answer and what the
// registerer is asked for, and the two flags let a test leave out checks that a kind does not
// meet.
struct TokenKind {
  std::string type_name;
  // A dictionary of category 3 and language 9 whose source tokens include "a", "b" and "c", and
  // not "!".
  std::function<std::unique_ptr<TokenDictionaryInterface>()> make;
  // Where kinds differ: whether depth-first pushes are filtered by category and language, and
  // whether the breadth-first walk takes target characters.
  bool filters_pushes = true;
  bool walks_targets = true;
};

std::vector<Entry> Entries(const std::vector<std::string>& texts) {
  std::vector<Entry> entries;
  // Indices start at 1, so "a", "b" and "c" become 1, 2 and 3 and no entry gets index 0.
  uint32_t index = 1;
  for (const std::string& text : texts) entries.push_back({text, index++, 0, {}});
  return entries;
}

template <typename Builder>
std::function<std::unique_ptr<TokenDictionaryInterface>()> Built(std::vector<std::string> texts) {
  // The lambda keeps its own copy of the texts and makes new entries at each call, because Build
  // takes them through a mutable pointer and make may run many times.
  return [texts] {
    std::vector<Entry> entries = Entries(texts);
    return Builder().Build(Options{3, true, 9, true}, &entries);
  };
}

// A kind that the library only reads, from its image.
template <typename Dictionary>
std::function<std::unique_ptr<TokenDictionaryInterface>()> Read(std::string image) {
  return [image] {
    auto dictionary = std::make_unique<Dictionary>();
    // The whole image has to be consumed, not just a part of it. The null is spelled with its type
    // because both returns of the lambda must deduce the same one.
    if (dictionary->Load(ChunkOf(image)) != image.size()) return std::unique_ptr<Dictionary>();
    return dictionary;
  };
}

std::string KoreanImage() {
  std::vector<KoreanTokenEntry> entries;
  uint32_t index = 1;
  // The shift binds tighter than the or, so "a" gets 0x30000001. These images need complete ids,
  // while the builders are given the bare index and the category separately.
  for (const std::string text : {"a", "b", "c"}) entries.push_back({text, index++ | 3u << 28});
  return KoreanTokenDictionaryImage(entries, 3, 9, true);
}

std::string ForwardImage() {
  ForwardTokenDictionaryContents contents;
  contents.metadata.set_category(3);
  contents.metadata.set_language(9);
  uint32_t index = 1;
  for (const std::string text : {"a", "b", "c"}) {
    contents.tokens.push_back({text, index++ | 3u << 28, 0, 1});
  }
  return ForwardTokenDictionaryImage(contents);
}

// The images of the last two kinds are written when this list is made; the dictionaries themselves
// come later, when make is called. The extra "ab" of the trie makes "a" a token and a prefix at
// once.
std::vector<TokenKind> Kinds() {
  return {
      {"TrieTokenDictionary", Built<TokenDictionaryBuilder>({"a", "b", "c", "ab"})},
      {"DirectTokenDictionary", Built<DirectTokenDictionaryBuilder>({"a", "b", "c"})},
      {"SimpleMappingTokenDictionary", Built<SimpleMappingTokenDictionaryBuilder>({"a", "b", "c"}),
       false, false},
      {"KoreanTokenDictionary", Read<KoreanTokenDictionary>(KoreanImage()), true, false},
      {"ForwardTokenDictionary", Read<ForwardTokenDictionary>(ForwardImage())},
  };
}

// Each test gets a dictionary twice: built_ as made, and dictionary_ as the data manager serves it
// from the enrolled image. Comparing the two shows what saving and loading preserve.
class TokenDictionaryKindTest : public ::testing::TestWithParam<TokenKind> {
 protected:
  void SetUp() override {
    built_ = GetParam().make();
    // A fatal failure in SetUp keeps the test body from running, so the tests use both pointers
    // without checking them again.
    ASSERT_NE(built_, nullptr);
    world_.Enroll("kind", *built_);
    dictionary_ = world_.data_manager.GetTokenDictionary("kind");
    ASSERT_TRUE(dictionary_);
  }

  // The token of a depth-first push of `text`; id 0 when there is none.
  TokenValue Pushed(const std::string& text, bool target = false) {
    auto iterator = dictionary_->NewIterator();
    // A fatal assertion cannot be used in a function that returns a value, so a missing iterator
    // is reported here and answered with an empty token.
    EXPECT_NE(iterator, nullptr);
    return iterator == nullptr ? TokenValue{} : testing::PushedToken(iterator.get(), text, target);
  }

  // Declared first and so destroyed last: dictionary_ refers to data of this world's data manager
  // and has to be released before it.
  TokenDataWorld world_;
  std::unique_ptr<TokenDictionaryInterface> built_;
  DataRef<TokenDictionaryInterface> dictionary_;
};

TEST_P(TokenDictionaryKindTest, LoadsThroughTheDataManager) {
  EXPECT_EQ(dictionary_->GetTypeName(), GetParam().type_name);
  EXPECT_EQ(dictionary_->GetCategory(), 3);
  EXPECT_EQ(dictionary_->GetLanguage(), 9);
  EXPECT_EQ(world_.data_manager.GetTokenCategory("kind"), 3);
  EXPECT_EQ(dictionary_->GetSerializedSize(), built_->GetSerializedSize());
  EXPECT_EQ(SavedImage(*dictionary_), SavedImage(*built_));
}

TEST_P(TokenDictionaryKindTest, AnEmptyObjectAnswersNothing) {
  auto empty = TokenDictionaryRegisterer::CreateByName(GetParam().type_name);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetCategory(), kNoCategory);
  EXPECT_EQ(empty->GetLanguage(), kAnyLanguage);
  EXPECT_EQ(empty->GetSerializedSize(), 0u);
  EXPECT_TRUE(SavedImage(*empty).empty());
  EXPECT_EQ(empty->NewIterator(), nullptr);
  EXPECT_EQ(empty->NewBFSIterator(), nullptr);
  std::string text;
  // In a loaded dictionary of this category the id 0x30000001 is "a", so the refusal comes from
  // the missing data and not from an odd id.
  EXPECT_FALSE(empty->GetTokenString(TokenValue{"", 0x30000001u, 9, false}, &text));
}

TEST_P(TokenDictionaryKindTest, DamagedImagesLoadNothingAndChangeNothing) {
  const std::string image = SavedImage(*built_);
  auto loaded = TokenDictionaryRegisterer::CreateByName(GetParam().type_name);
  ASSERT_EQ(loaded->Load(ChunkOf(image)), image.size());
  ScopedLogCapture log;  // some kinds say why they refuse
  // Covers each proper prefix, the empty one included. The same object takes them all, so one
  // partly applied load would show in the category or the image compared afterwards.
  for (size_t size = 0; size < image.size(); ++size) {
    ASSERT_EQ(loaded->Load(ChunkOf(image.substr(0, size))), 0u) << size;
  }
  EXPECT_EQ(loaded->GetCategory(), 3);
  EXPECT_EQ(SavedImage(*loaded), image);
}

TEST_P(TokenDictionaryKindTest, TokensKeysAndStringsAgree) {
  for (const std::string token : {"a", "b", "c"}) {
    const TokenValue value = Pushed(token);
    ASSERT_NE(value.id, 0u) << token;
    EXPECT_EQ(TokenCategoryOf(value.id), 3) << token;
    EXPECT_EQ(value.language, 9) << token;
    std::string text;
    ASSERT_TRUE(dictionary_->GetTokenString(value, &text)) << token;
    EXPECT_EQ(text, token);

    // The key that the iterator gave is the one `GetTokenKey` makes, and parses back.
    TokenValue keyed = value;
    // The wrong text shows that GetTokenKey replaces the key instead of keeping it or appending to
    // it.
    keyed.text = "stale";
    ASSERT_TRUE(dictionary_->GetTokenKey(&keyed));
    EXPECT_EQ(keyed.text, value.text);
    std::vector<std::string> tokens;
    std::vector<uint32_t> languages;
    int32_t pos = 0;
    // Keys carry no separator, so the same key twice in a row has to parse as two tokens.
    ASSERT_TRUE(dictionary_->ParseTokenKey(3, value.text + value.text, &pos, &tokens, &languages))
        << token;
    EXPECT_THAT(tokens, ElementsAre(token, token));
    EXPECT_THAT(languages, ElementsAre(9u, 9u));
  }
  EXPECT_EQ(Pushed("!").id, 0u);
}

TEST_P(TokenDictionaryKindTest, TargetCharactersAreCodePointTokens) {
  const TokenValue value = Pushed("\xc3\xa9", true);
  EXPECT_EQ(value.id, MakeCodePointTokenId(0xe9, 3));
  std::string text;
  ASSERT_TRUE(dictionary_->GetTokenString(value, &text));
  EXPECT_EQ(text, "\xc3\xa9");
  // A target push takes one character. The trie has "ab" as a source token, and that must not make
  // it a target token.
  EXPECT_EQ(Pushed("ab", true).id, 0u);
}

TEST_P(TokenDictionaryKindTest, FiltersRefuseOtherCategoriesAndLanguages) {
  auto iterator = dictionary_->NewIterator();
  if (!GetParam().filters_pushes) {
    // A kind without filters takes the push although neither category 4 nor language 35 is its
    // own, and the rest of the test does not apply to it.
    EXPECT_TRUE(iterator->Push(4, 35, "a"));
    return;
  }
  EXPECT_FALSE(iterator->Push(4, 26, "a"));
  EXPECT_FALSE(iterator->Push(3, 35, "a"));
  EXPECT_FALSE(iterator->PushTargetToken(4, 26, "a"));
  // Refused pushes leave no level behind; otherwise the Pop calls below would be out of step with
  // the pushes that succeeded.
  EXPECT_EQ(iterator->GetDepth(), 0);
  ASSERT_TRUE(iterator->Push(3, 9, "a"));
  EXPECT_EQ(iterator->GetDepth(), 1);
  ASSERT_TRUE(iterator->Pop());
  EXPECT_EQ(iterator->GetDepth(), 0);
  EXPECT_FALSE(iterator->Pop());
}

TEST_P(TokenDictionaryKindTest, DepthFirstBreadthFirstAndManagerAgree) {
  TokenDictionaryManager manager(&world_.data_manager, &world_.setting_manager,
                                 TokenDataWorld::kOwner, TokenDataWorld::kUser, false);
  // The list is set after the manager was constructed, so RefreshData is what brings the member in
  // and reports the change.
  world_.SetIds({"kind"});
  ASSERT_TRUE(manager.RefreshData());
  const std::vector<std::string> tokens = {"a", "b", "c"};
  const std::vector<uint32_t> languages = {9, 9, 9};
  std::vector<TokenValue> direct;
  std::vector<TokenValue> managed;
  ASSERT_TRUE(LookupTokens(dictionary_.get(), false, tokens, languages, &direct));
  ASSERT_TRUE(LookupTokens(&manager, false, tokens, languages, &managed));
  EXPECT_EQ(direct, managed);

  auto bfs = dictionary_->NewBFSIterator();
  // A kind may have no breadth-first walk. The test then ends here, and the target comparisons
  // further down do not run for it.
  if (bfs == nullptr) return;
  for (size_t i = 0; i < tokens.size(); ++i) {
    TokenValue value;
    ASSERT_TRUE(LookupTokenBFS(bfs.get(), tokens[i], false, 9, true, &value)) << tokens[i];
    // LookupTokens gives its results last token first: with three tokens, "a" at i = 0 is found at
    // direct[2] and "c" at direct[0].
    EXPECT_EQ(value, direct[tokens.size() - 1 - i]) << tokens[i];
    EXPECT_EQ(value.text, direct[tokens.size() - 1 - i].text) << tokens[i];
  }
  std::vector<TokenValue> targets_by_depth;
  std::vector<TokenValue> targets_by_manager;
  ASSERT_TRUE(LookupTargetTokens(dictionary_.get(), "x\xc3\xa9", &targets_by_depth));
  ASSERT_TRUE(LookupTargetTokens(&manager, "x\xc3\xa9", &targets_by_manager));
  EXPECT_EQ(targets_by_depth, targets_by_manager);
  if (!GetParam().walks_targets) return;
  TokenValue target;
  // The walk that served the source lookups is used again, so they must not leave anything that
  // disturbs this one.
  ASSERT_TRUE(LookupTokenBFS(bfs.get(), "\xc3\xa9", false, 26, false, &target));
  EXPECT_EQ(target.id, MakeCodePointTokenId(0xe9, 3));
}

TEST(TokenDictionaryItemTest, AnItemOfAnUnknownClassOrCutShortGivesNoDictionary) {
  TokenDataWorld world;
  auto built = Built<TokenDictionaryBuilder>({"a"})();
  const std::string image = SavedImage(*built);
  world.EnrollItem("unknown", TypedItemBytes("NoSuchTokenDictionary", image));
  world.EnrollItem("cut", TypedItemBytes(built->GetTypeName(), image).substr(0, 40));
  ScopedLogCapture log;
  EXPECT_FALSE(world.data_manager.GetTokenDictionary("unknown"));
  EXPECT_FALSE(world.data_manager.GetTokenDictionary("cut"));
  // Asking for the category alone fails in the same way, with kNoCategory, when the class name is
  // not registered.
  EXPECT_EQ(world.data_manager.GetTokenCategory("unknown"), kNoCategory);
}

INSTANTIATE_TEST_SUITE_P(AllKinds, TokenDictionaryKindTest, ::testing::ValuesIn(Kinds()),
                         [](const ::testing::TestParamInfo<TokenKind>& info) {
                           // The type name becomes the suffix of the test name, which must be
                           // unique and hold only letters, digits and underscores.
                           return info.param.type_name;
                         });

}  // namespace
}  // namespace i18n_input::engine::hmm
