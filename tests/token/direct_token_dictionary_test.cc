#include "token/dictionary/direct_token_dictionary.h"

#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/log_sink.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/token/token_kind_testing.h"
#include "token/dictionary/direct_token_dictionary_builder.h"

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

constexpr uint32_t kSource = kPushedSourceTokenBit;
constexpr uint32_t kTarget = kCodePointTokenBit;

std::vector<Entry> EntriesOf(const std::vector<std::string>& texts) {
  std::vector<Entry> entries;
  for (const std::string& text : texts) entries.push_back(Entry{text, 0, 0, {}});
  return entries;
}

std::vector<std::string> Alphanumerics() {
  std::vector<std::string> texts;
  for (char c = 'a'; c <= 'z'; ++c) texts.emplace_back(1, c);
  for (char c = '0'; c <= '9'; ++c) texts.emplace_back(1, c);
  return texts;
}

std::unique_ptr<TokenDictionaryInterface> Build(const std::vector<std::string>& texts,
                                                Options options = {}) {
  std::vector<Entry> entries = EntriesOf(texts);
  return DirectTokenDictionaryBuilder().Build(options, &entries);
}

// A dictionary of the letters a to z and the digits, in category 3 and language 9, reloaded from
// its image.
std::unique_ptr<DirectTokenDictionary> Alphanumeric(bool case_sensitive = true,
                                                    bool reversed = false) {
  Options options;
  options.category = 3;
  options.language = 9;
  options.case_sensitive = case_sensitive;
  options.uses_reversed_token = reversed;
  auto built = Build(Alphanumerics(), options);
  auto loaded = std::make_unique<DirectTokenDictionary>();
  if (built == nullptr || loaded->Load(ChunkOf(SavedImage(*built))) == 0) return nullptr;
  return loaded;
}

TEST(DirectTokenDictionaryTest, StoresTheCharactersAsRangesOfCodePoints) {
  auto dictionary = Alphanumeric();
  ASSERT_NE(dictionary, nullptr);
  // Ranges (0x30, 10) and (0x61, 26): starts packed in 7 bits, lengths in 5.
  const std::string image = U32(3) + U32(9) + U32(1) + U32(0) +                 // header
                            U32(2) + U32(7) + U32(0x30 | 0x61 << 7) + U32(0) +  // starts
                            U32(2) + U32(5) + U32(10 | 26 << 5) + U32(0);       // lengths
  EXPECT_EQ(SavedImage(*dictionary), image);
  EXPECT_EQ(dictionary->GetSerializedSize(), image.size());
  EXPECT_EQ(dictionary->GetTypeName(), "DirectTokenDictionary");
  EXPECT_EQ(dictionary->GetCategory(), 3);
  EXPECT_EQ(dictionary->GetLanguage(), 9);
  EXPECT_FALSE(dictionary->IsUsingReversedToken());

  for (uint32_t accepted : {0x30u, 0x39u, 0x61u, 0x6du, 0x7au})
    EXPECT_TRUE(dictionary->Accepts(accepted));
  for (uint32_t refused : {0x2fu, 0x3au, 0x60u, 0x7bu, 0u, 0x10ffffu}) {
    EXPECT_FALSE(dictionary->Accepts(refused)) << refused;
  }
}

TEST(DirectTokenDictionaryTest, RepeatedCharactersDoNotWidenARange) {
  Options options;
  options.case_sensitive = false;
  // "a" and "A" are one character once lower-cased; "c" stays a range of its own.
  std::vector<Entry> entries = EntriesOf({"a", "A", "c", "a"});
  entries[1].index = 7;
  entries[1].attributes = {1, 4};
  auto built = DirectTokenDictionaryBuilder().Build(options, &entries);
  ASSERT_NE(built, nullptr);
  auto* dictionary = static_cast<DirectTokenDictionary*>(built.get());
  EXPECT_TRUE(dictionary->Accepts('a'));
  EXPECT_FALSE(dictionary->Accepts('b'));
  EXPECT_TRUE(dictionary->Accepts('c'));
  EXPECT_FALSE(dictionary->Accepts('d'));
  // The entries get the common ids, whatever the dictionary makes of their characters.
  EXPECT_EQ(entries[1].id, 7u | 5u << 21);
}

