#include "token/dictionary/forward_token_dictionary.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/log_sink.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/token/token_kind_testing.h"
#include "tools/token/forward_token_dictionary_writer.h"
#include "tools/token/trie_token_images.h"

namespace i18n_input::engine::hmm {
namespace {

using testing::ChunkOf;
using ::testing::ElementsAre;
using testing::ExpectEveryCutRefused;
using testing::NodesOfLevel;
using ::testing::Pair;
using testing::SavedImage;
using testing::SourceEdge;
using testing::TargetEdge;
using testing::U32;
using testing::U64;
using Metadata = proto::ForwardTokenDictionaryMetaData;

constexpr uint32_t kCategory = 3u << 28;
const float kExact = std::log(0.9f);
const float kPartial = std::log(0.1f);

// Tokens: 0 under "c"; 1 (exact) and 2 (partial, score level 51) under "ab"; 3 under "%".
ForwardTokenDictionaryContents Contents() {
  ForwardTokenDictionaryContents contents;
  contents.metadata.set_category(3);
  contents.metadata.set_language(35);
  contents.metadata.set_has_token_scores(true);
  contents.metadata.set_special_token_text("%");
  contents.tokens = {{"c", 70 | kCategory, 0, 1},
                     {"ab", 71 | kCategory, 0, 2},
                     {"ab", 72 | kCategory, 51, 3},
                     {"%", 73 | kCategory, 0, 1}};
  contents.prefix_costs = std::string("\x00\x33\xff", 3);
  return contents;
}

std::unique_ptr<ForwardTokenDictionary> Load(const ForwardTokenDictionaryContents& contents) {
  return LoadedFromImage<ForwardTokenDictionary>(ForwardTokenDictionaryImage(contents));
}

struct Found {
  uint32_t id;
  bool flag;
  float score;
  std::string text;
};

// The tokens an iterator visits, after `Flush`.
std::vector<Found> Visit(TokenDictionaryIterator* iterator) {
  std::vector<Found> found;
  for (iterator->Flush(); !iterator->Done(); iterator->Next()) {
    TokenValue value;
    if (!iterator->GetTokenValue(&value)) break;
    found.push_back({value.id, value.flag, iterator->GetScore(), value.text});
  }
  return found;
}

std::vector<uint32_t> IdsOf(const std::vector<Found>& found) {
  std::vector<uint32_t> ids;
  for (const Found& f : found) ids.push_back(f.id);
  return ids;
}

TEST(ForwardTokenDictionaryTest, PushesAreSearchedLastFirst) {
  auto dictionary = Load(Contents());
  ASSERT_NE(dictionary, nullptr);
  EXPECT_EQ(dictionary->GetTypeName(), "ForwardTokenDictionary");
  EXPECT_EQ(dictionary->GetCategory(), 3);
  EXPECT_EQ(dictionary->GetLanguage(), 35);
  EXPECT_FALSE(dictionary->IsUsingReversedToken());
  auto iterator = dictionary->NewIterator();
  ASSERT_NE(iterator, nullptr);
  EXPECT_TRUE(iterator->Done());
  ASSERT_TRUE(iterator->Push(3, 35, "b"));
  ASSERT_TRUE(iterator->Push(-1, 26, "a"));
  EXPECT_EQ(iterator->GetDepth(), 2);
  // The tokens of key "ab", each read through its own token index.
  const std::vector<Found> found = Visit(iterator.get());
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].id, 71 | kCategory);
  EXPECT_FALSE(found[0].flag);
  EXPECT_FLOAT_EQ(found[0].score, kExact);
  EXPECT_EQ(found[0].text, "\x8e\x01");  // the varint of 71 * 2
  EXPECT_EQ(found[1].id, 72 | kCategory);
  EXPECT_TRUE(found[1].flag);  // a token longer than the key
  EXPECT_FLOAT_EQ(found[1].score, kPartial);

