/*
 * Checks the trie expander on images built by the writer tool: which entry a source id finds, how
 * stored score indices become negative scores, which fields of the target are written, and what a
 * finished iterator or a failed load leaves behind. The tests load an image, take an iterator from
 * the expander and call Expand before they read any value. Most expansions are gathered by the
 * shared ExpandAll helper.
 */
#include "token/expander/trie_token_expander.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/token/expander_test_support.h"
#include "tools/token/token_expander_writer.h"

namespace i18n_input::engine::hmm::testing {
namespace {

using ::testing::ElementsAre;

constexpr int16_t kLanguage = 4;

// The cost of score index i: i steps of 20/255, in single precision.
float Level(int index) { return static_cast<float>(index) * (20.0f / 255.0f); }

// Uses EXPECT because gtest's ASSERT macros need a function that returns void. A failed load is
// therefore reported, but the expander is still returned.
std::unique_ptr<TrieTokenExpander> Loaded(const std::string& image) {
  auto expander = std::make_unique<TrieTokenExpander>();
  EXPECT_EQ(expander->Load(ChunkOf(image)), image.size());
  return expander;
}

TEST(TrieTokenExpanderTest, LooksSourcesUpUnderTheirVarintKeys) {
  // Ids whose keys take one, two, three and five bytes, one a prefix-sized neighbour of another.
  const uint32_t with_category = CategoryBits(5) | 300;
  const std::string image = TrieTokenExpanderImage(Metadata(1, kAnyCategory, kLanguage),
                                                   {{127, {{10, 0}}},
                                                    {128, {{11, 1}, {12, 128}, {13, 255}}},
                                                    {300, {{14, 2}}},
                                                    {16384, {{15, 3}}},
                                                    {with_category, {{16, 4}, {17, 5}}}});
  // An empty image would let a failed load pass the next check, since Load returns 0 on failure
  // and the size would be 0 as well.
  ASSERT_FALSE(image.empty());
  TrieTokenExpander expander;
  ASSERT_EQ(expander.Load(ChunkOf(image)), image.size());
  const TokenExpanderInterface::IteratorPtr iterator = expander.NewIterator();
  ASSERT_NE(iterator, nullptr);

  struct Case {
    uint32_t source;
    std::vector<Expansion> expected;
  };
  // At seven bits per byte, 127 is the last one-byte key, 128 the first of two bytes and 16384 the
  // first of three. The last three sources have no entry; CategoryBits(4) | 300 differs from a
  // stored id in its category bits alone. The zero score is written as -Level(0), and -0.0
  // compares equal to 0.0.
  const Case cases[] = {
      {127, {{"", 10, kLanguage, false, -Level(0)}}},
      {128,
       {{"", 11, kLanguage, false, -Level(1)},
        {"", 12, kLanguage, false, -Level(128)},
        {"", 13, kLanguage, false, -20.0f}}},
      {300, {{"", 14, kLanguage, false, -Level(2)}}},
      {16384, {{"", 15, kLanguage, false, -Level(3)}}},
      {with_category,
       {{"", 16, kLanguage, false, -Level(4)}, {"", 17, kLanguage, false, -Level(5)}}},
      {1, {}},
      {129, {}},
      {CategoryBits(4) | 300, {}},
  };
  // One iterator takes all the sources in turn, so results left over from the previous source
  // would show up here.
  for (const Case& c : cases) {
    EXPECT_EQ(ExpandAll(iterator.get(), Token(c.source, kLanguage)), c.expected)
        << "source " << c.source;
  }
}

TEST(TrieTokenExpanderTest, WritesOnlyTheTargetIdAndLanguage) {
  const auto expander =
      Loaded(TrieTokenExpanderImage(Metadata(1, kAnyCategory, kLanguage), {{9, {{70, 0}}}}));
  const TokenExpanderInterface::IteratorPtr iterator = expander->NewIterator();
  // The blank token starts with id 1, language 2, a text and a set flag. Id and language must
  // become 70 and 4, while text and flag stay as the caller had them.
  EXPECT_THAT(ExpandAll(iterator.get(), Token(9, kLanguage), nullptr, Token(1, 2, "kept", true)),
              ElementsAre(Expansion{"kept", 70, kLanguage, true, 0.0f}));
}

TEST(TrieTokenExpanderTest, FinishedIteratorGivesNoValue) {
  const auto expander = Loaded(TrieTokenExpanderImage(
      Metadata(1, kAnyCategory, kLanguage, /*identity_when_missing=*/true), {{9, {{70, 8}}}}));
  const TokenExpanderInterface::IteratorPtr iterator = expander->NewIterator();
  ASSERT_TRUE(iterator->Expand(Token(9)));
  // The source has a single expansion, so one step reaches the end.
  iterator->Next();
  ASSERT_TRUE(iterator->Done());
  TokenValue target = Token(1, 2, "kept", true);
  float score = 1.0f;
  EXPECT_FALSE(iterator->GetValue(&target, &score));
  EXPECT_EQ(target, Token(1, 2, "kept", true));
  EXPECT_EQ(score, 1.0f);
  // Nor does a source without entry, whatever the metadata says of the identity.
  ASSERT_TRUE(iterator->Expand(Token(10)));
  EXPECT_TRUE(iterator->Done());
  EXPECT_FALSE(iterator->GetValue(&target, &score));
}

TEST(TrieTokenExpanderTest, RefusesMetadataThatDoesNotParse) {
  // A length field promising more bytes than follow, and a message with a malformed tag.
  const std::string good = TrieTokenExpanderImage(Metadata(1, 0, 0), {{9, {{70, 0}}}});
  std::string long_metadata = good;
  long_metadata[0] = static_cast<char>(0xff);
  std::string bad_tag = good;
  // Byte 4 is the first of the message, after the length field. The low three bits of 0xff give
  // wire type 7, which protobuf does not define, so parsing fails whatever follows.
  bad_tag[4] = static_cast<char>(0xff);
  TrieTokenExpander expander;
  EXPECT_EQ(expander.Load(ChunkOf(long_metadata)), 0u);
  EXPECT_EQ(expander.Load(ChunkOf(bad_tag)), 0u);
  // Still null after both attempts, so neither failed load left the expander partly filled.
  EXPECT_EQ(expander.NewIterator(), nullptr);
}

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