TEST(DirectTokenDictionaryTest, AnEntryOfSeveralCharactersFailsACheckAndIsLeftOut) {
  ScopedLogCapture log;
  // "d" followed by a character cut off by the end is not one character either.
  auto built = Build({"ab", "c", "", "d\xc3"});
  ASSERT_NE(built, nullptr);
  EXPECT_THAT(log.messages(),
              ElementsAre("Check failed: 1 == ut.size(). ", "Check failed: 1 == ut.size(). ",
                          "Check failed: 1 == ut.size(). "));
  auto* dictionary = static_cast<DirectTokenDictionary*>(built.get());
  EXPECT_FALSE(dictionary->Accepts('a'));
  EXPECT_FALSE(dictionary->Accepts('d'));
  EXPECT_TRUE(dictionary->Accepts('c'));
}

TEST(DirectTokenDictionaryTest, PushesMakeIdsFromTheCharacters) {
  auto built = Build({"a", "b"}, Options{2, true, kAnyLanguage, true});
  ASSERT_NE(built, nullptr);
  auto iterator = built->NewIterator();
  ASSERT_NE(iterator, nullptr);
  const uint32_t category = 2u << 28;

  EXPECT_EQ(PushedToken(iterator.get(), "a").id, 'a' | kSource | category);
  EXPECT_EQ(PushedToken(iterator.get(), "a").id, 'a' | kSource | category);
  // Several characters: a fresh id each time, counted from 0xF0000.
  const TokenValue first = PushedToken(iterator.get(), "ab");
  EXPECT_EQ(first.id, 0xf0000u | kSource | category);
  EXPECT_EQ(first.text, "ab");
  EXPECT_EQ(first.language, kAnyLanguage);
  EXPECT_EQ(PushedToken(iterator.get(), "ab").id, 0xf0001u | kSource | category);
  // A character outside the ranges.
  EXPECT_EQ(PushedToken(iterator.get(), "ac").id, 0u);

  const TokenValue target = PushedToken(iterator.get(), "a", /*target=*/true, 35);
  EXPECT_EQ(target.id, 'a' | kTarget | category);
  EXPECT_EQ(target.language, 35);
  // Any one character is a target token; two are not one code point.
  EXPECT_EQ(PushedToken(iterator.get(), "\xc3\xa9", true).id, 0xe9 | kTarget | category);
  EXPECT_EQ(PushedToken(iterator.get(), "ab", true).id, 0u);
}

TEST(DirectTokenDictionaryTest, TheIteratorHoldsOnePush) {
  auto dictionary = Alphanumeric(/*case_sensitive=*/false);
  ASSERT_NE(dictionary, nullptr);
  auto iterator = dictionary->NewIterator();
  EXPECT_TRUE(iterator->Done());
  EXPECT_FALSE(iterator->Pop());
  EXPECT_FALSE(iterator->Push(-1, 26, ""));
  EXPECT_FALSE(iterator->Push(4, 26, "a"));   // another category
  EXPECT_FALSE(iterator->Push(-1, 10, "a"));  // another language

  ASSERT_TRUE(iterator->Push(3, 9, "M"));
  EXPECT_EQ(iterator->GetDepth(), 1);
  EXPECT_FALSE(iterator->Push(-1, 26, "a"));
  EXPECT_FALSE(iterator->PushTargetToken(-1, 26, "a"));
  EXPECT_FALSE(iterator->Flush());
  TokenValue value{"stale", 0, 0, true};
  ASSERT_TRUE(iterator->GetTokenValue(&value));
  EXPECT_EQ(value.text, "m");  // lower-cased
  EXPECT_EQ(value.id, 'm' | kSource | 3u << 28);
  EXPECT_FALSE(value.flag);
  EXPECT_EQ(iterator->GetScore(), 0.0f);
  iterator->Next();
  EXPECT_TRUE(iterator->Done());
  EXPECT_FALSE(iterator->GetTokenValue(&value));
  EXPECT_EQ(iterator->GetDepth(), 1);
  EXPECT_TRUE(iterator->Pop());
  EXPECT_EQ(iterator->GetDepth(), 0);
  EXPECT_TRUE(iterator->Push(-1, 26, "q"));
  iterator->Reset();
  EXPECT_TRUE(iterator->Done());
  EXPECT_EQ(iterator->GetDepth(), 0);
}