  // Flushed: no more pushes until a pop. A flush again starts the same walk afresh.
  EXPECT_FALSE(iterator->Push(-1, 26, "x"));
  EXPECT_EQ(IdsOf(Visit(iterator.get())), IdsOf(found));
  ASSERT_TRUE(iterator->Pop());
  EXPECT_TRUE(iterator->Done());
  EXPECT_EQ(iterator->GetDepth(), 1);
  EXPECT_THAT(IdsOf(Visit(iterator.get())), ElementsAre());  // "b" alone is no key
  ASSERT_TRUE(iterator->Pop());
  ASSERT_TRUE(iterator->Push(-1, 26, "c"));
  EXPECT_THAT(IdsOf(Visit(iterator.get())), ElementsAre(70 | kCategory));
  iterator->Reset();
  EXPECT_EQ(iterator->GetDepth(), 0);
  EXPECT_TRUE(iterator->Flush());
  EXPECT_TRUE(iterator->Done());
  EXPECT_FALSE(iterator->Pop());

  EXPECT_FALSE(iterator->Push(5, 26, "c"));
  EXPECT_FALSE(iterator->Push(-1, 9, "c"));
}

TEST(ForwardTokenDictionaryTest, TargetTokens) {
  auto dictionary = Load(Contents());
  auto iterator = dictionary->NewIterator();
  ASSERT_TRUE(iterator->PushTargetToken(-1, 35, "\xe0\xa4\x85"));
  EXPECT_FALSE(iterator->Push(-1, 26, "a"));
  EXPECT_FALSE(iterator->PushTargetToken(-1, 26, "a"));
  EXPECT_TRUE(iterator->Flush());
  TokenValue value{"stale", 0, 0, true};
  ASSERT_TRUE(iterator->GetTokenValue(&value));
  EXPECT_EQ(value.id, 0x905 | kCodePointTokenBit | kCategory);
  EXPECT_EQ(value.language, 35);
  EXPECT_EQ(value.text, "\xe0\xa4\x85");
  EXPECT_FALSE(value.flag);
  EXPECT_EQ(iterator->GetScore(), 0.0f);
  iterator->Next();
  EXPECT_TRUE(iterator->Done());
  ASSERT_TRUE(iterator->Pop());

  ASSERT_TRUE(iterator->PushTargetToken(-1, 35, "ab"));
  ScopedLogCapture log;
  EXPECT_FALSE(iterator->GetTokenValue(&value));
  EXPECT_THAT(log.messages(), ElementsAre("Only support target token of 1 character"));

  // A dictionary that searches target tokens takes them as source text.
  ForwardTokenDictionaryContents contents = Contents();
  contents.metadata.set_search_target_tokens(true);
  auto searching = Load(contents);
  iterator = searching->NewIterator();
  ASSERT_TRUE(iterator->PushTargetToken(-1, 26, "c"));
  EXPECT_THAT(IdsOf(Visit(iterator.get())), ElementsAre(70 | kCategory));
}

TEST(ForwardTokenDictionaryTest, OnlyTheBest128TokensOfAKeyAreVisited) {
  ForwardTokenDictionaryContents contents;
  contents.metadata.set_has_token_scores(true);
  // 40000 tokens under "filler"; under "k" 10 partial matches of poor scores, 5 exact matches,
  // then 185 partial matches of falling score. The last token's index is past 32767.
  for (uint32_t t = 0; t < 40000; ++t) contents.tokens.push_back({"filler", t + 1, 0, 6});
  for (uint32_t i = 0; i < 200; ++i) {
    const bool exact = i >= 10 && i < 15;
    const uint32_t level = i < 10 ? 200 - i : i;
    contents.tokens.push_back({"k", 50000 + i, level, exact ? 1u : 2u});
  }
  auto dictionary = Load(contents);
  ASSERT_NE(dictionary, nullptr);
  auto iterator = dictionary->NewIterator();
  ASSERT_TRUE(iterator->Push(-1, 26, "k"));
  const std::vector<Found> found = Visit(iterator.get());
  ASSERT_EQ(found.size(), 128u);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(found[i].flag) << i;  // exact matches first
  for (size_t i = 6; i < found.size(); ++i) {
    EXPECT_TRUE(found[i].flag) << i;
    EXPECT_GT(found[i].id, found[i - 1].id) << i;  // then by falling score
  }
  EXPECT_EQ(found[5].id, 50000u + 15);
  EXPECT_EQ(found.back().id, 50000u + 15 + 122);

  iterator->Reset();
  ASSERT_TRUE(iterator->Push(-1, 26, "filler"));
  EXPECT_EQ(Visit(iterator.get()).size(), 128u);
}

