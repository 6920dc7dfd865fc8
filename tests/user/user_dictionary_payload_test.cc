/*
 * Checks the two layouts of an entry's payload, a 32-bit word followed by a 16-bit day, against
 * words worked out by hand. ExpectCases encodes the given fields, compares the bytes and decodes
 * those same bytes again, so writing and reading are each held to a fixed expectation and not
 * merely to each other. The last test covers payloads that are too short and outputs that are not
 * asked for.
 */
#include "user/user_dictionary_payload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/user/user_dictionary_test_util.h"

namespace i18n_input::engine::hmm::testing {
namespace {

using user_dictionary::PayloadEncoderInterface;
using user_dictionary::PayloadEncoderV10;
using user_dictionary::PayloadEncoderV21;

// The fields in the braces below are count, modified, canonical, value_key, day and kind. What is
// read differs from what was given wherever the layout caps or drops something.
struct EncodeCase {
  Fields given;
  uint32_t word;  // the first word, worked out by hand
  Fields read;    // what decoding the payload gives
};

void ExpectCases(const PayloadEncoderInterface& encoder, const std::vector<EncodeCase>& cases) {
  for (const EncodeCase& c : cases) {
    // The chunk starts out longer than the 6 bytes of a payload, so the comparison below fails
    // unless encoding also cuts it to size.
    MemoryChunk out = ChunkOf("a longer chunk");
    ASSERT_TRUE(encoder.EncodeFields(c.given, &out));
    EXPECT_EQ(TextOf(out), U32(c.word) + U16(c.given.day)) << std::hex << c.word;
    Fields read;
    ASSERT_TRUE(encoder.DecodeFields(out, &read));
    EXPECT_EQ(read, c.read) << std::hex << c.word;
  }
}

// The count takes the low 27 bits: 0x8000000 is one too many and becomes 0x7ffffff instead of
// spilling into the flags. The kind has two bits, 28 and 29, so 5 comes back as 1, and kind 2
// gives 0x20000000.
TEST(UserDictionaryPayloadTest, CurrentLayoutKeepsKindAndValueKeyAndCapsCounts) {
  ExpectCases(
      PayloadEncoderV21(),
      {
          {{5, false, false, false, 0x1234, 0}, 0x00000005, {5, false, false, false, 0x1234, 0}},
          {{0x8000000, true, true, true, 7, 5}, 0xdfffffff, {0x7ffffff, true, true, true, 7, 1}},
          {{1, false, false, false, 0, 2}, 0x20000001, {1, false, false, false, 0, 2}},
      });
}

// The count has 30 bits here, with canonical in bit 30 and modified in bit 31. The given kinds 1
// and 2 are lost: reading gives 0 for a canonical entry and 2 for any other. The value_key flag
// reads as false.
TEST(UserDictionaryPayloadTest, OldLayoutKeepsNoKindAndReadsItFromTheCanonicalFlag) {
  ExpectCases(
      PayloadEncoderV10(),
      {
          {{0x40000000, true, false, true, 9, 1},
           0xbfffffff,
           {0x3fffffff, true, false, false, 9, 2}},
          {{3, false, true, false, 0xffff, 2}, 0x40000003, {3, false, true, false, 0xffff, 0}},
      });
}

TEST(UserDictionaryPayloadTest, ShortPayloadsDecodeOnlyWhatTheyHold) {
  const PayloadEncoderV21 encoder;
  EXPECT_EQ(encoder.GetPayloadSize(), 6u);
  EXPECT_FALSE(encoder.Encode(1, false, false, false, 0, 0, nullptr));
  // The 99s are markers that show whether a failed call wrote to its outputs.
  uint32_t count = 99;
  uint16_t day = 99;
  bool modified = false;
  const MemoryChunk four = ChunkOf(U32(WordV21(4, true, false, false, 0)));
  // A 4-byte payload has a word but no day.
  EXPECT_FALSE(encoder.Decode(four, &count, &modified, nullptr, nullptr, &day, nullptr));
  EXPECT_EQ(count, 99u);
  EXPECT_FALSE(modified);
  // The same four bytes decode once the day is not asked for. A null output means that the field
  // is not wanted.
  EXPECT_TRUE(encoder.Decode(four, &count, &modified, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(count, 4u);
  EXPECT_TRUE(modified);
  EXPECT_FALSE(PayloadEncoderV10().Decode(ChunkOf("abc"), &count, nullptr, nullptr, nullptr,
                                          nullptr, nullptr));
  EXPECT_EQ(count, 4u);
}

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
