/*
 * Walks two kinds of lexicon as trees of characters: one over a trie that holds keys and values
 * together, the other over a token trie whose bytes may stand for code points of a Unicode block.
 * The tests start at GetRoot, pass the nodes they get from GetChildren back in to go deeper, and
 * ask those nodes for their prefix, word state and costs. Stored levels from 0 to 255 come out as
 * costs from 0 down to -20. The lexicons are made from a loaded dictionary, which the tests keep
 * alive while they walk.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/log_sink.h"
#include "dictionary/single_trie_static_dictionary.h"
#include "tests/dictionary/single_trie_fixtures.h"
#include "tests/storage/image_test_util.h"
#include "tests/trie/trie_test_helpers.h"
#include "token/dictionary/forward_token_dictionary.h"
#include "token/dictionary/forward_token_lexicon.h"
#include "tools/dictionary/single_trie_dictionary_writer.h"
#include "tools/token/forward_token_dictionary_writer.h"
#include "tools/token/trie_token_images.h"
#include "trie/marisa/marisa_trie.h"

namespace i18n_input::engine::hmm {
namespace {

using keyboard::decoder::LexiconInterface;
using keyboard::decoder::LexiconNode;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAreArray;

// The cost of a quantizer level: level × 20 / 255.
float Cost(int level) { return level * (20.0f / 255.0f); }

std::vector<uint32_t> CharactersOf(const std::vector<LexiconNode>& nodes) {
  std::vector<uint32_t> characters;
  for (const LexiconNode& node : nodes) characters.push_back(node.character);
  return characters;
}

// Each node of the walk below `node`, with the text spelled along the path to it.
void Walk(LexiconInterface* lexicon, const LexiconNode& node, const std::string& path,
          const std::function<void(const LexiconNode&, const std::string&)>& visit) {
  // The list is local to the call, so going deeper does not disturb the loop above it. A node is
  // visited before those below it, and the recursion ends where GetChildren gives nothing.
  // Characters are appended as single bytes, which suits a lexicon that steps through UTF-8 byte
  // by byte.
  std::vector<LexiconNode> children;
  lexicon->GetChildren(node, &children);
  for (const LexiconNode& child : children) {
    const std::string text = path + static_cast<char>(child.character);
    visit(child, text);
    Walk(lexicon, child, text, visit);
  }
}

// abc is its own value and costs level 255; abd has the values x (level 0x33) and y. The trie
// holds abc and abd under one node labelled ab.
class SingleTrieLexiconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SingleTrieImageOptions options;
    options.identity_entries = true;
    dictionary_ = testing::LoadDictionary<SingleTrieStaticDictionary>(SingleTrieDictionaryImage(
        {{"abc", "abc", 1, "\xff"}, {"abd", "x", 2, "\x33"}, {"abd", "y", 3, "\x01"}}, options));
    ASSERT_NE(dictionary_, nullptr);
    lexicon_ = dictionary_->NewTraversableLexicon();
    ASSERT_NE(lexicon_, nullptr);
  }

  std::vector<LexiconNode> Children(const LexiconNode& node) {
    // Starts with a made-up node, so a GetChildren that appended to the list, or left it alone at
    // a leaf, would fail the tests.
    std::vector<LexiconNode> children = {{1, 1}};
    lexicon_->GetChildren(node, &children);
    return children;
  }

  std::unique_ptr<SingleTrieStaticDictionary> dictionary_;
  // Declared after the dictionary it comes from, so it is destroyed first.
  std::unique_ptr<LexiconInterface> lexicon_;
};

TEST_F(SingleTrieLexiconTest, MultiByteLabelsStepOneCharacterAtATime) {
  const LexiconNode root = lexicon_->GetRoot();
  EXPECT_EQ(root.character, 0u);
  const std::vector<LexiconNode> a = Children(root);
  // x and y are values, but they live in the same trie as the keys, so the walk meets them too.
  ASSERT_THAT(CharactersOf(a), ElementsAre('a', 'x', 'y'));
  const std::vector<LexiconNode> b = Children(a[0]);
  ASSERT_THAT(CharactersOf(b), ElementsAre('b'));
  // The trie node of a carries the label ab.
  EXPECT_EQ((a[0].id >> 32) & 0xffff, 2u);
  // Inside the label: the same trie node, one position further.
  EXPECT_EQ(static_cast<uint32_t>(b[0].id), static_cast<uint32_t>(a[0].id));
  // The low 32 bits of an id hold the trie node, the next 16 the length of its label, and the bits
  // above those the position in the label. Going from a to b adds 1 to that position, which is 1
  // << 16 in the upper half.
  EXPECT_EQ(b[0].id >> 32, (a[0].id >> 32) + (uint64_t{1} << 16));
  const std::vector<LexiconNode> leaves = Children(b[0]);
  ASSERT_THAT(CharactersOf(leaves), ElementsAre('c', 'd'));
  EXPECT_TRUE(Children(leaves[0]).empty());
  EXPECT_EQ(lexicon_->GetPrefix(root), "");
  EXPECT_EQ(lexicon_->GetPrefix(a[0]), "a");
  EXPECT_EQ(lexicon_->GetPrefix(b[0]), "ab");
  EXPECT_EQ(lexicon_->GetPrefix(leaves[1]), "abd");
}

TEST_F(SingleTrieLexiconTest, WordsCostTheirFirstValuesLevel) {
  const LexiconNode root = lexicon_->GetRoot();
  const std::vector<LexiconNode> top = Children(root);
  const LexiconNode b = Children(top[0])[0];
  const std::vector<LexiconNode> leaves = Children(b);
  float cost = 1.0f;
  EXPECT_FALSE(lexicon_->IsWord(root));
  EXPECT_FALSE(lexicon_->GetWordCost(root, &cost));
  EXPECT_FALSE(lexicon_->IsWord(top[0]));
  EXPECT_FALSE(lexicon_->IsWord(b));
  // x and y are values only.
  EXPECT_FALSE(lexicon_->IsWord(top[1]));
  // Level 255 gives -20. For abd the first value, x, decides: 0x33 is 51, and 51 × 20 / 255 = 4,
  // so the cost is -4. The level of y plays no part.
  ASSERT_TRUE(lexicon_->GetWordCost(leaves[0], &cost));
  EXPECT_FLOAT_EQ(cost, -20.0f);
  ASSERT_TRUE(lexicon_->GetWordCost(leaves[1], &cost));
  EXPECT_FLOAT_EQ(cost, -Cost(0x33));
  EXPECT_TRUE(lexicon_->IsTraversable());
  EXPECT_FALSE(lexicon_->HasPrefixCosts());
  cost = 1.0f;
  // This lexicon leaves the output alone when it refuses; the forward token lexicon below writes
  // zero instead.
  EXPECT_FALSE(lexicon_->GetPrefixCost(leaves[0], &cost));
  EXPECT_EQ(cost, 1.0f);
}

TEST(SingleTrieLexiconWalkTest, TheWalkSpellsEveryKeyWithEntries) {
  // "ka" has two values but is one word. The last entry has an empty key, so its value is spelled
  // by the walk without adding a word. "über" and the Devanagari values make the walk pass through
  // nodes that end inside a character.
  const std::vector<SingleTrieEntry> entries = {
      {"ka", "क", 1, "\x10"},  {"ka", "का", 2, ""},   {"kan", "कन", 3, "\x20"},
      {"kana", "कना", 4, ""},  {"ki", "की", 5, ""},   {"über", "ऊबर", 6, ""},
      {"na", "na", 7, "\x30"}, {"naka", "नक", 8, ""}, {"", "लो", 9, ""},
  };
  auto dictionary =
      testing::LoadDictionary<SingleTrieStaticDictionary>(SingleTrieDictionaryImage(entries, {}));
  ASSERT_NE(dictionary, nullptr);
  auto lexicon = dictionary->NewTraversableLexicon();
  std::set<std::string> words;
  std::set<std::string> spelled;
  Walk(lexicon.get(), lexicon->GetRoot(), "",
       [&](const LexiconNode& node, const std::string& text) {
         EXPECT_EQ(lexicon->GetPrefix(node), text);
         spelled.insert(text);
         if (lexicon->IsWord(node)) words.insert(text);
       });
  // The set sorts by bytes: ü begins with 0xC3, above the ASCII letters, so "über" comes last.
  EXPECT_THAT(words, ::testing::ElementsAre("ka", "kan", "kana", "ki", "na", "naka", "über"));
  // Every prefix of every string of the trie is spelled once.
  std::set<std::string> prefixes;
  // Prefixes are cut by byte, as the walk goes, and not by character. Lengths start at 1 because
  // the walk does not visit the root.
  for (const SingleTrieEntry& entry : entries) {
    for (const std::string& text : {entry.key, entry.value}) {
      for (size_t length = 1; length <= text.size(); ++length)
        prefixes.insert(text.substr(0, length));
    }
  }
  EXPECT_EQ(spelled, prefixes);
}

// Token trie keys in the Devanagari block's bytes: 0x85 0x86 is a word of level 51, 0x85 0x87
// carries the no-word bit. Trie node n has the prefix cost level 3 n.
ForwardTokenDictionaryContents EncodedContents(int language, bool prefix_costs) {
  ForwardTokenDictionaryContents contents;
  contents.metadata.set_language(language);
  contents.metadata.set_encoded_token_trie(true);
  contents.metadata.set_has_token_scores(true);
  contents.tokens = {{"\x85\x86", 5, 51, 2},
                     {"\x85\x87", 6 | ForwardTokenDictionary::kNotAWordBit, 0, 2}};
  // One level byte for each trie node. The length is given because the first level is zero and
  // would otherwise end the string; node 4 has 0x0c, level 12.
  if (prefix_costs) contents.prefix_costs = std::string("\x00\x03\x06\x09\x0c", 5);
  return contents;
}

std::unique_ptr<ForwardTokenDictionary> LoadedForward(
    const ForwardTokenDictionaryContents& contents) {
  return LoadedFromImage<ForwardTokenDictionary>(ForwardTokenDictionaryImage(contents));
}

TEST(ForwardTokenLexiconTest, TheDictionaryGivesItsLexiconOnlyWhenLoaded) {
  // Without a loaded image the result is null, not an empty lexicon.
  EXPECT_EQ(ForwardTokenDictionary().NewTraversableLexicon(), nullptr);
  auto dictionary = LoadedForward(EncodedContents(testing::kDevanagari, true));
  ASSERT_NE(dictionary, nullptr);
  const TokenDictionaryInterface& token_dictionary = *dictionary;
  auto lexicon = token_dictionary.NewTraversableLexicon();
  ASSERT_NE(lexicon, nullptr);
  std::vector<LexiconNode> first;
  lexicon->GetChildren(lexicon->GetRoot(), &first);
  // The byte 0x85 is offset 5 in the Devanagari block, which starts at U+0900. In the same way
  // 0x86 and 0x87 stand for 0x906 and 0x907.
  EXPECT_THAT(CharactersOf(first), ElementsAre(0x905u));

  // The same dictionary over a trie without keys loads, but has no root to walk from.
  const std::string image =
      ForwardTokenDictionaryImage(EncodedContents(testing::kDevanagari, true));
  // Load tells how many bytes the trie takes, and what follows it begins at the next multiple of
  // 8: after a trie of 21 bytes that would be 24. That rest is then put behind a trie without
  // keys.
  const uint64_t trie_size = MarisaTrie().Load(engine::testing::ChunkOf(image));
  ASSERT_GT(trie_size, 0u);
  const std::string rest = image.substr((trie_size + 7) / 8 * 8);
  auto without_keys =
      LoadedFromImage<ForwardTokenDictionary>(testing::EmptyMarisaTrieBytes() + rest);
  ASSERT_NE(without_keys, nullptr);
  EXPECT_EQ(without_keys->NewTraversableLexicon(), nullptr);
}

TEST(ForwardTokenLexiconTest, AnEncodedTrieGivesCodePointsAndText) {
  auto dictionary = LoadedForward(EncodedContents(testing::kDevanagari, true));
  ASSERT_NE(dictionary, nullptr);
  ForwardTokenDictionary::TraversableLexiconImpl lexicon(dictionary.get());
  std::vector<LexiconNode> first;
  lexicon.GetChildren(lexicon.GetRoot(), &first);
  ASSERT_THAT(CharactersOf(first), ElementsAre(0x905u));
  std::vector<LexiconNode> second;
  lexicon.GetChildren(first[0], &second);
  ASSERT_THAT(CharactersOf(second), ElementsAre(0x906u, 0x907u));
  // The prefix is decoded as well: two trie bytes become two Devanagari letters, six bytes of
  // UTF-8.
  EXPECT_EQ(lexicon.GetPrefix(second[0]), "अआ");
  float cost = 1.0f;
  ASSERT_TRUE(lexicon.GetWordCost(second[0], &cost));
  EXPECT_FLOAT_EQ(cost, -Cost(51));
  // Three reasons for not being a word: this node's token has the no-word bit, the next is an
  // inner node where no token ends, and the last is the root.
  EXPECT_FALSE(lexicon.IsWord(second[1]));
  EXPECT_FALSE(lexicon.IsWord(first[0]));
  EXPECT_FALSE(lexicon.IsWord(lexicon.GetRoot()));
  ASSERT_TRUE(lexicon.HasPrefixCosts());
  ASSERT_TRUE(lexicon.GetPrefixCost(second[0], &cost));
  // The trie node in the low half of the id picks the prefix cost level. Node 2, for example, has
  // level 6 and costs about -0.47.
  EXPECT_FLOAT_EQ(cost, -Cost(3 * static_cast<uint32_t>(second[0].id)));
}

TEST(ForwardTokenLexiconTest, WithoutPrefixCostsTheCostIsZero) {
  auto dictionary = LoadedForward(EncodedContents(testing::kDevanagari, false));
  ASSERT_NE(dictionary, nullptr);
  ForwardTokenLexicon lexicon(dictionary.get());
  float cost = 1.0f;
  EXPECT_FALSE(lexicon.HasPrefixCosts());
  // The call refuses but still sets the output to zero; the 1.0 put there before shows that it was
  // written.
  EXPECT_FALSE(lexicon.GetPrefixCost(lexicon.GetRoot(), &cost));
  EXPECT_EQ(cost, 0.0f);
}

TEST(ForwardTokenLexiconTest, ALanguageWithoutABlockLeavesTheBytesAsTheyAre) {
  auto dictionary = LoadedForward(EncodedContents(10, false));
  ASSERT_NE(dictionary, nullptr);
  // Has to be in place before the lexicon is built, because building it is what logs the missing
  // block.
  ScopedLogCapture log;
  ForwardTokenLexicon lexicon(dictionary.get());
  EXPECT_THAT(log.messages(),
              ::testing::Contains("Failed to initialize UnicodeBlockEncoding for language: 10"));
  std::vector<LexiconNode> first;
  lexicon.GetChildren(lexicon.GetRoot(), &first);
  EXPECT_THAT(CharactersOf(first), ElementsAre(0x85u));
  std::vector<LexiconNode> second;
  lexicon.GetChildren(first[0], &second);
  ASSERT_FALSE(second.empty());
  // With no block to decode by, the prefix is the raw trie bytes and not readable text.
  EXPECT_EQ(lexicon.GetPrefix(second[0]), "\x85\x86");
}

}  // namespace
}  // namespace i18n_input::engine::hmm
