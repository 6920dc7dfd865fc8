/*
 * Builds small trie dictionaries from entry lists and checks the ids written back, lookups through
 * a push-and-pop iterator, the key byte strings and the saved image. The fixture holds a
 * case-insensitive dictionary of category 1 and language 9, and its tests compare results with the
 * entries, since building fills in their whole ids. The whole id of an entry has the category from
 * bit 28 up, the attributes from bit 21 and the index in the low 21 bits. The last tests damage an
 * image and check that a refused load leaves the earlier contents in place.
 */
#include "token/dictionary/token_dictionary.h"

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "storage/framing.h"
#include "tests/token/token_kind_testing.h"
#include "tests/token/token_test_support.h"
#include "token/dictionary/token_dictionary_builder.h"
#include "token/token_key.h"

namespace i18n_input::engine::hmm {
namespace {

using ::testing::ElementsAre;
using testing::ExpectEveryCutRefused;
using Entry = TokenDictionaryBuilderInterface::Entry;
using testing::ChunkOf;
using testing::MakeTokenOptions;

// `entries` goes in by pointer because a successful build writes the whole ids into it, and the
// tests read them afterwards. A refused list gives null.
std::unique_ptr<TokenDictionaryInterface> Build(
    const TokenDictionaryBuilderInterface::Options& options, std::vector<Entry>* entries) {
  return TokenDictionaryBuilder().Build(options, entries);
}

// A failed save is recorded as a test failure but does not stop the test, so the caller may still
// receive an empty image.
std::string Image(const TokenDictionaryInterface& dictionary) {
  const std::string image = testing::SavedImage(dictionary);
  EXPECT_FALSE(image.empty());
  return image;
}

// The tokens that pushing `text` reaches, as (id, key) pairs.
std::vector<std::pair<uint32_t, std::string>> Lookup(const TokenDictionaryInterface& dictionary,
                                                     const std::string& text) {
  // Null for a dictionary that holds no image, so `dictionary` must have been built or loaded.
  auto iterator = dictionary.NewIterator();
  std::vector<std::pair<uint32_t, std::string>> found;
  // -1 and 26 are the wildcards for category and language, so the filters do not decide the result
  // here.
  if (!iterator->Push(-1, 26, text)) return found;
  for (; !iterator->Done(); iterator->Next()) {
    TokenValue value;
    // A key can be reached and still give no value, as with the whole id 0; such a key is left
    // out.
    if (iterator->GetTokenValue(&value)) found.emplace_back(value.id, value.text);
  }
  return found;
}

class TokenDictionaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // "ab" is a prefix of "abc", so a walk can stop at one token and go on to another. Indexes 5
    // and 300 give keys of one and two bytes, and index 6 stays free for the tests of absent ids.
    entries_ = {{"ab", 5, 0, {}}, {"abc", 300, 0, {1, 4}}, {"%", 7, 0, {}}, {"x", 2, 0, {}}};
    dictionary_ = Build(MakeTokenOptions(1, false, 9), &entries_);
    // A fatal failure in SetUp keeps the test body from running, so the tests may use
    // `dictionary_` without a null check.
    ASSERT_NE(dictionary_, nullptr);
  }

  std::vector<Entry> entries_;
  std::unique_ptr<TokenDictionaryInterface> dictionary_;
};