TEST(DirectTokenDictionaryTest, KeysAreTheTextOfTheToken) {
  auto dictionary = Alphanumeric(true, /*reversed=*/true);
  ASSERT_NE(dictionary, nullptr);
  TokenValue value{"kept", 3u << 28, 9, false};
  EXPECT_TRUE(dictionary->GetTokenKey(&value));  // index 0
  EXPECT_EQ(value.text, "");
  value.id = 'm' | kSource;
  EXPECT_TRUE(dictionary->GetTokenKey(&value));
  EXPECT_EQ(value.text, "m");
  value.id = '{' | kSource;
  EXPECT_FALSE(dictionary->GetTokenKey(&value));
  value.id = 0xe9 | kTarget;  // a code point needs no range
  EXPECT_TRUE(dictionary->GetTokenKey(&value));
  EXPECT_EQ(value.text, "\xc3\xa9");

  std::string out;
  EXPECT_TRUE(dictionary->GetTokenString(TokenValue{"ab", 0xf0000 | kSource, 9, false}, &out));
  EXPECT_EQ(out, "ba");  // the dictionary keeps its strings reversed
  EXPECT_TRUE(dictionary->GetTokenString(TokenValue{"", 'k' | kSource, 9, false}, &out));
  EXPECT_EQ(out, "k");
  EXPECT_FALSE(dictionary->GetTokenString(TokenValue{"", '{' | kSource, 9, false}, &out));
}

TEST(DirectTokenDictionaryTest, ParsesAKeyCharacterByCharacter) {
  auto built = Build({"a", "\xc3\xa9"});
  ASSERT_NE(built, nullptr);
  std::vector<std::string> tokens;
  std::vector<uint32_t> languages;
  int32_t pos = 0;
  EXPECT_TRUE(built->ParseTokenKey(7, "a\xc3\xa9", &pos, &tokens, &languages));
  EXPECT_EQ(pos, 3);
  EXPECT_THAT(tokens, ElementsAre("a", "\xc3\xa9"));
  EXPECT_THAT(languages, ElementsAre(26u, 26u));

  // Stops at the first character it does not accept, and at a character cut off by the end.
  for (const std::string key : {"aba", "a\xc3"}) {
    tokens.clear();
    languages.clear();
    pos = 0;
    EXPECT_FALSE(built->ParseTokenKey(0, key, &pos, &tokens, &languages)) << key;
    EXPECT_EQ(pos, 1);
    EXPECT_THAT(tokens, ElementsAre("a"));
  }
  pos = 9;
  EXPECT_FALSE(built->ParseTokenKey(0, "a", &pos, &tokens, &languages));
}