TEST(ForwardTokenDictionaryTest, KeysInEachEncoding) {
  auto varint = Load(Contents());
  TokenValue value{"", 70 | kCategory, 35, false};
  ASSERT_TRUE(varint->GetTokenKey(&value));
  EXPECT_EQ(value.text, "\x8c\x01");
  value.id = 73 | kCategory;  // the "%" token
  ASSERT_TRUE(varint->GetTokenKey(&value));
  EXPECT_EQ(value.text, "");
  std::string out;
  ASSERT_TRUE(varint->GetTokenString(TokenValue{"", 72 | kCategory, 35, false}, &out));
  EXPECT_EQ(out, "ab");
  EXPECT_FALSE(varint->GetTokenString(TokenValue{"", 74, 35, false}, &out));
  ASSERT_TRUE(varint->GetTokenString(TokenValue{"", 0x905 | kCodePointTokenBit, 35, false}, &out));
  EXPECT_EQ(out, "\xe0\xa4\x85");

  std::vector<std::string> tokens;
  std::vector<uint32_t> languages;
  int32_t pos = 0;
  EXPECT_TRUE(varint->ParseTokenKey(0, "\x8c\x01\x8e\x01", &pos, &tokens, &languages));
  EXPECT_THAT(tokens, ElementsAre("c", "ab"));
  EXPECT_THAT(languages, ElementsAre(35u, 35u));
  tokens.clear();
  pos = 0;
  EXPECT_FALSE(varint->ParseTokenKey(0, "\x8c\x01\x02\x8e\x01", &pos, &tokens, &languages));
  EXPECT_EQ(pos, 2);
  EXPECT_THAT(tokens, ElementsAre("c"));

  // Code-point keys: the index is the character.
  ForwardTokenDictionaryContents contents = Contents();
  contents.metadata.set_encode_type(Metadata::CODE_POINT_KEYS);
  contents.tokens = {{"\xe0\xa4\x85", 0x905 | kCategory, 0, 3}, {"b", 'b' | kCategory, 0, 1}};
  auto code_points = Load(contents);
  ASSERT_NE(code_points, nullptr);
  value.id = 0x905 | kCategory;
  ASSERT_TRUE(code_points->GetTokenKey(&value));
  EXPECT_EQ(value.text, "\xe0\xa4\x85");
  tokens.clear();
  languages.clear();
  pos = 0;
  EXPECT_TRUE(code_points->ParseTokenKey(0, "b\xe0\xa4\x85", &pos, &tokens, &languages));
  EXPECT_THAT(tokens, ElementsAre("b", "\xe0\xa4\x85"));
  pos = 0;
  EXPECT_FALSE(code_points->ParseTokenKey(0, "bz", &pos, &tokens, &languages));

  // Keys of a stored block encoding.
  contents.metadata.set_encode_type(Metadata::STORED_ENCODING_KEYS);
  contents.tokens = {{"\xe0\xa4\x85\xe0\xa4\x86", 1 | kCategory, 0, 6}, {"b", 2 | kCategory, 0, 1}};
  auto encoded = Load(contents);
  ASSERT_NE(encoded, nullptr);
  value.id = 1 | kCategory;
  ASSERT_TRUE(encoded->GetTokenKey(&value));
  EXPECT_EQ(value.text, "\x85\t\x86");
  tokens.clear();
  languages.clear();
  pos = 1;
  EXPECT_TRUE(encoded->ParseTokenKey(0,
                                     "x\x85\t\x86"
                                     "b",
                                     &pos, &tokens, &languages));
  EXPECT_THAT(tokens, ElementsAre("\xe0\xa4\x85\xe0\xa4\x86", "b"));
  EXPECT_THAT(languages, ElementsAre(35u, 35u));
  pos = 0;
  EXPECT_FALSE(encoded->ParseTokenKey(0, "\t\x85", &pos, &tokens, &languages));
  EXPECT_EQ(tokens.size(), 2u);
}

