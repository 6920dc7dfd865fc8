/*
 * Checks a table of 32-bit slots in which lists of values lie as contiguous runs and the unused
 * slots form a linked list of free runs. The tests edit a table, save it and read the raw slot
 * words back from the image, so that the layout is checked as well as the answers. Damaged images
 * are built by hand, with a matching checksum where the damage should get past it. The last test
 * compares the table with plain vectors over thousands of random edits and reloads.
 */
#include "storage/p_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/storage/image_test_util.h"

namespace i18n_input::engine {

// Found by GoogleTest through argument-dependent lookup, so it has to stand in the namespace of
// SlotRange and outside the unnamed one below. Failed comparisons then print {start, length}.
void PrintTo(const SlotRange& range, std::ostream* out) {
  *out << "{" << range.start << ", " << range.length << "}";
}

namespace {

using ::i18n_input::engine::testing::BudgetPersister;
using ::i18n_input::engine::testing::ChunkOf;
using ::i18n_input::engine::testing::U32;
using ::i18n_input::engine::testing::U64;
using ::i18n_input::engine::testing::WrittenBy;
using namespace std::string_literals;

// The top bit of a slot word marks it as used, and the other 31 bits hold the value: kUsed | 7 is
// a used slot with the value 7. In a free slot the bit is clear.
constexpr uint32_t kUsed = 0x80000000u;

// The checksum of the image, one byte at a time from the polynomial: shares nothing with the
// library's word-at-a-time CRC.
uint64_t ByteLoopCrc64(const std::string& bytes) {
  constexpr uint64_t kPolynomial = 0xab0547580daac74eull;
  // The register starts at the polynomial, not at zero, so an empty input returns the polynomial
  // itself.
  uint64_t crc = kPolynomial;
  for (unsigned char byte : bytes) {
    // Only the low byte of the register meets the input byte. Its eight shift steps are done
    // apart, and the result is folded into the other bytes once these have moved down by one.
    uint64_t entry = (crc ^ byte) & 0xFF;
    for (int bit = 0; bit < 8; ++bit) entry = (entry & 1) ? (entry >> 1) ^ kPolynomial : entry >> 1;
    crc = entry ^ (crc >> 8);
  }
  return crc;
}

// A complete image of the given slots, checksummed, whatever they hold.
std::string ImageOfSlots(const std::vector<uint32_t>& slots) {
  // The checksum covers this body alone: a zero word, the slot count and the slots. In the image
  // the tag takes bytes 0-7, the checksum 8-15, the zero word 16-19 and the count 20-23, so the
  // slots start at byte 24.
  std::string body = U32(0) + U32(static_cast<uint32_t>(slots.size()));
  for (uint32_t word : slots) body += U32(word);
  // The s suffix keeps the zero byte inside the tag, which a plain C string would lose; the tag is
  // 8 bytes long with it.
  return "P-TABLE\0"s + U64(ByteLoopCrc64(body)) + body;
}

std::string ImageOf(const PTable& table) {
  bool ok = false;
  const std::string image =
      WrittenBy([&](StoragePersisterInterface* p) { return table.Save(p); }, &ok);
  // A failed save is recorded here, but the helper still returns whatever was written.
  EXPECT_TRUE(ok);
  return image;
}

std::vector<uint32_t> SlotsOf(const PTable& table) {
  const std::string image = ImageOf(table);
  // The header is 24 bytes long: the 32 bytes of a new table leave (32 - 24) / 4 = 2 slots.
  std::vector<uint32_t> slots((image.size() - 24) / 4);
  std::memcpy(slots.data(), image.data() + 24, slots.size() * 4);
  return slots;
}

SlotRange Range(int32_t start, int32_t length) { return SlotRange{start, length}; }

// The free runs that the head leads to, read from raw slot words and checked against every rule
// of the layout: ascending, never adjacent, each word of each run as it must be, the back
// pointers, and together exactly the slots that are not used.
std::vector<SlotRange> CheckedFreeRuns(const std::vector<uint32_t>& slots) {
  std::vector<SlotRange> runs;
  EXPECT_GE(slots.size(), 2u);
  if (slots.size() < 2) return runs;
  // Slot 0 is the head. Its low two bits hold 2 and the rest is the start of the first free run: 2
  // | 5 << 2 leads to slot 5. Slots 0 and 1 are never part of a run, so a start of 0 ends the
  // list.
  EXPECT_EQ(slots[0] & 3, 2u);
  uint32_t previous = 0;
  uint32_t next = slots[0] >> 2;
  std::vector<bool> covered(slots.size(), false);
  while (next != 0) {
    const uint32_t s = next;
    EXPECT_LT(s, slots.size());
    // The expectations do not stop the function, so a bad link must end the walk here. Runs take
    // at least one slot each, so more runs than slots means that the links go round in a circle.
    if (s >= slots.size() || runs.size() > slots.size()) break;
    EXPECT_EQ(slots[s] & kUsed, 0u) << s;
    const uint32_t code = slots[s] & 3;
    // The low two bits of the first word of a run are its size code. Codes 1 and 2 are the length
    // itself; code 3 says that the length, 3 or more, is in the third word.
    const uint32_t n = code == 3 ? slots[s + 2] : code;
    EXPECT_GE(code, 1u) << s;
    EXPECT_TRUE(code < 3 || n >= 3) << s;
    EXPECT_LE(uint64_t{s} + n, slots.size());
    if (!runs.empty()) {
      // Strictly greater, since runs that touch should have been merged: after a run {2, 3} the
      // next may start at 6 but not at 5.
      EXPECT_GT(s, uint32_t(runs.back().start + runs.back().length)) << s;
    }
    // A run of one slot has no second word and so no back pointer.
    if (n >= 2) {
      EXPECT_EQ(slots[s + 1], previous) << s;
    }
    // The first three words of a run may hold the link, the back pointer and the length. Whatever
    // follows must be zero: in a run of 5 at slot 10, slots 13 and 14.
    for (uint32_t i = s + std::min(n, 3u); i < s + n && i < slots.size(); ++i) {
      EXPECT_EQ(slots[i], 0u) << i;
    }
    for (uint32_t i = s; i < s + n && i < slots.size(); ++i) covered[i] = true;
    runs.push_back(Range(s, n));
    previous = s;
    // The link has 29 bits; the mask drops the used bit, which the shift has brought down to bit
    // 29.
    next = (slots[s] >> 2) & 0x1FFFFFFF;
  }
  // Slot 1 holds the start of the last run, or 0 when nothing is free.
  EXPECT_EQ(slots[1], previous);
  for (uint32_t i = 2; i < slots.size(); ++i) {
    EXPECT_EQ(covered[i], (slots[i] & kUsed) == 0) << i;
  }
  return runs;
}

TEST(PTableTest, NewTableImage) {
  PTable table;
  ASSERT_TRUE(table.Init());
  const std::string image = ImageOf(table);
  // The zero word, the count of 2, then slot 0 with its code 2 and no link, and slot 1 with no
  // last run.
  const std::string body = U32(0) + U32(2) + U32(2) + U32(0);
  EXPECT_EQ(image, "P-TABLE\0"s + U64(ByteLoopCrc64(body)) + body);
  EXPECT_EQ(table.GetSerializedSize(), 32u);
  EXPECT_EQ(table.ComputeChecksum(), ByteLoopCrc64(body));
  PTable loaded;
  EXPECT_EQ(loaded.Load(ChunkOf(image)), 32u);
  EXPECT_EQ(loaded.slot_count(), 2u);
  // Ties the helper to a fixed value, so that the helper and the library cannot drift together
  // unnoticed.
  EXPECT_EQ(ByteLoopCrc64("abc"), 0xfb954136021648abull);
}

TEST(PTableTest, AllocateGrowsByAnEvenNumberOfSlots) {
  PTable table;
  ASSERT_TRUE(table.Init());
  SlotRange range;
  ASSERT_TRUE(table.Allocate(3, &range));
  EXPECT_EQ(range, Range(2, 3));
  EXPECT_EQ(table.slot_count(), 6u);
  // Three slots are wanted and none is free, so the table grows by 4, from 2 to 6. Slot 5 is left
  // over as a run of one; the head links to it and slot 1 names it as the last run.
  EXPECT_EQ(SlotsOf(table), (std::vector<uint32_t>{2 | 5 << 2, 5, kUsed, kUsed, kUsed, 1}));
  EXPECT_EQ(CheckedFreeRuns(SlotsOf(table)), std::vector<SlotRange>{Range(5, 1)});

  // The free slot at the end joins the growth: 4 more slots make a run of 5 for a list of 5.
  ASSERT_TRUE(table.Allocate(5, &range));
  EXPECT_EQ(range, Range(5, 5));
  EXPECT_EQ(table.slot_count(), 10u);
  EXPECT_TRUE(CheckedFreeRuns(SlotsOf(table)).empty());

  ASSERT_TRUE(table.AllocateValue(77, &range));
  EXPECT_EQ(range, Range(10, 1));
  uint32_t value = 0;
  EXPECT_TRUE(table.GetValue(10, &value));
  EXPECT_EQ(value, 77u);
  // Slots handed out by Allocate read as 0 until they are set.
  EXPECT_TRUE(table.GetValue(2, &value));
  EXPECT_EQ(value, 0u);
}

TEST(PTableTest, FreeingBetweenTwoFreeRunsMergesAllThree) {
  PTable table;
  ASSERT_TRUE(table.Init());
  SlotRange a, b, c, d;
  ASSERT_TRUE(table.Allocate(2, &a));
  ASSERT_TRUE(table.Allocate(2, &b));
  ASSERT_TRUE(table.Allocate(4, &c));
  // Keeps c away from the end of the table. The lists now stand at 2-3, 4-5, 6-9 and 10-11.
  ASSERT_TRUE(table.Allocate(2, &d));
  EXPECT_EQ(b, Range(4, 2));
  // FreeRange replaces its argument by the whole free run that results, so a copy is passed and
  // the list's own range stays known.
  SlotRange freed = a;
  ASSERT_TRUE(table.FreeRange(&freed));
  EXPECT_EQ(freed, Range(2, 2));
  freed = c;
  ASSERT_TRUE(table.FreeRange(&freed));
  EXPECT_EQ(freed, Range(6, 4));
  EXPECT_EQ(CheckedFreeRuns(SlotsOf(table)), (std::vector<SlotRange>{Range(2, 2), Range(6, 4)}));
  freed = b;
  ASSERT_TRUE(table.FreeRange(&freed));
  // Slots 2-3, 4-5 and 6-9 become one run of 2 + 2 + 4 = 8 slots.
  EXPECT_EQ(freed, Range(2, 8));
  EXPECT_EQ(CheckedFreeRuns(SlotsOf(table)), std::vector<SlotRange>{Range(2, 8)});
  // Freeing again, or freeing the head, is refused.
  freed = b;
  EXPECT_FALSE(table.FreeRange(&freed));
  freed = Range(0, 2);
  EXPECT_FALSE(table.FreeRange(&freed));
  EXPECT_EQ(CheckedFreeRuns(SlotsOf(table)), std::vector<SlotRange>{Range(2, 8)});
}

TEST(PTableTest, InsertGrowsInPlaceIntoTheFreeSlotAfter) {
  PTable table;
  ASSERT_TRUE(table.Init());
  SlotRange list;
  ASSERT_TRUE(table.AllocateValue(10, &list));
  ASSERT_TRUE(table.InsertAt(20, 1, &list));
  // The first value made the table grow by two slots, so slot 3 was free beside the list.
  EXPECT_EQ(list, Range(2, 2));
  // At the end of the table it grows where it stands into new slots.
  ASSERT_TRUE(table.InsertAt(5, 0, &list));
  EXPECT_EQ(list, Range(2, 3));
  std::vector<uint32_t> values;
  for (int32_t i = 0; i < 3; ++i) {
    uint32_t value = 0;
    ASSERT_TRUE(table.GetValue(2 + i, &value));
    values.push_back(value);
  }
  EXPECT_EQ(values, (std::vector<uint32_t>{5, 10, 20}));

  // Hemmed in by another list, it moves to the end of the table.
  SlotRange other;
  ASSERT_TRUE(table.AllocateValue(99, &other));
  EXPECT_EQ(other, Range(5, 1));
  // The list fills slots 2-4 and the other stands in slot 5, the last one. All four values go to
  // new slots from 6 on, and the three old slots become a free run.
  ASSERT_TRUE(table.InsertAt(30, 3, &list));
  EXPECT_EQ(list, Range(6, 4));
  EXPECT_EQ(CheckedFreeRuns(SlotsOf(table)), std::vector<SlotRange>{Range(2, 3)});
}

TEST(PTableTest, InsertPrefersTheFreeSlotBesideToAnEarlierFit) {
  PTable table;
  ASSERT_TRUE(table.Init());
  SlotRange early, fence, list, after, last;
  ASSERT_TRUE(table.Allocate(6, &early));
  ASSERT_TRUE(table.Allocate(2, &fence));
  ASSERT_TRUE(table.Allocate(2, &list));
  ASSERT_TRUE(table.Allocate(1, &after));
  ASSERT_TRUE(table.Allocate(1, &last));
  ASSERT_TRUE(table.FreeRange(&after));
  ASSERT_TRUE(table.FreeRange(&early));
  // Free now are slots 2-7 and slot 12, right after the list. The first run has room for three
  // values and comes earlier, but taking slot 12 saves the move.
  ASSERT_EQ(list, Range(10, 2));
  ASSERT_TRUE(table.InsertAt(4, 0, &list));
  EXPECT_EQ(list, Range(10, 3));
  EXPECT_EQ(CheckedFreeRuns(SlotsOf(table)), std::vector<SlotRange>{Range(2, 6)});
}

TEST(PTableTest, RemoveGivesUpTheEndBesideTheLongerFreeRun) {
  // Lists of two values with free runs of (before, after) lengths around them.
  const struct {
    int before;
    int after;
    SlotRange left;
  } cases[] = {
      {0, 2, Range(2, 1)},  // nothing free before: the last slot goes
      {2, 2, Range(4, 1)},  // a tie: the last slot goes
      {4, 2, Range(7, 1)},  // the run before is longer: the first slot goes
      {2, 0, Range(5, 1)},  // a run only before: the first slot goes
  };
  for (const auto& c : cases) {
    PTable table;
    ASSERT_TRUE(table.Init());
    SlotRange before, list, after, fence;
    // Laid out in this order from slot 2 on. For the lengths 4 and 2 that is before at 2-5, the
    // list at 6-7, after at 8-9 and the fence at 10-11.
    if (c.before > 0) {
      ASSERT_TRUE(table.Allocate(c.before, &before));
    }
    ASSERT_TRUE(table.Allocate(2, &list));
    ASSERT_TRUE(table.SetValue(list.start, 41));
    ASSERT_TRUE(table.SetValue(list.start + 1, 42));
    if (c.after > 0) {
      ASSERT_TRUE(table.Allocate(c.after, &after));
    }
    // The fence keeps the run after the list from being the end of the table.
    ASSERT_TRUE(table.Allocate(2, &fence));
    if (c.before > 0) {
      ASSERT_TRUE(table.FreeRange(&before));
    }
    if (c.after > 0) {
      ASSERT_TRUE(table.FreeRange(&after));
    }
    // Removes 41. If the last slot is given up, 42 moves down into the first; if the first slot is
    // given up, 42 stays and the list starts one slot later. Either way the slot that is left must
    // hold 42.
    ASSERT_TRUE(table.RemoveAt(0, &list));
    EXPECT_EQ(list, c.left) << c.before << " " << c.after;
    uint32_t value = 0;
    EXPECT_TRUE(table.GetValue(list.start, &value));
    EXPECT_EQ(value, 42u);
    // Called for the checks inside it; the runs themselves are not compared.
    CheckedFreeRuns(SlotsOf(table));
  }
}

TEST(PTableTest, RemovingTheOnlyValueFreesTheList) {
  PTable table;
  ASSERT_TRUE(table.Init());
  SlotRange list;
  ASSERT_TRUE(table.AllocateValue(3, &list));
  ASSERT_TRUE(table.RemoveAt(0, &list));
  EXPECT_EQ(list.length, 0);
  EXPECT_TRUE(table.IsFree(2));
  // Slot 3 was free since the table grew for the list, so the freed slot 2 merges with it.
  EXPECT_EQ(CheckedFreeRuns(SlotsOf(table)), std::vector<SlotRange>{Range(2, 2)});
}

TEST(PTableTest, RefusesIndexesRangesAndPositionsOutside) {
  PTable table;
  uint32_t value = 0;
  SlotRange range;
  EXPECT_FALSE(table.Allocate(1, &range));  // neither initialised nor loaded
  BudgetPersister sink(1000);
  EXPECT_FALSE(table.Save(&sink));
  ASSERT_TRUE(table.Init());
  SlotRange list;
  ASSERT_TRUE(table.Allocate(3, &list));  // slots 2-4; slot 5 is free
  ASSERT_TRUE(table.SetValue(3, 8));
  // Slots 0 and 1 are the head, 5 is free and 6 is the first index past the end.
  for (int32_t index : {-1, 0, 1, 5, 6, 1000}) {
    EXPECT_FALSE(table.GetValue(index, &value)) << index;
  }
  EXPECT_TRUE(table.IsFree(5));
  EXPECT_FALSE(table.IsFree(3));
  EXPECT_FALSE(table.IsFree(-1));
  EXPECT_FALSE(table.IsFree(6));
  for (int32_t index : {-1, 0, 1, 6}) EXPECT_FALSE(table.SetValue(index, 1)) << index;
  // The last range starts at the largest int32_t, so that start + length would overflow if added
  // in that type.
  for (const SlotRange& r : {Range(-1, 1), Range(2, 0), Range(5, 2), Range(0x7FFFFFFF, 1)}) {
    EXPECT_FALSE(table.IsValidRange(r));
  }
  // A valid range only has to lie inside the table behind the head. This one includes the free
  // slot 5.
  EXPECT_TRUE(table.IsValidRange(Range(2, 4)));
  EXPECT_FALSE(table.Allocate(0, &range));
  EXPECT_FALSE(table.Allocate(-3, &range));
  range = list;
  EXPECT_FALSE(table.InsertAt(1, 4, &range));
  EXPECT_FALSE(table.InsertAt(1, -1, &range));
  EXPECT_FALSE(table.RemoveAt(3, &range));
  EXPECT_FALSE(table.RemoveAt(-1, &range));
  range = Range(4, 2);  // reaches a free slot
  EXPECT_FALSE(table.InsertAt(1, 0, &range));
  EXPECT_FALSE(table.RemoveAt(0, &range));
  EXPECT_FALSE(table.FreeRange(&range));
  range = Range(0, 3);  // the head
  EXPECT_FALSE(table.InsertAt(1, 0, &range));
  EXPECT_FALSE(table.RemoveAt(0, &range));
  EXPECT_EQ(list, Range(2, 3));
  EXPECT_TRUE(table.GetValue(3, &value));
  EXPECT_EQ(value, 8u);
  EXPECT_EQ(CheckedFreeRuns(SlotsOf(table)), std::vector<SlotRange>{Range(5, 1)});
  // Values keep 31 bits.
  ASSERT_TRUE(table.SetValue(2, 0xFFFFFFFF));
  EXPECT_TRUE(table.GetValue(2, &value));
  EXPECT_EQ(value, PTable::kMaxValue);
}

// The image of a table that holds one list, {2, 1}, of the value 7.
std::string ImageWithOneValue() {
  PTable source;
  SlotRange list;
  EXPECT_TRUE(source.Init());
  EXPECT_TRUE(source.AllocateValue(7, &list));
  EXPECT_EQ(list, Range(2, 1));
  return ImageOf(source);
}

TEST(PTableTest, DamagedImagesAreRefusedAndKeepTheOldTable) {
  const std::string image = ImageWithOneValue();
  std::string flipped = image;
  // Byte 28 is the first byte of slot 1, so the stored checksum no longer matches the body.
  flipped[28] ^= 1;
  // The two images with too few head slots carry a correct checksum, so it is their slot count
  // that must get them refused. The count 0x40000000 is chosen with care: times 4 bytes it is
  // 2^32, which would wrap to 0 in 32 bits.
  const struct {
    const char* name;
    std::string image;
  } cases[] = {
      {"empty", ""},
      {"wrong tag", "P-TABLe\0"s + image.substr(8)},
      {"tag without its zero", "P-TABLEX"s + image.substr(8)},
      {"header cut", image.substr(0, 23)},
      {"one byte short", image.substr(0, image.size() - 1)},
      {"checksum mismatch", flipped},
      {"no head slots", ImageOfSlots({})},
      {"half a head", ImageOfSlots({2})},
      {"count past the bytes", image.substr(0, 20) + U32(0x40000000) + image.substr(24)},
  };
  for (const auto& c : cases) {
    PTable table;
    ASSERT_TRUE(table.Init());
    SlotRange own;
    ASSERT_TRUE(table.AllocateValue(5, &own));
    ASSERT_TRUE(table.InsertAt(6, 1, &own));
    EXPECT_EQ(table.Load(ChunkOf(c.image)), 0u) << c.name;
    // The table still has its own 4 slots, with the value 6 in slot 3, although the load failed.
    EXPECT_EQ(table.slot_count(), 4u);
    uint32_t value = 0;
    EXPECT_TRUE(table.GetValue(3, &value));
    EXPECT_EQ(value, 6u);
  }
  PTable table;
  // Load returns the bytes that it used, 24 + 4 * 4 = 40 here, and leaves what follows to the
  // reader of the next field.
  EXPECT_EQ(table.Load(ChunkOf(image + "next field")), image.size());
  EXPECT_EQ(ImageOf(table), image);
}

TEST(PTableTest, LoadedTableIsEditedWithoutTouchingTheImage) {
  const std::string image = ImageWithOneValue();
  SlotRange list = Range(2, 1);
  const MemoryChunk chunk = ChunkOf(image);
  PTable table;
  ASSERT_EQ(table.Load(chunk), image.size());
  ASSERT_TRUE(table.InsertAt(8, 1, &list));
  // The first insert fills the free slot 3; this one has to grow the table from 4 slots to 6, so
  // both ways of editing a loaded table are covered.
  ASSERT_TRUE(table.InsertAt(9, 2, &list));
  EXPECT_EQ(std::string(chunk.data(), chunk.size()), image);
  EXPECT_EQ(CheckedFreeRuns(SlotsOf(table)).size(), 1u);
}

// A free list that has been damaged, though its checksum matches: every operation returns, none
// reads or writes outside the table (the sanitizer build shows that), every edit answers false,
// and the values stay readable.
TEST(PTableTest, DamagedFreeListsNeitherHangNorReachOutside) {
  // Slots 2-3 hold a list {2, 2}; slots 4 on are free runs gone wrong.
  const struct {
    const char* name;
    // Slots 0 and 1 are the head, slots 2 and 3 hold the values 1 and 2, and the damage is in the
    // head or from slot 4 on. For example, 3, 0, 1000 is a run with size code 3, no back pointer
    // and a length of 1000 in a table of 8 slots.
    std::vector<uint32_t> slots;
  } cases[] = {
      {"run leads back to itself", {2 | 4 << 2, 4, kUsed | 1, kUsed | 2, 2 | 4 << 2, 0}},
      {"run leads back to the head's run",
       {2 | 4 << 2, 6, kUsed | 1, kUsed | 2, 1 | 6 << 2, kUsed, 1 | 4 << 2, kUsed}},
      {"run longer than the table", {2 | 4 << 2, 4, kUsed | 1, kUsed | 2, 3, 0, 1000, 0}},
      {"length word with its top bit", {2 | 4 << 2, 4, kUsed | 1, kUsed | 2, 3, 0, kUsed | 3, 0}},
      {"head leads past the end", {2 | 1000 << 2, 1000, kUsed | 1, kUsed | 2}},
      {"head leads into the head", {2 | 1 << 2, 1, kUsed | 1, kUsed | 2}},
      {"head leads to a used slot", {2 | 2 << 2, 2, kUsed | 1, kUsed | 2}},
      {"back pointer past the end", {2 | 4 << 2, 0x7FFFFFFF, kUsed | 1, kUsed | 2, 2, 1000}},
      {"size code 0", {2 | 4 << 2, 4, kUsed | 1, kUsed | 2, 0, 0}},
      {"head has no size code", {0, 0, kUsed | 1, kUsed | 2, 2, 0}},
      {"runs overlap", {2 | 4 << 2, 5, kUsed | 1, kUsed | 2, 3 | 5 << 2, 0, 4, 1, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string image = ImageOfSlots(c.slots);
    PTable table;
    // Loading succeeds, since tag, count and checksum are in order; the damage has to be met by
    // the edits.
    ASSERT_EQ(table.Load(ChunkOf(image)), image.size());
    SlotRange range;
    EXPECT_FALSE(table.Allocate(3, &range));
    EXPECT_FALSE(table.Allocate(1000, &range));
    range = Range(2, 2);
    EXPECT_FALSE(table.InsertAt(5, 1, &range));
    range = Range(2, 2);
    EXPECT_FALSE(table.RemoveAt(0, &range));
    EXPECT_FALSE(table.FreeRange(&range));
    EXPECT_FALSE(table.AllocateValue(1, &range));
    // None of the refused edits may have changed the caller's range.
    EXPECT_EQ(range, Range(2, 2));
    // The answers do not matter, only that each call returns, also for the two indexes past the
    // end.
    for (int32_t i = 0; i < static_cast<int32_t>(c.slots.size()) + 2; ++i) table.IsFree(i);
    uint32_t value = 0;
    EXPECT_TRUE(table.GetValue(3, &value));
    EXPECT_EQ(value, 2u);
  }
  // Damage away from the edit: a free slot that no list reaches, adjacent runs, a run with a
  // used slot inside it.
  const std::vector<uint32_t> far_damage[] = {
      {2, 0, kUsed | 1, kUsed | 2, 0, 1 | 0, kUsed, kUsed},
      {2 | 4 << 2, 5, kUsed | 1, kUsed | 2, 1 | 5 << 2, 1, kUsed, kUsed},
      {2 | 4 << 2, 4, kUsed | 1, kUsed | 2, 3, 0, 4, kUsed, kUsed},
  };
  for (const std::vector<uint32_t>& slots : far_damage) {
    const std::string image = ImageOfSlots(slots);
    PTable table;
    ASSERT_EQ(table.Load(ChunkOf(image)), image.size());
    SlotRange range = Range(2, 2);
    EXPECT_FALSE(table.InsertAt(3, 0, &range));
    EXPECT_FALSE(table.Allocate(1, &range));
    EXPECT_EQ(range, Range(2, 2));
    // Byte for byte the same: a refused edit must not leave a half-made change in the slots.
    EXPECT_EQ(ImageOf(table), image);
  }
}

// A list kept beside the table: the values that the model says it holds.
struct ModelList {
  // Handed to the table by pointer, which updates it whenever an edit moves, grows or shrinks the
  // list.
  SlotRange range;
  std::vector<uint32_t> values;
};

// Checks that the free runs are well formed, that no two lists share a slot, that each value is
// where its list says, and that no used slot is left without a list. A failed assertion leaves
// only this function, so the caller has to ask HasFatalFailure.
void ExpectAgrees(const PTable& table, const std::vector<ModelList>& lists) {
  const std::vector<uint32_t> slots = SlotsOf(table);
  CheckedFreeRuns(slots);
  std::vector<int> owner(slots.size(), -1);
  uint64_t used = 0;
  for (size_t l = 0; l < lists.size(); ++l) {
    const ModelList& list = lists[l];
    ASSERT_EQ(static_cast<size_t>(list.range.length), list.values.size());
    for (int32_t i = 0; i < list.range.length; ++i) {
      const int32_t slot = list.range.start + i;
      ASSERT_LT(static_cast<size_t>(slot), slots.size());
      ASSERT_EQ(owner[slot], -1) << "lists " << owner[slot] << " and " << l << " share " << slot;
      owner[slot] = static_cast<int>(l);
      uint32_t value = 0;
      ASSERT_TRUE(table.GetValue(slot, &value)) << slot;
      ASSERT_EQ(value, list.values[i]) << slot;
    }
    used += list.values.size();
  }
  uint64_t used_slots = 0;
  // Starts at 2 to leave out the head. As no slot has two owners, equal totals mean that no slot
  // has leaked.
  for (size_t i = 2; i < slots.size(); ++i) used_slots += (slots[i] & kUsed) != 0;
  EXPECT_EQ(used_slots, used) << "slots used by no list";
}

TEST(PTableTest, AgreesWithAPlainModelUnderRandomEditsAndReloads) {
  std::mt19937 random(2024);
  PTable table;
  ASSERT_TRUE(table.Init());
  std::vector<ModelList> lists;
  MemoryChunk image;  // the last saved image, which the reloaded table reads in place
  // Needs n of at least 1, since n - 1 would wrap round for 0.
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
  auto value = [&] {
    return std::uniform_int_distribution<uint32_t>(0, PTable::kMaxValue)(random);
  };
  for (int step = 0; step < 6000; ++step) {
    // Without lists only the two allocating operations can come up. Otherwise, out of ten, one
    // allocates a value, one a run, four insert, three remove and one frees a whole list.
    const int op = static_cast<int>(pick(lists.empty() ? 2 : 10));
    if (op == 0) {
      ModelList list;
      // Adds the value to the model and passes the same value to the table in one step.
      ASSERT_TRUE(table.AllocateValue(list.values.emplace_back(value()), &list.range));
      lists.push_back(list);
    } else if (op == 1) {
      ModelList list;
      const int32_t n = static_cast<int32_t>(1 + pick(6));
      ASSERT_TRUE(table.Allocate(n, &list.range));
      list.values.assign(n, 0);
      lists.push_back(list);
    } else if (op <= 5) {
      ModelList& list = lists[pick(lists.size())];
      const size_t position = pick(list.values.size() + 1);
      const uint32_t v = value();
      ASSERT_TRUE(table.InsertAt(v, static_cast<int32_t>(position), &list.range));
      list.values.insert(list.values.begin() + position, v);
    } else if (op <= 8) {
      const size_t l = pick(lists.size());
      const size_t position = pick(lists[l].values.size());
      ASSERT_TRUE(table.RemoveAt(static_cast<int32_t>(position), &lists[l].range));
      lists[l].values.erase(lists[l].values.begin() + position);
      // An emptied list must leave the model, as a later removal would pick a position out of
      // none.
      if (lists[l].values.empty()) lists.erase(lists.begin() + l);
    } else {
      const size_t l = pick(lists.size());
      SlotRange range = lists[l].range;
      ASSERT_TRUE(table.FreeRange(&range));
      // Merging with a free run just below moves the start down, never up.
      EXPECT_LE(range.start, lists[l].range.start);
      lists.erase(lists.begin() + l);
    }
    // Each check saves the whole table, so after the first 200 steps only every 50th is checked.
    if (step % 50 == 0 || step < 200) ExpectAgrees(table, lists);
    if (HasFatalFailure()) return;
    if (step % 500 == 499) {
      const std::string bytes = ImageOf(table);
      image = ChunkOf(bytes);
      // The ranges in the model are kept across the reload, because the slot indexes must mean the
      // same in the loaded table.
      ASSERT_EQ(table.Load(image), bytes.size());
      ExpectAgrees(table, lists);
    }
  }
  ExpectAgrees(table, lists);
  // Makes sure that the run did not stay with a handful of slots, which would prove little.
  EXPECT_GT(table.slot_count(), 100u);
}

}  // namespace
}  // namespace i18n_input::engine