TEST(DirectTokenDictionaryTest, AnEdgeWithoutTextStandsForTheEdgesBeforeIt) {
  auto dictionary = Alphanumeric(/*case_sensitive=*/false);
  ASSERT_NE(dictionary, nullptr);
  auto iterator = dictionary->NewBFSIterator();
  ASSERT_NE(iterator, nullptr);
  iterator->Expand(SourceEdge(0, 1, "a", 0, -1.0f));
  iterator->Expand(SourceEdge(0, 1, "B", 1, -2.0f));
  iterator->Expand(SourceEdge(0, 1, "{", 2));  // refused
  iterator->Expand(SourceEdge(1, 2, "", 0, -0.5f));
  iterator->Expand(SourceEdge(0, 2, "", 1));  // no edge ends at vertex 0: no node

  auto level_one = NodesOfLevel(iterator.get(), 1);
  ASSERT_EQ(level_one.size(), 2u);
  EXPECT_EQ(level_one[1].value.text, "b");
  EXPECT_EQ(level_one[1].value.id, 'b' | kSource | 3u << 28);
  EXPECT_EQ(level_one[1].value.language, 9);

  auto level_two = NodesOfLevel(iterator.get(), 2);
  ASSERT_EQ(level_two.size(), 2u);
  EXPECT_EQ(level_two[0].value.text, "a");
  EXPECT_EQ(level_two[0].value.id, 'a' | kSource | 3u << 28);
  EXPECT_THAT(level_two[0].span, Pair(0u, 2u));
  EXPECT_THAT(level_two[0].path, ElementsAre(Pair(2u, 0u), Pair(1u, 0u)));
  EXPECT_FLOAT_EQ(level_two[0].score, -1.5f);
  EXPECT_EQ(level_two[1].value.text, "b");
  EXPECT_FLOAT_EQ(level_two[1].score, -2.5f);
  EXPECT_NE(level_two[0].handle, level_two[1].handle);
  float score = 0.0f;
  EXPECT_TRUE(iterator->GetNodeScore(level_two[1].handle, &score));
  EXPECT_FLOAT_EQ(score, -2.5f);
}

TEST(DirectTokenDictionaryTest, BreadthFirstFiltersAndTargets) {
  auto dictionary = Alphanumeric();
  auto iterator = dictionary->NewBFSIterator();
  BFSExpandEdge other_category = SourceEdge(0, 1, "a");
  other_category.category = 4;
  iterator->Expand(other_category);
  BFSExpandEdge other_language = SourceEdge(0, 1, "a");
  other_language.language = 10;
  iterator->Expand(other_language);
  iterator->Expand(SourceEdge(0, 1, "A"));                // case sensitive: not accepted
  iterator->Expand(TargetEdge(0, 1, "\xe4\xb8\xad", 9));  // any one character
  iterator->Expand(TargetEdge(0, 1, "ab", 9));            // two characters are no target
  auto nodes = NodesOfLevel(iterator.get(), 1);
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].value.id, 0x4e2d | kTarget | 3u << 28);
  EXPECT_EQ(nodes[0].value.language, 9);
}

TEST(DirectTokenDictionaryTest, BreadthFirstNodesKeepTheirOwnTextAndDistinctHandles) {
  auto dictionary = Alphanumeric();
  auto iterator = dictionary->NewBFSIterator();
  std::string text = "a";
  iterator->Expand(SourceEdge(0, 1, text));
  text = "{";  // the caller reuses its buffer
  constexpr uint32_t kEdges = 600;
  for (uint32_t i = 0; i < kEdges; ++i) iterator->Expand(SourceEdge(0, 2, "b", i));
  auto level_one = NodesOfLevel(iterator.get(), 1);
  ASSERT_EQ(level_one.size(), 1u);
  EXPECT_EQ(level_one[0].value.text, "a");

  auto level_two = NodesOfLevel(iterator.get(), 2);
  ASSERT_EQ(level_two.size(), kEdges);
  // Past 512 edges each node still has a handle of its own that names it.
  EXPECT_NE(level_two[0].handle, level_two[512].handle);
  EXPECT_THAT(level_two[513].path, ElementsAre(Pair(2u, 513u)));
  std::vector<std::pair<uint32_t, uint32_t>> path;
  EXPECT_FALSE(iterator->GetEdgePath(level_two.back().handle + 1, &path));
  EXPECT_FALSE(iterator->GetEdgePath(uint64_t{7} << 32, &path));
}