TEST(ForwardTokenDictionaryTest, AnEncodedTrieIsOnlyForTheLexicon) {
  ForwardTokenDictionaryContents contents = Contents();
  contents.metadata.set_encoded_token_trie(true);
  auto dictionary = Load(contents);
  ASSERT_NE(dictionary, nullptr);
  ScopedLogCapture log;
  EXPECT_EQ(dictionary->NewIterator(), nullptr);
  EXPECT_EQ(dictionary->NewBFSIterator(), nullptr);
  EXPECT_THAT(log.messages(),
              ElementsAre("Only traverse operation is allowed on token dictionary with encoded "
                          "token trie",
                          "Only traverse operation is allowed on token dictionary with encoded "
                          "token trie"));
  // What the lexicon reads.
  uint32_t id;
  ASSERT_TRUE(dictionary->TokenIdAt(2, &id));
  EXPECT_EQ(id, 72 | kCategory);
  EXPECT_FALSE(dictionary->TokenIdAt(4, &id));
  EXPECT_FLOAT_EQ(dictionary->TokenScoreAt(2), -4.0f);
  EXPECT_TRUE(dictionary->HasPrefixCosts());
  float cost;
  ASSERT_TRUE(dictionary->PrefixCostOf(2, &cost));
  EXPECT_FLOAT_EQ(cost, -20.0f);
  EXPECT_FALSE(dictionary->PrefixCostOf(3, &cost));
}

