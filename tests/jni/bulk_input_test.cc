/*
 * Checks how token sequences held in a foreign vector layout are read into native values and
 * dumped as text. Sample() describes the sequences as plain values, NewForeignSequences lays them
 * out as a foreign vector, and each such vector is handed back to DeleteSourceTokenSequences after
 * use. The last test instead sets the vector's pointers by hand on the stack, so nothing there may
 * be deleted.
 */
#include "jni/bulk_input.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/jni/native/foreign_builders.h"

namespace i18n_input::engine::hmm {
namespace {

using testing::BulkSequence;
using testing::NewForeignSequences;

// Two sequences sharing the text "ni", a sequence without tokens, and an empty token.
std::vector<BulkSequence> Sample() {
  // Each sequence lists its tokens, then its score, then its second score.
  return {{{{"ni", 10}, {"hao", 10}}, -1.5f, -0.25f},
          {{}, 0.0f, 0.0f},
          {{{"ni", 10}, {"", 26}}, -2.0f, -3.0f}};
}

TEST(BulkInputTest, ReadsEverySequenceWithItsTokensAndScores) {
  ForeignSequenceVector* vector = NewForeignSequences(Sample());
  const std::vector<SourceTokenSequence> sequences = ReadSourceTokenSequences(*vector);
  // Freed before the checks, so the sequences read must own their texts and not point into the
  // vector.
  DeleteSourceTokenSequences(vector);

  ASSERT_EQ(sequences.size(), 3u);
  ASSERT_EQ(sequences[0].tokens.size(), 2u);
  EXPECT_EQ(sequences[0].tokens[0].text, "ni");
  EXPECT_EQ(sequences[0].tokens[0].language, 10u);
  EXPECT_EQ(sequences[0].tokens[1].text, "hao");
  EXPECT_FLOAT_EQ(sequences[0].score, -1.5f);
  EXPECT_FLOAT_EQ(sequences[0].second_score, -0.25f);
  EXPECT_TRUE(sequences[1].tokens.empty());
  ASSERT_EQ(sequences[2].tokens.size(), 2u);
  EXPECT_EQ(sequences[2].tokens[0].text, "ni");
  EXPECT_EQ(sequences[2].tokens[1].text, "");
  EXPECT_EQ(sequences[2].tokens[1].language, 26u);
}

TEST(BulkInputTest, DumpsSequencesWithAndWithoutTokens) {
  ForeignSequenceVector* vector = NewForeignSequences(Sample());
  // Scores are padded to eight characters with four decimals. Each sequence is followed by a
  // comma, the last one too, and the empty token shows as nothing after "ni, ".
  EXPECT_EQ(DumpSourceTokenSequences(*vector),
            "3 - [{[ni, hao],  -1.5000,  -0.2500}, {[],   0.0000,   0.0000}, "
            "{[ni, ],  -2.0000,  -3.0000}, ]");
  DeleteSourceTokenSequences(vector);

  ForeignSequenceVector* empty = NewForeignSequences({});
  EXPECT_EQ(DumpSourceTokenSequences(*empty), "0 - []");
  DeleteSourceTokenSequences(empty);
  // Deleting a null vector is accepted and does nothing.
  DeleteSourceTokenSequences(nullptr);
}

TEST(BulkInputTest, ReversedOrNullBoundsReadAsEmpty) {
  ForeignSequenceVector vector{nullptr, nullptr, nullptr};
  EXPECT_TRUE(ReadSourceTokenSequences(vector).empty());
  ForeignSourceTokenSequence sequence{};
  // The first pointer lies one element past the second, so their difference is -1. Taken as an
  // unsigned count that would be huge; it has to read as zero sequences.
  ForeignSequenceVector reversed{&sequence + 1, &sequence, &sequence + 1};
  EXPECT_TRUE(ReadSourceTokenSequences(reversed).empty());
  EXPECT_EQ(DumpSourceTokenSequences(reversed), "0 - []");
}

}  // namespace
}  // namespace i18n_input::engine::hmm