TEST_F(TokenDictionaryTest, BuildWritesIdsAndLooksTokensUp) {
  EXPECT_EQ(entries_[0].id, 0x10000005u);
  // Attributes 1 and 4 combine to 5, which sits above the 21 index bits: 5 << 21 is 0xa00000 and
  // 300 is 0x12c, so the id is 0x10a0012c.
  EXPECT_EQ(entries_[1].id, 0x10000000u | (5u << 21) | 300u);
  EXPECT_EQ(dictionary_->GetTypeName(), "TrieTokenDictionary");
  EXPECT_EQ(dictionary_->GetCategory(), 1);
  EXPECT_EQ(dictionary_->GetLanguage(), 9);

  // Pushed text is lower-cased; only an exact key is a token.
  EXPECT_THAT(Lookup(*dictionary_, "AB"), ElementsAre(std::pair(0x10000005u, "\x0a")));
  std::string key;
  AppendTokenKey(entries_[1].id, &key);
  EXPECT_THAT(Lookup(*dictionary_, "abc"), ElementsAre(std::pair(entries_[1].id, key)));
  // "%" keys as the empty string.
  EXPECT_THAT(Lookup(*dictionary_, "%"), ElementsAre(std::pair(0x10000007u, "")));
  EXPECT_TRUE(Lookup(*dictionary_, "zz").empty());

  std::string text;
  ASSERT_TRUE(dictionary_->GetTokenString(TokenValue{"", entries_[0].id, 9, false}, &text));
  EXPECT_EQ(text, "ab");
  EXPECT_FALSE(dictionary_->GetTokenString(TokenValue{"", 0x10000006u, 9, false}, &text));
  // A code point id carries its own character, here U+00E9, so it has a string although no entry
  // stores it.
  ASSERT_TRUE(dictionary_->GetTokenString(TokenValue{"", MakeCodePointTokenId(0xe9, 1), 9}, &text));
  EXPECT_EQ(text, "\xc3\xa9");
}

TEST_F(TokenDictionaryTest, IteratorPushesPopsAndFilters) {
  auto iterator = dictionary_->NewIterator();
  EXPECT_FALSE(iterator->Push(2, 26, "a"));  // another category
  EXPECT_FALSE(iterator->Push(1, 35, "a"));  // another language
  EXPECT_FALSE(iterator->Push(1, 9, "q"));   // no key starts so
  // A refused push leaves the walk where it was, so the next push still starts at the root.
  EXPECT_EQ(iterator->GetDepth(), 0);
  ASSERT_TRUE(iterator->Push(1, 9, "a"));
  EXPECT_TRUE(iterator->Done());  // "a" is only a prefix
  // Pushes add up: "a" and then "b" stand at "ab", which is a token.
  ASSERT_TRUE(iterator->Push(1, 9, "b"));
  EXPECT_EQ(iterator->GetDepth(), 2);
  TokenValue value;
  ASSERT_TRUE(iterator->GetTokenValue(&value));
  EXPECT_EQ(value.id, entries_[0].id);
  EXPECT_EQ(value.language, 9);
  EXPECT_FALSE(iterator->PushTargetToken(1, 9, "c"));  // a target after a source push
  EXPECT_FALSE(iterator->Flush());
  EXPECT_EQ(iterator->GetScore(), 0.0f);
  ASSERT_TRUE(iterator->Pop());
  EXPECT_EQ(iterator->GetDepth(), 1);
  iterator->Reset();
  EXPECT_EQ(iterator->GetDepth(), 0);
  // After Reset there is no push left to undo, so Pop fails.
  EXPECT_FALSE(iterator->Pop());
  EXPECT_FALSE(iterator->GetTokenValue(nullptr));
}