TEST(ForwardTokenDictionaryTest, BreadthFirstSearchesTheEdgesInOrder) {
  ForwardTokenDictionaryContents contents = Contents();
  contents.metadata.set_case_sensitive(false);
  contents.metadata.set_wildcard_text("?");
  contents.metadata.add_wildcard_expansions("c");
  contents.metadata.add_wildcard_expansions("a");
  auto dictionary = Load(contents);
  ASSERT_NE(dictionary, nullptr);
  auto iterator = dictionary->NewBFSIterator();
  ASSERT_NE(iterator, nullptr);
  BFSExpandEdge a = SourceEdge(0, 1, "A", 0, -1.0f);  // lower-cased
  a.start_at_root = true;
  iterator->Expand(a);
  BFSExpandEdge wildcard = SourceEdge(0, 1, "?", 1, -2.0f);
  wildcard.start_at_root = true;
  iterator->Expand(wildcard);
  std::string text = "b";
  iterator->Expand(SourceEdge(1, 2, text, 0, -0.5f));
  text = "x";
  iterator->Expand(TargetEdge(1, 2, "\xe0\xa4\x85", 35));
  BFSExpandEdge other_category = SourceEdge(1, 2, "b");
  other_category.category = 5;
  iterator->Expand(other_category);

  auto level_one = NodesOfLevel(iterator.get(), 1);
  ASSERT_EQ(level_one.size(), 1u);  // "c" from the wildcard
  EXPECT_EQ(level_one[0].value.id, 70 | kCategory);
  EXPECT_FLOAT_EQ(level_one[0].score, kExact);

  auto level_two = NodesOfLevel(iterator.get(), 2);
  ASSERT_EQ(level_two.size(), 5u);
  // Target edges come first, as nodes of their own.
  EXPECT_EQ(level_two[0].value.id, 0x905 | kCodePointTokenBit | kCategory);
  EXPECT_EQ(level_two[0].handle, uint64_t{1} << 32 | 2);
  EXPECT_THAT(level_two[0].span, Pair(1u, 2u));
  EXPECT_THAT(level_two[0].path, ElementsAre(Pair(2u, 0u)));
  EXPECT_EQ(level_two[0].score, 0.0f);
  // "ab" through "A" and through the wildcard's "a".
  std::vector<uint32_t> ids;
  for (size_t i = 1; i < level_two.size(); ++i) {
    ids.push_back(level_two[i].value.id);
    EXPECT_THAT(level_two[i].span, Pair(0u, 2u));
    EXPECT_EQ(level_two[i].path.size(), 2u);
    float score;
    ASSERT_TRUE(iterator->GetNodeScore(level_two[i].handle, &score));
    EXPECT_FLOAT_EQ(score, level_two[i].path[1].second == 0 ? -1.5f : -2.5f);
  }
  EXPECT_THAT(ids, ElementsAre(71 | kCategory, 72 | kCategory, 71 | kCategory, 72 | kCategory));
  EXPECT_TRUE(level_two[2].value.flag);
  std::vector<std::pair<uint32_t, uint32_t>> path;
  EXPECT_FALSE(iterator->GetEdgePath(uint64_t{1} << 32 | 1 << 16 | 2, &path));

  iterator->MoveToLevel(2);
  EXPECT_EQ(iterator->Rollback(2), -1);
  EXPECT_TRUE(iterator->Done());
  EXPECT_TRUE(NodesOfLevel(iterator.get(), 2).empty());
  EXPECT_EQ(NodesOfLevel(iterator.get(), 1).size(), 1u);
}

TEST(ForwardTokenDictionaryTest, ADamagedImageIsRefusedAndChangesNothing) {
  ForwardTokenDictionaryContents contents = Contents();
  contents.metadata.set_encode_type(Metadata::STORED_ENCODING_KEYS);
  const std::string image = ForwardTokenDictionaryImage(contents);
  ASSERT_FALSE(image.empty());
  ForwardTokenDictionary dictionary;
  EXPECT_EQ(dictionary.GetCategory(), kNoCategory);
  EXPECT_EQ(dictionary.GetLanguage(), kAnyLanguage);
  EXPECT_EQ(dictionary.NewIterator(), nullptr);
  EXPECT_EQ(SavedImage(dictionary), "");
  ASSERT_EQ(dictionary.Load(ChunkOf(image)), image.size());
  EXPECT_EQ(SavedImage(dictionary), image);
  EXPECT_EQ(dictionary.GetSerializedSize(), image.size());
  ExpectEveryCutRefused(&dictionary, image);

  // A trie value whose range passes the token tables names no token past them.
  std::vector<uint32_t> key_ids;
  const std::string trie = KeyedWordTrieImage({{"c", 0 | 5 << 16}}, &key_ids);
  ASSERT_FALSE(trie.empty());
  const std::string short_tables = trie + U32(0) + U32(0) + PackedArrayImage({70}) +
                                   PackedArrayImage({0}) + PackedArrayImage({1}) +
                                   TokenKeyIdTableImage({{70, key_ids[0]}}) + U64(0);
  ForwardTokenDictionary damaged;
  ASSERT_EQ(damaged.Load(ChunkOf(short_tables)), short_tables.size());
  auto iterator = damaged.NewIterator();
  ASSERT_TRUE(iterator->Push(-1, 26, "c"));
  ASSERT_TRUE(iterator->Flush());
  TokenValue value;
  ASSERT_TRUE(iterator->GetTokenValue(&value));
  EXPECT_EQ(value.id, 70u);
  iterator->Next();
  EXPECT_TRUE(iterator->Done());
}

}  // namespace
}  // namespace i18n_input::engine::hmm
