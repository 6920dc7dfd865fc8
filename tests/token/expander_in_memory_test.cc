#include "token/expander/in_memory_token_expander.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/token/expander_test_support.h"
#include "tools/token/token_expander_writer.h"

namespace i18n_input::engine::hmm::testing {
namespace {

using engine::testing::U32;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string F32(float value) {
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &value, 4);
  return bytes;
}

std::string Saved(const InMemoryTokenExpander& expander) {
  bool saved = false;
  std::string bytes =
      WrittenBy([&](StoragePersisterInterface* w) { return expander.Save(w); }, &saved);
  EXPECT_TRUE(saved);
  return bytes;
}

TEST(InMemoryTokenExpanderTest, NewExpanderIsEmptyAndSavesTwelveBytes) {
  InMemoryTokenExpander expander;
  EXPECT_EQ(expander.GetType(), 0);
  EXPECT_EQ(Saved(expander), U32(0) + std::string(4, '\0') + U32(0));
  EXPECT_EQ(expander.GetSerializedSize(), 12u);
  const TokenExpanderInterface::IteratorPtr iterator = expander.NewIterator();
  ASSERT_NE(iterator, nullptr);
  // Category 0 and language 0 of the empty metadata take this source.
  bool accepted = false;
  EXPECT_THAT(ExpandAll(iterator.get(), Token(3, 0), &accepted), IsEmpty());
  EXPECT_TRUE(accepted);
}

// Metadata {type 1, language 4} and three sources, the last repeating the first.
const std::string kImage = U32(4) + "\x08\x01\x18\x04" +            //
                           U32(3) +                                 //
                           U32(9) + U32(1) + U32(7) + F32(-1.5f) +  //
                           U32(3) + U32(0) +                        //
                           U32(9) + U32(2) + U32(8) + F32(-0.5f) + U32(6) + F32(-4.0f);

TEST(InMemoryTokenExpanderTest, LoadsRepeatedAndEmptySourcesAndSavesThemInOrder) {
  InMemoryTokenExpander expander;
  ASSERT_EQ(expander.Load(ChunkOf(kImage)), kImage.size());
  EXPECT_EQ(expander.GetType(), 1);
  const TokenExpanderInterface::IteratorPtr iterator = expander.NewIterator();
  // The pairs of both occurrences, in image order, not in score order.
  EXPECT_THAT(
      ExpandAll(iterator.get(), Token(9, 4, "source", true), nullptr, Token(0, 0, "blank", true)),
      ElementsAre(Expansion{"", 7, 4, true, -1.5f}, Expansion{"", 8, 4, true, -0.5f},
                  Expansion{"", 6, 4, true, -4.0f}));
  // A source stored without pairs is absent for lookups.
  EXPECT_THAT(ExpandAll(iterator.get(), Token(3, 4)), IsEmpty());

  const std::string saved = U32(4) + "\x08\x01\x18\x04" + U32(2) +  //
                            U32(3) + U32(0) +                       //
                            U32(9) + U32(3) + U32(7) + F32(-1.5f) + U32(8) + F32(-0.5f) + U32(6) +
                            F32(-4.0f);
  EXPECT_EQ(Saved(expander), saved);
  EXPECT_EQ(expander.GetSerializedSize(), saved.size());
}

TEST(InMemoryTokenExpanderTest, MissingSourceExpandsToItselfWhenAsked) {
  InMemoryTokenExpander expander;
  const std::string image = InMemoryTokenExpanderImage(
      Metadata(1, kAnyCategory, kAnyLanguage, /*identity_when_missing=*/true),
      {{3, {}}, {9, {{7, -1.0f}}}});
  ASSERT_EQ(expander.Load(ChunkOf(image)), image.size());
  const TokenExpanderInterface::IteratorPtr iterator = expander.NewIterator();
  // Its own language, not the expander's; the text is cleared and the flag left as it was.
  EXPECT_THAT(ExpandAll(iterator.get(), Token(12, 5, "x", true)),
              ElementsAre(Expansion{"", 12, 5, false, 0.0f}));
  EXPECT_THAT(ExpandAll(iterator.get(), Token(3, kAnyLanguage)),
              ElementsAre(Expansion{"", 3, kAnyLanguage, false, 0.0f}));
  EXPECT_THAT(ExpandAll(iterator.get(), Token(9, 5)),
              ElementsAre(Expansion{"", 7, kAnyLanguage, false, -1.0f}));
}

TEST(InMemoryTokenExpanderTest, EditorChangesTheLiveExpander) {
  InMemoryTokenExpander expander;
  const TokenExpanderInterface::EditorPtr editor = expander.NewEditor();
  ASSERT_NE(editor, nullptr);
  const TokenValue source = Token(1, 0);
  // Only the ids of the arguments count.
  EXPECT_TRUE(editor->Insert(source, Token(10, 3, "ignored", true), -1.0f));
  EXPECT_TRUE(editor->Insert(Token(1, 5), Token(11), -2.0f));
  EXPECT_TRUE(editor->Insert(source, Token(10), -3.0f));  // replaces the score in place
  EXPECT_TRUE(editor->Insert(Token(2, 0), Token(20), -0.5f));
  const TokenExpanderInterface::IteratorPtr iterator = expander.NewIterator();
  EXPECT_THAT(ExpandAll(iterator.get(), source),
              ElementsAre(Expansion{"", 10, 0, false, -3.0f}, Expansion{"", 11, 0, false, -2.0f}));
  EXPECT_EQ(expander.GetSerializedSize(), 12u + 24u + 16u);

  EXPECT_FALSE(editor->Remove(source, Token(12)));
  EXPECT_FALSE(editor->Remove(Token(3), Token(10)));
  EXPECT_TRUE(editor->Remove(source, Token(10)));
  EXPECT_EQ(expander.GetSerializedSize(), 12u + 16u + 16u);
  // Removing the last target removes the source.
  EXPECT_TRUE(editor->Remove(source, Token(11)));
  EXPECT_EQ(expander.GetSerializedSize(), 12u + 16u);
  EXPECT_THAT(ExpandAll(iterator.get(), source), IsEmpty());
  EXPECT_FALSE(editor->RemoveAll(source));
  EXPECT_TRUE(editor->RemoveAll(Token(2)));
  EXPECT_EQ(Saved(expander), U32(0) + std::string(4, '\0') + U32(0));
}

TEST(InMemoryTokenExpanderTest, RefusesCountsThatPassTheImage) {
  InMemoryTokenExpander expander;
  ASSERT_EQ(expander.Load(ChunkOf(kImage)), kImage.size());
  const std::string metadata = U32(0) + std::string(4, '\0');
  for (const std::string& damaged : {
           metadata + U32(0xffffffff) + U32(1) + U32(0),
           metadata + U32(1) + U32(1) + U32(0x7fffffff) + U32(7) + F32(-1.0f),
           std::string("\x08\x00\x00\x00", 4) + U32(0),
       }) {
    EXPECT_EQ(expander.Load(ChunkOf(damaged)), 0u);
  }
  EXPECT_EQ(expander.GetType(), 1);
  EXPECT_EQ(expander.GetSerializedSize(), kImage.size() - 8);
}

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