TEST(DirectTokenDictionaryTest, RollbackAndNewEdgesMoveTheIterator) {
  auto dictionary = Alphanumeric();
  auto iterator = dictionary->NewBFSIterator();
  iterator->Expand(SourceEdge(0, 1, "a"));
  iterator->Expand(SourceEdge(1, 2, "b"));
  iterator->MoveToLevel(1);
  EXPECT_FALSE(iterator->Done());
  EXPECT_EQ(iterator->Rollback(3), 1);  // above the current level: the position stays
  EXPECT_FALSE(iterator->Done());
  EXPECT_EQ(iterator->Rollback(2), 1);
  EXPECT_TRUE(NodesOfLevel(iterator.get(), 2).empty());

  iterator->MoveToLevel(1);
  iterator->Expand(SourceEdge(0, 1, "c"));  // at the current level: the position is lost
  EXPECT_TRUE(iterator->Done());
  EXPECT_EQ(NodesOfLevel(iterator.get(), 1).size(), 2u);
  iterator->MoveToLevel(1);
  EXPECT_EQ(iterator->Rollback(1), -1);
  EXPECT_TRUE(iterator->Done());
  EXPECT_EQ(iterator->GetScore(), 0.0f);
  EXPECT_TRUE(NodesOfLevel(iterator.get(), 1).empty());
  iterator->Expand(SourceEdge(0, 1, "d"));
  EXPECT_EQ(iterator->Rollback(0), -1);
  EXPECT_TRUE(NodesOfLevel(iterator.get(), 1).empty());
}

TEST(DirectTokenDictionaryTest, ADamagedImageIsRefusedAndChangesNothing) {
  auto dictionary = Alphanumeric();
  ASSERT_NE(dictionary, nullptr);
  const std::string image = SavedImage(*dictionary);
  DirectTokenDictionary empty;
  EXPECT_EQ(empty.GetCategory(), kNoCategory);
  EXPECT_EQ(empty.GetLanguage(), kAnyLanguage);
  EXPECT_EQ(empty.NewIterator(), nullptr);
  EXPECT_EQ(empty.NewBFSIterator(), nullptr);
  EXPECT_EQ(empty.GetSerializedSize(), 0u);
  EXPECT_EQ(SavedImage(empty), "");
  TokenValue value{"", 'a' | kSource, 26, false};
  EXPECT_FALSE(empty.GetTokenKey(&value));

  ExpectEveryCutRefused(&empty, image);
  ExpectEveryCutRefused(dictionary.get(), image);
  // Tables of different lengths.
  const std::string mismatched = image.substr(0, 32) + U32(1) + U32(5) + U32(10) + U32(0);
  EXPECT_EQ(empty.Load(ChunkOf(mismatched)), 0u);
  EXPECT_EQ(dictionary->Load(ChunkOf(mismatched)), 0u);
  EXPECT_EQ(empty.GetCategory(), kNoCategory);
  EXPECT_EQ(dictionary->GetCategory(), 3);
  EXPECT_TRUE(dictionary->Accepts('z'));
  EXPECT_EQ(SavedImage(*dictionary), image);
  EXPECT_EQ(empty.Load(ChunkOf(image + "trailing")), image.size());
}

TEST(DirectTokenDictionaryConcurrencyTest, ThreadsMakeDistinctIdsOnTheFly) {
  auto dictionary = Build({"a", "b"});
  ASSERT_NE(dictionary, nullptr);
  constexpr int kThreads = 4;
  constexpr int kPushes = 500;
  std::vector<std::vector<uint32_t>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      auto iterator = dictionary->NewIterator();
      for (int i = 0; i < kPushes; ++i) ids[t].push_back(PushedToken(iterator.get(), "ab").id);
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<uint32_t> distinct;
  for (const auto& made : ids) distinct.insert(made.begin(), made.end());
  EXPECT_EQ(distinct.size(), size_t{kThreads * kPushes});
  EXPECT_EQ(*distinct.begin(), 0xf0000u | kSource);
  EXPECT_EQ(*distinct.rbegin(), (0xf0000u + kThreads * kPushes - 1) | kSource);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