TEST_F(TokenDictionaryTest, TargetTokensAreCodePoints) {
  auto iterator = dictionary_->NewIterator();
  EXPECT_FALSE(iterator->PushTargetToken(1, 9, "ab"));
  EXPECT_FALSE(iterator->PushTargetToken(1, 9, ""));
  EXPECT_FALSE(iterator->PushTargetToken(1, 35, "\xc3\xa9"));  // another language
  ASSERT_TRUE(iterator->PushTargetToken(-1, 26, "\xc3\xa9"));
  EXPECT_EQ(iterator->GetDepth(), 1);
  // Source and target pushes do not mix on one path; the test above tries the opposite order.
  EXPECT_FALSE(iterator->Push(1, 9, "a"));
  TokenValue value;
  ASSERT_TRUE(iterator->GetTokenValue(&value));
  EXPECT_EQ(value.id, 0x110000e9u);
  EXPECT_EQ(value.language, 26);  // the pushed language
  // 0xe9 is 233, and 233 * 2 + 1 = 467, where the low bit marks a code point; 467 as a varint is
  // D3 03.
  EXPECT_EQ(value.text, "\xd3\x03");
  // A target push reaches a single token, so one Next ends the walk.
  iterator->Next();
  EXPECT_TRUE(iterator->Done());
  // Popping the target token empties the path, which lets source pushes in again.
  ASSERT_TRUE(iterator->Pop());
  EXPECT_EQ(iterator->GetDepth(), 0);
  EXPECT_TRUE(iterator->Push(1, 9, "x"));
}

TEST_F(TokenDictionaryTest, ParseTokenKeyStopsAtAnAbsentIndex) {
  std::string key;
  AppendTokenKey(entries_[1].id, &key);
  AppendTokenKey(entries_[0].id, &key);
  AppendTokenKey(MakeCodePointTokenId('q', 1), &key);
  std::vector<std::string> tokens;
  std::vector<uint32_t> languages;
  int32_t pos = 0;
  ASSERT_TRUE(dictionary_->ParseTokenKey(5, key, &pos, &tokens, &languages));
  EXPECT_THAT(tokens, ElementsAre("abc", "ab", "q"));
  EXPECT_THAT(languages, ElementsAre(9u, 9u, 9u));

  // The second key value names index 6, which no token has.
  const std::string bad = "\x0a\x0c\x0a";
  tokens.clear();
  languages.clear();
  pos = 0;
  EXPECT_FALSE(dictionary_->ParseTokenKey(1, bad, &pos, &tokens, &languages));
  // The position stays at the start of the value that failed, just past the one-byte key 0x0A, and
  // the token read before it is kept.
  EXPECT_EQ(pos, 1);
  EXPECT_THAT(tokens, ElementsAre("ab"));

  // A key value past the index bits is no alias of a small index.
  std::string wide;
  // This is index 5 with bit 21 set above it. Cutting the value down to 21 bits would give 5 again
  // and find "ab".
  AppendVarint32(&wide, (5u | (1u << 21)) << 1);
  pos = 0;
  tokens.clear();
  EXPECT_FALSE(dictionary_->ParseTokenKey(1, wide, &pos, &tokens, &languages));
  EXPECT_EQ(pos, 0);
  EXPECT_TRUE(tokens.empty());
}

TEST(TokenDictionaryBuildTest, RefusedEntryLists) {
  // Lower-cased, both keys are "a", so the case-insensitive build refuses the pair, while the
  // case-sensitive one keeps them apart.
  std::vector<Entry> duplicates = {{"a", 1, 0, {}}, {"A", 2, 0, {}}};
  EXPECT_EQ(Build(MakeTokenOptions(0, false, 9), &duplicates), nullptr);
  EXPECT_NE(Build(MakeTokenOptions(0, true, 9), &duplicates), nullptr);

  std::vector<Entry> empty;
  EXPECT_EQ(Build(MakeTokenOptions(0, true, 9), &empty), nullptr);
  EXPECT_EQ(Build(MakeTokenOptions(0, true, 9), nullptr), nullptr);

  // 0x200000 is 1 << 21, one past the largest index, and 0x80 is one past the largest attribute
  // that fits in 7 bits.
  std::vector<Entry> wide_index = {{"a", 0x200000, 0, {}}};
  std::vector<Entry> wide_attribute = {{"a", 1, 0, {0x80}}};
  EXPECT_EQ(Build(MakeTokenOptions(0, true, 9), &wide_index), nullptr);
  EXPECT_EQ(Build(MakeTokenOptions(0, true, 9), &wide_attribute), nullptr);
}

