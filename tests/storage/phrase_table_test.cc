/*
 * Checks the fixed-size phrase table through its whole life: adding records, saving them, loading
 * the image and writing to a loaded table. A record is addressed by its byte offset, so with
 * six-byte records the valid offsets are 0, 6, 12 and so on. The image is a u32 record count, a
 * u32 record size, the records and zero padding to a multiple of 8. Helpers turn a table into its
 * image and an offset into a string, so most checks compare plain strings.
 */
#include "storage/phrase_table.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/storage/image_test_util.h"

namespace i18n_input::engine {
namespace {

using ::i18n_input::engine::testing::BudgetPersister;
using ::i18n_input::engine::testing::ChunkOf;
using ::i18n_input::engine::testing::U32;
using ::i18n_input::engine::testing::WrittenBy;
using namespace std::string_literals;

std::string ImageOf(const PhraseTableInterface& table) {
  bool ok = false;
  const std::string image =
      WrittenBy([&](StoragePersisterInterface* p) { return table.Save(p); }, &ok);
  EXPECT_TRUE(ok);
  return image;
}

// The word "refused" has seven characters, so it cannot be mistaken for one of the six-byte
// records used here.
std::string RecordAt(const PhraseTableInterface& table, uint64_t offset) {
  const char* bytes = nullptr;
  uint64_t length = 0;
  if (!table.Get(offset, &bytes, &length)) return "refused";
  return std::string(bytes, length);
}

// Three records of six bytes, as most tests use them.
FixedPhraseTable ThreeRecords() {
  // EXPECT is used rather than ASSERT because a gtest ASSERT returns without a value, which a
  // function returning a table cannot do.
  FixedPhraseTable table(6);
  EXPECT_TRUE(table.Init());
  for (const char* record : {"first.", "second", "third!"}) {
    EXPECT_TRUE(table.Add(record, 6, nullptr));
  }
  return table;
}

TEST(FixedPhraseTableTest, AddsRecordsAndSavesTheImage) {
  FixedPhraseTable table(6);
  EXPECT_EQ(table.GetTypeName(), "FixedPhraseTable");
  ASSERT_TRUE(table.Init());
  uint64_t offsets[3];
  EXPECT_TRUE(table.Add("first.", 6, &offsets[0]));
  EXPECT_TRUE(table.Add("second", 6, &offsets[1]));
  EXPECT_TRUE(table.Add("third!", 6, &offsets[2]));
  EXPECT_EQ(offsets[0], 0u);
  EXPECT_EQ(offsets[1], 6u);
  EXPECT_EQ(offsets[2], 12u);
  EXPECT_EQ(table.size(), 3u);
  // 8 header bytes and 3 * 6 record bytes make 26, padded to 32.
  EXPECT_EQ(table.GetSerializedSize(), 32u);
  EXPECT_EQ(ImageOf(table), U32(3) + U32(6) + "first.secondthird!" + std::string(6, '\0'));
}

TEST(FixedPhraseTableTest, GetTakesOnlyWholeRecordsInsideTheUsedBytes) {
  const FixedPhraseTable table = ThreeRecords();
  EXPECT_EQ(RecordAt(table, 0), "first.");
  EXPECT_EQ(RecordAt(table, 6), "second");
  EXPECT_EQ(RecordAt(table, 12), "third!");
  // 7 is not on a record boundary, 18 is the end of the used bytes and 24 lies past it. The last
  // value is the largest multiple of 6 in 64 bits, 2^64 - 4; adding the record size to it wraps
  // round to 2, so a bounds check done by that addition would let it through.
  for (uint64_t offset : {uint64_t{7}, uint64_t{18}, uint64_t{24}, ~uint64_t{0} / 6 * 6}) {
    EXPECT_EQ(RecordAt(table, offset), "refused") << offset;
  }
  EXPECT_TRUE(table.Get(6, nullptr, nullptr));
}

TEST(FixedPhraseTableTest, RefusesWhatIsNotARecord) {
  FixedPhraseTable table(6);
  EXPECT_FALSE(table.Add("second", 6, nullptr));  // not initialised
  EXPECT_EQ(table.size(), 0u);
  EXPECT_EQ(table.GetSerializedSize(), 0u);
  BudgetPersister sink(100);
  EXPECT_FALSE(table.Save(&sink));
  ASSERT_TRUE(table.Init());
  EXPECT_FALSE(table.Add("short", 5, nullptr));
  EXPECT_FALSE(table.Add(nullptr, 6, nullptr));
  EXPECT_FALSE(table.Save(nullptr));
  EXPECT_EQ(table.size(), 0u);
  EXPECT_FALSE(FixedPhraseTable(0).Init());
  EXPECT_FALSE(FixedPhraseTable().Init());
}

TEST(FixedPhraseTableTest, LoadsInPlaceAndCopiesOnFirstWrite) {
  const std::string image = ImageOf(ThreeRecords());
  // The extra text shows that Load returns the size of its own image, 32, and not the size of the
  // chunk.
  const MemoryChunk chunk = ChunkOf(image + "next field");
  FixedPhraseTable table;
  ASSERT_EQ(table.Load(chunk), 32u);
  EXPECT_TRUE(table.IsInitialized());
  EXPECT_EQ(table.record_size(), 6u);
  EXPECT_EQ(table.size(), 3u);
  const char* bytes = nullptr;
  ASSERT_TRUE(table.Get(6, &bytes, nullptr));
  // 14 is the 8-byte header plus the record's offset of 6.
  EXPECT_EQ(bytes, chunk.data() + 14);  // a view of the image, not a copy

  char* writable = nullptr;
  uint64_t length = 0;
  // The first request for writable bytes must move the table to its own storage; the loaded chunk
  // is compared with the image below to show it did not change.
  ASSERT_TRUE(table.GetMutable(6, &writable, &length));
  EXPECT_EQ(length, 6u);
  writable[0] = 'S';
  EXPECT_EQ(RecordAt(table, 6), "Second");
  EXPECT_EQ(std::string(chunk.data(), image.size()), image);

  uint64_t offset = 0;
  EXPECT_TRUE(table.Add("fourth", 6, &offset));
  EXPECT_EQ(offset, 18u);
  FixedPhraseTable again;
  // Four records fill 8 + 24 = 32 bytes exactly, so the size equals that of the padded
  // three-record image.
  EXPECT_EQ(again.Load(ChunkOf(ImageOf(table))), 32u);
  EXPECT_EQ(RecordAt(again, 6), "Second");
  EXPECT_EQ(RecordAt(again, 18), "fourth");
}

TEST(FixedPhraseTableTest, BadImagesAreRefusedAndKeepTheOldTable) {
  // In "records cut" the header asks for 2 * 4 = 8 bytes and 7 follow. In the last case the
  // product of the two counts wraps to 1 in 32-bit arithmetic, which the 8 bytes present would
  // satisfy, so the size has to be worked out in a wider type.
  const struct {
    const char* name;
    std::string image;
  } cases[] = {
      {"empty", ""},
      {"header cut", U32(1)},
      {"records cut", U32(2) + U32(4) + "abcdefg"},
      {"record size 0", U32(5) + U32(0)},
      {"count times size past any image", U32(0xFFFFFFFF) + U32(0xFFFFFFFF) + "abcdefgh"},
  };
  for (const auto& c : cases) {
    FixedPhraseTable table = ThreeRecords();
    EXPECT_EQ(table.Load(ChunkOf(c.image)), 0u) << c.name;
    EXPECT_EQ(table.size(), 3u);
    EXPECT_EQ(RecordAt(table, 12), "third!");
  }
  FixedPhraseTable empty;
  // A count of 0 is valid as long as the record size is not 0, and the table takes records
  // afterwards.
  EXPECT_EQ(empty.Load(ChunkOf(U32(0) + U32(6))), 8u);
  EXPECT_TRUE(empty.IsInitialized());
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_EQ(empty.GetSerializedSize(), 8u);
  EXPECT_TRUE(empty.Add("abcdef", 6, nullptr));
  EXPECT_EQ(RecordAt(empty, 0), "abcdef");
}

TEST(FixedPhraseTableTest, ClearEmptiesAndGrowingKeepsEveryRecord) {
  FixedPhraseTable table = ThreeRecords();
  // Clear drops the records but keeps the record size, so Add works again without another Init.
  table.Clear();
  EXPECT_EQ(table.size(), 0u);
  EXPECT_EQ(RecordAt(table, 0), "refused");
  for (uint32_t i = 0; i < 1000; ++i) {
    const std::string record = U32(i) + "ab";
    uint64_t offset = 0;
    ASSERT_TRUE(table.Add(record.data(), 6, &offset));
    ASSERT_EQ(offset, i * 6u);
  }
  for (uint32_t i = 0; i < 1000; ++i) ASSERT_EQ(RecordAt(table, i * 6u), U32(i) + "ab");
  // The image now needs 8 + 6000 bytes, far beyond the 100 allowed, so Save has to pass the write
  // failure on.
  BudgetPersister persister(100);
  EXPECT_FALSE(table.Save(&persister));
}

TEST(FixedPhraseTableTest, CreatedByNameOnlyForItsOwnName) {
  const auto table = CreatePhraseTableByName("FixedPhraseTable");
  ASSERT_NE(table, nullptr);
  // The factory gives no record size, so the table is not initialised until Load takes the size
  // from the image.
  EXPECT_FALSE(table->IsInitialized());
  EXPECT_EQ(table->Load(ChunkOf(ImageOf(ThreeRecords()))), 32u);
  EXPECT_EQ(RecordAt(*table, 12), "third!");
  for (const char* name : {"", "fixedphrasetable", "FixedPhraseTable ", "PhraseTable"}) {
    EXPECT_EQ(CreatePhraseTableByName(name), nullptr) << name;
  }
}

}  // namespace
}  // namespace i18n_input::engine
