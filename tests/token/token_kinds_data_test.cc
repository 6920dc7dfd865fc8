// The direct, simple-mapping, Korean and forward kinds as the data manager serves them: each item
// names its class, which the registry creates and loads.
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/token/token_kind_testing.h"
#include "tests/token/token_test_support.h"
#include "token/dictionary/direct_token_dictionary_builder.h"
#include "token/dictionary/simple_mapping_token_dictionary_builder.h"
#include "tools/data/typed_item_writer.h"
#include "tools/token/forward_token_dictionary_writer.h"
#include "tools/token/korean_token_dictionary_writer.h"

namespace i18n_input::engine::hmm {
namespace {

using testing::PushedToken;
using testing::SavedImage;
using Entry = TokenDictionaryBuilderInterface::Entry;
using Options = TokenDictionaryBuilderInterface::Options;

// A dictionary kind under test. `image` is the saved image without the type name, and `id` is the
// whole id, category bits included, that pushing `text` must give.
struct Kind {
  std::string type_name;
  std::string image;
  int32_t category;
  // A push and the id of its token.
  std::string text;
  uint32_t id;
};

// The first two kinds are built from the same entries, while the Korean and forward images come
// straight from their writers. The category goes in at bit 28: 'b' is 0x62, so the simple mapping
// gives 0x10000062, and index 4 in category 2 gives 0x20000004.
std::vector<Kind> Kinds() {
  std::vector<Kind> kinds;
  std::vector<Entry> entries = {{"a", 'a', 0, {}}, {"b", 'b', 0, {}}};
  const Options options{1, true, 9, true};
  // The result of Build is dereferenced at once, so the build must succeed; the temporary
  // dictionary lives until its image is saved.
  kinds.push_back({"DirectTokenDictionary",
                   SavedImage(*DirectTokenDictionaryBuilder().Build(options, &entries)), 1, "b",
                   'b' | kPushedSourceTokenBit | 1u << 28});
  kinds.push_back({"SimpleMappingTokenDictionary",
                   SavedImage(*SimpleMappingTokenDictionaryBuilder().Build(options, &entries)), 1,
                   "b", 'b' | 1u << 28});
  kinds.push_back({"KoreanTokenDictionary",
                   KoreanTokenDictionaryImage({{"\xe3\x84\xb1", 4 | 2u << 28}}, 2, 9, true), 2,
                   "\xe3\x84\xb1", 4 | 2u << 28});
  ForwardTokenDictionaryContents forward;
  forward.metadata.set_category(3);
  forward.metadata.set_language(35);
  forward.tokens = {{"ka", 5 | 3u << 28, 0, 2}};
  kinds.push_back(
      {"ForwardTokenDictionary", ForwardTokenDictionaryImage(forward), 3, "ka", 5 | 3u << 28});
  return kinds;
}

TEST(TokenKindsDataTest, EachKindLoadsThroughTheDataManager) {
  // One manager serves the whole loop, with the type name doubling as the data id to keep the
  // items apart.
  testing::TokenDataWorld world;
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.type_name);
    // SavedImage returns an empty string when saving fails.
    ASSERT_FALSE(kind.image.empty());
    world.EnrollItem(kind.type_name, TypedItemBytes(kind.type_name, kind.image));
    DataRef<TokenDictionaryInterface> dictionary =
        world.data_manager.GetTokenDictionary(kind.type_name);
    ASSERT_TRUE(dictionary);
    EXPECT_EQ(dictionary->GetTypeName(), kind.type_name);
    EXPECT_EQ(dictionary->GetCategory(), kind.category);
    EXPECT_EQ(SavedImage(*dictionary), kind.image);
    // A failed push or read gives id 0, which none of the kinds expects.
    EXPECT_EQ(PushedToken(dictionary->NewIterator().get(), kind.text).id, kind.id);
  }
}

}  // namespace
}  // namespace i18n_input::engine::hmm