TEST(TokenDictionaryBuildTest, AZeroIdIsStoredButNeverReturned) {
  // Category 0 with index 0 makes the whole id 0, which stands for no token.
  std::vector<Entry> entries = {{"a", 0, 0, {}}, {"b", 1, 0, {}}};
  auto dictionary = Build(MakeTokenOptions(0, true, 9), &entries);
  ASSERT_NE(dictionary, nullptr);
  EXPECT_TRUE(Lookup(*dictionary, "a").empty());
  EXPECT_THAT(Lookup(*dictionary, "b"), ElementsAre(std::pair(1u, "\x02")));

  // Without a "%" token every id keys normally, index 0 too.
  TokenValue value{"old", 0, 26, false};
  ASSERT_TRUE(dictionary->GetTokenKey(&value));
  // The varint of 0 is a single zero byte and replaces the old text. The expected string is built
  // by count because the literal "\0" would convert to an empty string.
  EXPECT_EQ(value.text, std::string(1, '\0'));
}

TEST_F(TokenDictionaryTest, ImageRoundTripAndTail) {
  const std::string image = Image(*dictionary_);
  ASSERT_EQ(image.size(), dictionary_->GetSerializedSize());
  // category, language, case sensitive
  EXPECT_EQ(image.substr(image.size() - 12), std::string("\x01\0\0\0\x09\0\0\0\0\0\0\0", 12));

  TokenDictionary loaded;
  EXPECT_EQ(loaded.GetCategory(), kNoCategory);
  EXPECT_EQ(loaded.GetLanguage(), kAnyLanguage);
  EXPECT_EQ(loaded.NewIterator(), nullptr);
  EXPECT_EQ(loaded.GetSerializedSize(), 0u);
  // The returned size covers the image alone, so a caller can keep other data behind it.
  ASSERT_EQ(loaded.Load(ChunkOf(image + "trailing")), image.size());
  EXPECT_FALSE(loaded.case_sensitive());
  EXPECT_THAT(Lookup(loaded, "ABC"), ElementsAre(::testing::Pair(entries_[1].id, ::testing::_)));
  EXPECT_THAT(Lookup(loaded, "%"), ElementsAre(std::pair(0x10000007u, "")));
  EXPECT_EQ(Image(loaded), image);
}

TEST_F(TokenDictionaryTest, DamagedImagesLoadNothing) {
  const std::string image = Image(*dictionary_);
  // Category, case and language all differ from the fixture's, so contents leaking in from a
  // refused load would show.
  std::vector<Entry> other_entries = {{"q", 1, 0, {}}};
  auto other = Build(MakeTokenOptions(3, true, 35), &other_entries);
  const std::string other_image = Image(*other);

  TokenDictionary loaded;
  ASSERT_NE(loaded.Load(ChunkOf(other_image)), 0u);
  ExpectEveryCutRefused(&loaded, image);
  EXPECT_EQ(loaded.GetCategory(), 3);
  EXPECT_THAT(Lookup(loaded, "q"), ElementsAre(std::pair(0x30000001u, "\x02")));

  // The key id table one element short of the token index table (4 elements: width 2 bits, so
  // the packed words keep their size and only the count changes).
  const size_t tail = 12;
  const size_t key_ids_size = 16;
  std::string short_table = image;
  // The table begins 12 + 16 = 28 bytes before the end, with its count first. Checking that the
  // byte is 4, one per entry, keeps the patch from silently hitting something else if the layout
  // changes.
  const size_t count_at = image.size() - tail - key_ids_size;
  ASSERT_EQ(short_table[count_at], 4);
  short_table[count_at] = 3;
  EXPECT_EQ(loaded.Load(ChunkOf(short_table)), 0u);
  EXPECT_EQ(loaded.GetCategory(), 3);

  // Not a trie image at all.
  EXPECT_EQ(loaded.Load(ChunkOf(std::string(64, 'x'))), 0u);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
