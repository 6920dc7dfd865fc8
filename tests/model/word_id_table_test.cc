/*
 * Checks the table that maps words to ids and back, using images made by WriteWordIdTable or
 * assembled by hand. An image holds the reserved ids, a flag, and, when the flag is set, a base id
 * and a trie. Words that are not found fall back to the reserved unknown id, while ids without a
 * word report failure.
 */
#include "model/ngram/word_id_table.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/model/small_models.h"

namespace i18n_input::engine::hmm {
namespace {

using testing::ChunkOf;
using testing::U32;
using testing::U64;
using testing::WordIds;

const std::string kClass = WordIDTable::kClassPrefix;

uint32_t IdOf(const WordIDTable& table, const std::string& word) {
  return table.WordToId(word.data(), word.size());
}

// The preset text shows whether a failed lookup wrote to the output: "none:untouched" means it
// returned false and left the string alone.
std::string WordOf(const WordIDTable& table, uint32_t id) {
  std::string word = "untouched";
  return table.IdToWord(id, &word) ? word : "none:" + word;
}

TEST(WordIDTableTest, MapsWordsAndIdsThroughTheTrieFromTheBaseId) {
  WordIds ids;
  const std::string image = WriteWordIdTable({9, 0, 1, 2, 3, 4}, {"over", "the", "moon"}, 5, &ids);
  WordIDTable table;
  // Load reports only the bytes of the table itself, so data that follows it can be read from
  // there.
  ASSERT_EQ(table.Load(ChunkOf(image + "trailing")), image.size());
  EXPECT_EQ(image.size() % 8, 0u);
  for (const auto& [word, id] : ids) {
    EXPECT_GE(id, 5u);
    EXPECT_EQ(IdOf(table, word), id);
    EXPECT_EQ(WordOf(table, id), word);
  }
  EXPECT_EQ(IdOf(table, "sun"), 2u);
  EXPECT_EQ(IdOf(table, "the moon"), 2u);
  // Three words from base id 5 take the ids 5 to 7, so 4 and 8 lie just outside on either side.
  EXPECT_EQ(WordOf(table, 4), "none:untouched");
  EXPECT_EQ(WordOf(table, 8), "none:untouched");
  for (int i = 0; i < 6; ++i) EXPECT_EQ(table.GetReservedId(i), i == 0 ? 9u : i - 1u);
  EXPECT_EQ(table.GetReservedId(6), WordIDTable::kNoId);
}

TEST(WordIDTableTest, TableWithoutTrieEndsAfterItsFlag) {
  // Six 4-byte ids and an 8-byte zero flag make 32 bytes.
  const std::string image = U32(7) + U32(0) + U32(1) + U32(2) + U32(3) + U32(4) + U64(0);
  WordIDTable table;
  // Before a load, a reserved id reads as the largest 32-bit value.
  EXPECT_EQ(table.GetReservedId(3), 4294967295u);
  ASSERT_EQ(table.Load(ChunkOf(image)), 32u);
  EXPECT_EQ(IdOf(table, "anything"), 2u);
  EXPECT_EQ(IdOf(table, ""), 2u);
  EXPECT_EQ(WordOf(table, 3), "none:untouched");
}

TEST(WordIDTableTest, RefusesCutImagesAndKeepsWhatItHeld) {
  WordIds ids;
  const std::string image = WriteWordIdTable({9, 0, 1, 2, 3, 4}, {"over", "the"}, 5, &ids);
  WordIDTable table;
  ASSERT_NE(table.Load(ChunkOf(image)), 0u);
  // Every cut: inside the header, the flag, the base id, the trie or its padding.
  for (size_t size :
       {size_t{0}, size_t{23}, size_t{31}, size_t{39}, size_t{60}, image.size() - 1}) {
    // The ids end at byte 24, the flag at 32 and the base id at 40, so 23, 31 and 39 each stop one
    // byte short.
    EXPECT_EQ(table.Load(ChunkOf(image.substr(0, size))), 0u) << size;
  }
  EXPECT_EQ(IdOf(table, "the"), ids.at("the"));
  EXPECT_EQ(table.GetReservedId(0), 9u);
}

TEST(WordIDTableTest, ClassWordsNameTheClassRange) {
  WordIds ids;
  const std::string image =
      WriteWordIdTable({2000, 0, 1, 2, 3, 4, 1000, 1009}, {"plain", kClass + "10"}, 10, &ids);
  WordIDTable table(true);
  ASSERT_EQ(table.Load(ChunkOf(image)), image.size());
  EXPECT_EQ(IdOf(table, kClass + "0"), 1000u);
  EXPECT_EQ(IdOf(table, kClass + "9"), 1009u);
  // Class n has id 1000 + n, and the number may carry a plus sign.
  EXPECT_EQ(IdOf(table, kClass + "+3"), 1003u);
  // Out of the range, or no number: looked up as an ordinary word.
  EXPECT_EQ(IdOf(table, kClass + "10"), ids.at(kClass + "10"));
  EXPECT_EQ(IdOf(table, kClass + "-1"), 2u);
  EXPECT_EQ(IdOf(table, kClass + "x"), 2u);
  EXPECT_EQ(IdOf(table, kClass), 2u);
  EXPECT_EQ(IdOf(table, "plain"), ids.at("plain"));
  EXPECT_EQ(WordOf(table, 1003), kClass + "3");
  EXPECT_EQ(WordOf(table, 1009), kClass + "9");
  EXPECT_EQ(WordOf(table, ids.at("plain")), "plain");
  EXPECT_EQ(WordOf(table, 1010), "none:untouched");
}

TEST(WordIDTableTest, OneClassRangeIsReadButNotWritten) {
  const std::string image = WriteWordIdTable({9, 0, 1, 2, 3, 4, 7, 7}, {}, 0, nullptr);
  WordIDTable with_classes(true);
  ASSERT_EQ(with_classes.Load(ChunkOf(image)), image.size());
  EXPECT_EQ(IdOf(with_classes, kClass + "0"), 7u);
  // A range of a single id, 7 to 7, maps its class word to the id but does not turn the id back
  // into a word.
  EXPECT_EQ(WordOf(with_classes, 7), "none:untouched");

  // Six reserved ids: no classes at all.
  WordIDTable plain;
  ASSERT_EQ(plain.Load(ChunkOf(WriteWordIdTable({9, 0, 1, 2, 3, 4}, {}, 0, nullptr))), 32u);
  EXPECT_EQ(IdOf(plain, kClass + "0"), 2u);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
