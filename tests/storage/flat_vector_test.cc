/*
 * Checks a packed array of unsigned 32-bit values through its stored image: a count, a width in
 * bits, then the elements end to end in 64-bit words. The width is that of the largest element.
 * Expected images come from literal bytes or from a separate bit-by-bit packer, and images are
 * read back to confirm every element. The remaining tests cover refused images, which must leave
 * the old array as it was, positions inside a larger chunk, padding, failed writes and an index
 * past the end.
 */
#include "storage/flat_vector.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/log_sink.h"
#include "tests/storage/image_test_util.h"

namespace i18n_input::engine::hmm {
namespace {

using ::i18n_input::engine::testing::BudgetPersister;
using ::i18n_input::engine::testing::BytesOf;
using ::i18n_input::engine::testing::ChunkOf;
using ::i18n_input::engine::testing::U32;
using ::i18n_input::engine::testing::WrittenBy;
using namespace std::string_literals;

std::string ImageOf(const FlatVector& vector, uint64_t alignment = 8) {
  return WrittenBy([&](StoragePersisterInterface* p) { return vector.Write(alignment, p); });
}

// The image of `values` at `width` bits each, packed one bit at a time into bytes: a packing
// that shares nothing with the word arithmetic under test.
std::string PackedByHand(const std::vector<uint32_t>& values, uint32_t width) {
  // The product is taken in 64 bits and rounded up to whole 8-byte words: 9 bits give 8 bytes, and
  // 0 bits give no words at all.
  const uint64_t bits = values.size() * uint64_t{width};
  std::string words((bits + 63) / 64 * 8, '\0');
  for (uint64_t i = 0; i < values.size(); ++i) {
    for (uint32_t b = 0; b < width; ++b) {
      if ((values[i] >> b) & 1) {
        const uint64_t at = i * width + b;
        // Bits fill each byte from its lowest up. With width 3, bit 1 of element 1 is bit 4 of the
        // image, so it lands in byte 0 under the mask 0x10.
        words[at / 8] = static_cast<char>(words[at / 8] | (1 << (at % 8)));
      }
    }
  }
  return U32(static_cast<uint32_t>(values.size())) + U32(width) + words;
}

// The size is asserted first, so the loop never asks for an index past the end. A failed assertion
// leaves only this helper; the calling test goes on.
void ExpectHolds(const FlatVector& vector, const std::vector<uint32_t>& values) {
  ASSERT_EQ(vector.size(), values.size());
  for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(vector.Get(i), values[i]) << i;
}

TEST(FlatVectorTest, ImagesOfSmallArrays) {
  // For {5, 3, 7} at 3 bits the word is 5 + 3 * 8 + 7 * 64 = 477 = 0x1DD, stored as dd 01 and six
  // zero bytes. An array of zeros has width 0 and stores its count but no words.
  const struct {
    std::vector<uint32_t> values;
    uint32_t width;
    std::string image;
  } cases[] = {
      {{}, 0, "\0\0\0\0\0\0\0\0"s},
      {{0, 0, 0}, 0, "\3\0\0\0\0\0\0\0"s},
      {{5, 3, 7}, 3, "\3\0\0\0\3\0\0\0\xdd\1\0\0\0\0\0\0"s},
      {{0xFFFFFFFF, 1}, 32, "\2\0\0\0\x20\0\0\0\xff\xff\xff\xff\1\0\0\0"s},
      {{1}, 1, "\1\0\0\0\1\0\0\0\1\0\0\0\0\0\0\0"s},
      {{255, 256}, 9, "\2\0\0\0\x09\0\0\0\xff\0\2\0\0\0\0\0"s},
  };
  for (const auto& c : cases) {
    const FlatVector vector(c.values);
    EXPECT_EQ(vector.width(), c.width);
    EXPECT_EQ(ImageOf(vector), c.image);
    EXPECT_EQ(vector.GetSerializedSize(), c.image.size());
    ExpectHolds(vector, c.values);
    FlatVector read;
    EXPECT_EQ(read.Read(ChunkOf(c.image)), c.image.size());
    ExpectHolds(read, c.values);
  }
}

TEST(FlatVectorTest, ElementsThatStraddleWordsReadWhole) {
  std::vector<uint32_t> values;
  for (uint32_t i = 0; i < 40; ++i) values.push_back((i * 0x9E3779B1u) & 0xFFFFF);
  // The other values are masked to 20 bits, so this one alone makes the width 21. Element 3 then
  // takes bits 63 to 83 and crosses the first word boundary.
  values[17] = 1u << 20;
  const FlatVector vector(values);
  EXPECT_EQ(vector.width(), 21u);
  ExpectHolds(vector, values);
  EXPECT_EQ(ImageOf(vector), PackedByHand(values, 21));
}

TEST(FlatVectorTest, RandomArraysMatchTheBitByBitPacking) {
  std::mt19937 random(7);
  for (uint32_t width = 0; width <= 32; ++width) {
    // Shifting a 32-bit one by 32 is undefined, so the full width needs its own case.
    const uint32_t largest = width == 32 ? 0xFFFFFFFF : (uint32_t{1} << width) - 1;
    std::uniform_int_distribution<uint32_t> value(0, largest);
    std::vector<uint32_t> values(std::uniform_int_distribution<int>(1, 200)(random));
    for (uint32_t& v : values) v = value(random);
    // Random draws may all miss the top bit. Planting the largest value makes the width certain.
    values[values.size() / 2] = largest;
    const FlatVector vector(values);
    ASSERT_EQ(vector.width(), width);
    const std::string image = ImageOf(vector);
    ASSERT_EQ(image, PackedByHand(values, width)) << width;
    // Read in place from an unaligned position inside a larger chunk.
    const MemoryChunk chunk = ChunkOf("xyz" + image + "tail");
    FlatVector read;
    // The sub-chunk holds four bytes more than the image, so the result must be the image's own
    // size and not that of the chunk.
    ASSERT_EQ(read.Read(chunk.SubChunk(3, image.size() + 4)), image.size());
    ExpectHolds(read, values);
  }
}

TEST(FlatVectorTest, BadImagesAreRefusedAndKeepTheOldArray) {
  const std::vector<uint32_t> kept = {9, 8, 7};
  const struct {
    const char* name;
    std::string image;
  } cases[] = {
      {"empty", ""},
      {"half a header", "\3\0\0\0"s},
      {"no words", "\3\0\0\0\3\0\0\0"s},
      {"words cut short", "\3\0\0\0\3\0\0\0\xdd\1"s},
      {"padding missing", "\3\0\0\0\3\0\0\0\xdd\1\0\0"s},
      {"width above 32", "\1\0\0\0\x21\0\0\0\1\0\0\0\0\0\0\0"s},
      // 2^31 elements of 2 bits: a 32-bit product would make this an array with no words.
      {"bits wrap 32", "\0\0\0\x80\2\0\0\0"s},
  };
  for (const auto& c : cases) {
    FlatVector vector(kept);
    EXPECT_EQ(vector.Read(ChunkOf(c.image)), 0u) << c.name;
    ExpectHolds(vector, kept);
  }
}

TEST(FlatVectorTest, ReadAlignedAdvancesWithinTheChunk) {
  const FlatVector a(std::vector<uint32_t>{1, 2, 3});
  const FlatVector b(std::vector<uint32_t>{70000});
  // Both images take 16 bytes, an 8-byte header and one word, so they start at 8 and 24 and the
  // whole is 40 bytes long.
  const std::string image = "\7\0\0\0\0\0\0\0"s + ImageOf(a) + ImageOf(b);
  const MemoryChunk chunk = ChunkOf(image);
  uint64_t pos = 8;
  FlatVector first, second, third;
  EXPECT_EQ(first.ReadAligned(chunk, 8, &pos), 16u);
  EXPECT_EQ(pos, 24u);
  EXPECT_EQ(second.ReadAligned(chunk, 8, &pos), 16u);
  EXPECT_EQ(pos, image.size());
  ExpectHolds(first, {1, 2, 3});
  ExpectHolds(second, {70000});
  EXPECT_EQ(third.ReadAligned(chunk, 8, &pos), 0u);
  pos = image.size() + 1;
  EXPECT_EQ(third.ReadAligned(chunk, 8, &pos), 0u);
  EXPECT_EQ(pos, image.size() + 1);
  // Rounding the image up to 32 passes the end of the chunk.
  pos = 8;
  // The image alone would fit, as it ends at 24 of 32 bytes. Its size rounded from 16 to 32 would
  // end at 40, so the read is refused and the position stays.
  EXPECT_EQ(third.ReadAligned(chunk.SubChunk(0, 32), 32, &pos), 0u);
  EXPECT_EQ(pos, 8u);
  EXPECT_EQ(third.size(), 0u);
}

TEST(FlatVectorTest, WritePadsToTheAlignmentAndStopsAtAFailedWrite) {
  const FlatVector vector(std::vector<uint32_t>{5, 3, 7});
  EXPECT_EQ(ImageOf(vector, 32), ImageOf(vector) + std::string(16, '\0'));
  EXPECT_EQ(ImageOf(vector, 1), ImageOf(vector));
  // The image is 16 bytes long: 0 admits nothing, 7 is one short of the header and 15 is one short
  // of the whole.
  for (uint64_t budget : {0, 7, 15}) {
    BudgetPersister persister(budget);
    EXPECT_FALSE(vector.Write(8, &persister)) << budget;
  }
  EXPECT_FALSE(vector.Write(8, nullptr));
}

TEST(FlatVectorTest, IndexPastTheEndFailsItsCheck) {
  ScopedLogCapture capture;
  const FlatVector vector(std::vector<uint32_t>{4, 5, 6});
  // The failed check is logged and 0 comes back, so the process lives on and the captured message
  // can be compared.
  EXPECT_EQ(vector.Get(3), 0u);
  EXPECT_EQ(capture.messages(),
            std::vector<std::string>{"Check failed: idx < vector_size_ (3 vs. 3)"});
  EXPECT_EQ(FlatVector().Get(0), 0u);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
