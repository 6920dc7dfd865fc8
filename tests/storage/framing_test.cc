/*
 * Checks the functions that write and read length-prefixed, padded fields, and the varint coding
 * used beside them. Writers run against a memory persister whose bytes are compared with literals,
 * or against one that fails at a chosen write. Readers walk a buffer through a shared position
 * that each successful read moves to the next field, so fields must be read in the order they were
 * written. Much of the rest concerns input that doesn't fit: sums that wrap, lengths beyond the
 * buffer, missing padding, and what happens to the position and the output on failure.
 */
#include "storage/framing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "storage/memory_chunk.h"
#include "storage/persister.h"

namespace i18n_input::engine {
namespace {

using std::string_literals::operator""s;

// Adding this to a nonzero position wraps around to one less than that position, which catches
// bounds checks written as a plain sum.
constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

std::string_view View(const MemoryChunk& chunk) {
  return std::string_view(chunk.data(), chunk.size());
}

MemoryChunk MakeChunk(std::string_view bytes) {
  MemoryChunk chunk;
  MemoryChunkStoragePersister persister(&chunk);
  EXPECT_TRUE(persister.Write(bytes.data(), bytes.size()));
  return chunk;
}

// The bytes that `write` leaves in a memory persister.
std::string Written(const std::function<bool(StoragePersisterInterface*)>& write) {
  MemoryChunk chunk;
  MemoryChunkStoragePersister persister(&chunk);
  EXPECT_TRUE(write(&persister));
  return std::string(View(chunk));
}

// Records the size of every write and fails from the `fail_at`-th one on (counting from 0).
class RecordingPersister final : public StoragePersisterInterface {
 public:
  explicit RecordingPersister(int fail_at) : fail_at_(fail_at) {}
  bool Write(const void*, uint64_t n) override {
    // A refused write isn't recorded, so the count stops at `fail_at_` and every later write is
    // refused too.
    if (static_cast<int>(writes.size()) >= fail_at_) return false;
    // Writes of zero bytes are recorded as well, which makes empty padding visible in the list.
    writes.push_back(n);
    return true;
  }
  bool Flush() override { return true; }
  bool Close() override { return true; }

  std::vector<uint64_t> writes;

 private:
  int fail_at_;
};

TEST(FramingTest, WritersLayFieldsOutOnTheAlignment) {
  const MemoryChunk three = MakeChunk("abc");
  struct Case {
    std::string name;
    std::function<bool(StoragePersisterInterface*)> write;
    std::string bytes;
  };
  // Padding is counted over the length prefix and the bytes together. A string of 4 takes 4 + 4 =
  // 8 bytes and needs none; a string of 5 takes 9 and gets seven zeros to reach 16. A sized chunk
  // has an 8-byte size instead of the string's 4-byte length.
  const Case cases[] = {
      {"empty string", [](auto* p) { return WriteStringPadded("", 0, 8, p); }, "\0\0\0\0\0\0\0\0"s},
      {"string of 4", [](auto* p) { return WriteStringPadded("abcd", 4, 8, p); }, "\4\0\0\0abcd"s},
      {"string of 5", [](auto* p) { return WriteStringPadded("abcde", 5, 8, p); },
       "\5\0\0\0abcde\0\0\0\0\0\0\0"s},
      {"padded bytes", [](auto* p) { return WritePadded("xyz", 3, 8, p); }, "xyz\0\0\0\0\0"s},
      {"unaligned bytes", [](auto* p) { return WritePadded("xyz", 3, 1, p); }, "xyz"s},
      {"wide alignment", [](auto* p) { return WritePadded("xyz", 3, 32, p); },
       "xyz" + std::string(29, '\0')},
      {"sized chunk of 3", [&](auto* p) { return WriteSizedChunkPadded(three, 8, p); },
       "\3\0\0\0\0\0\0\0abc\0\0\0\0\0"s},
      {"sized chunk of 0", [](auto* p) { return WriteSizedChunkPadded(MemoryChunk(), 8, p); },
       "\0\0\0\0\0\0\0\0"s},
      {"chunk", [&](auto* p) { return WriteChunkPadded(three, 4, p); }, "abc\0"s},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Written(c.write), c.bytes) << c.name;
  }
}

TEST(FramingTest, ReadersGiveBackWhatWasWritten) {
  const MemoryChunk image = MakeChunk(Written([](StoragePersisterInterface* p) {
    const uint32_t count = 7;
    return WritePadded(&count, sizeof(count), 8, p) && WriteStringPadded("hello", 5, 8, p) &&
           WriteStringPadded("TypeName", 8, 8, p) &&
           WriteSizedChunkPadded(MakeChunk("payload"), 8, p) &&
           WriteSizedChunkPadded(MemoryChunk(), 8, p) && WritePadded("raw", 3, 8, p);
  }));
  // The fields are 4, 4 + 5, 4 + 8, 8 + 7, 8 + 0 and 3 bytes long, each rounded up to a multiple
  // of 8.
  ASSERT_EQ(image.size(), 8u + 16 + 16 + 16 + 8 + 8);

  uint64_t pos = 0;
  uint32_t count = 0;
  ASSERT_TRUE(ReadBytesAligned(image.data(), image.size(), &pos, 4, 8, &count));
  EXPECT_EQ(count, 7u);
  EXPECT_EQ(pos, 8u);
  // The text already in the output shows that the reader appends to it and doesn't replace it.
  std::string text = ">";
  ASSERT_TRUE(ReadStringAligned(image.data(), image.size(), &pos, 8, &text));
  EXPECT_EQ(text, ">hello");
  EXPECT_EQ(pos, 24u);
  std::string name;
  ASSERT_TRUE(ReadTypeName(image.data(), image.size(), &pos, 8, &name));
  EXPECT_EQ(name, "TypeName");
  MemoryChunk payload;
  ASSERT_TRUE(ReadSizedChunkAligned(image, &pos, 8, &payload));
  EXPECT_EQ(View(payload), "payload");
  // The payload is a view into the image, not a copy: its field starts at 40 and its bytes follow
  // the 8-byte size.
  EXPECT_EQ(payload.data(), image.data() + 48);
  // Starting with bytes in the chunk proves that a stored size of 0 empties the output and doesn't
  // just leave it alone.
  MemoryChunk empty = MakeChunk("not yet");
  ASSERT_TRUE(ReadSizedChunkAligned(image, &pos, 8, &empty));
  EXPECT_EQ(empty.size(), 0u);
  MemoryChunk raw;
  ASSERT_TRUE(ReadChunkAligned(image, &pos, 3, 8, &raw));
  EXPECT_EQ(View(raw), "raw");
  EXPECT_EQ(pos, image.size());

  // The unaligned readers stop right after their bytes.
  pos = 8;
  text.clear();
  ASSERT_TRUE(ReadString(image.data(), image.size(), &pos, &text));
  EXPECT_EQ(pos, 8u + 4 + 5);
  pos = 0;
  // A count of 0 succeeds, gives an empty chunk and doesn't move the position.
  ASSERT_TRUE(ReadChunk(image, &pos, 0, &raw));
  EXPECT_EQ(raw.size(), 0u);
  EXPECT_EQ(pos, 0u);
}

TEST(FramingTest, ReadersRefuseFieldsThatDoNotFit) {
  // A string field that claims 13 bytes where 12 are left.
  const std::string bytes = "\x0d\0\0\0abcdefgh\1\2\3\4"s;
  const MemoryChunk chunk = MakeChunk(bytes);
  struct Case {
    std::string name;
    uint64_t pos;
    std::function<bool(uint64_t*)> read;
  };
  char out[32];
  std::string text = "kept";
  MemoryChunk view = MakeChunk("kept");
  const char* data = bytes.data();
  const uint64_t size = bytes.size();
  // The buffer has 16 bytes. From 10, 7 bytes would end at 17; from 8, a count of kMax - 4 wraps
  // to 3, which looks in range. Position 17 is refused even for 0 bytes. From 14 only two of the
  // four length bytes are there, and from 12 the bytes 1 2 3 4 read as the length 0x04030201. A
  // chunk from 9 with a count of kMax wraps to 8, and from 12 only four of the eight size bytes
  // are left.
  const Case cases[] = {
      {"bytes past the end", 10, [&](uint64_t* p) { return ReadBytes(data, size, p, 7, out); }},
      {"bytes with a wrapping count", 8,
       [&](uint64_t* p) { return ReadBytes(data, size, p, kMax - 4, out); }},
      {"bytes from past the end", 17,
       [&](uint64_t* p) { return ReadBytes(data, size, p, 0, out); }},
      {"bytes from the last position", kMax,
       [&](uint64_t* p) { return ReadBytes(data, size, p, 1, out); }},
      {"string longer than the rest", 0,
       [&](uint64_t* p) { return ReadString(data, size, p, &text); }},
      {"string without a whole length", 14,
       [&](uint64_t* p) { return ReadStringAligned(data, size, p, 8, &text); }},
      {"huge string length", 12,
       [&](uint64_t* p) { return ReadStringAligned(data, size, p, 8, &text); }},
      {"type name longer than the rest", 0,
       [&](uint64_t* p) { return ReadTypeName(data, size, p, 8, &text); }},
      {"chunk past the end", 9, [&](uint64_t* p) { return ReadChunk(chunk, p, 8, &view); }},
      {"chunk with a wrapping count", 9,
       [&](uint64_t* p) { return ReadChunkAligned(chunk, p, kMax, 8, &view); }},
      {"sized chunk without its size", 12,
       [&](uint64_t* p) { return ReadSizedChunkAligned(chunk, p, 8, &view); }},
  };
  for (const Case& c : cases) {
    uint64_t pos = c.pos;
    EXPECT_FALSE(c.read(&pos)) << c.name;
    // A refused read must leave both the position and the output as they were, so a caller can
    // still use them.
    EXPECT_EQ(pos, c.pos) << c.name;
    EXPECT_EQ(text, "kept") << c.name;
    EXPECT_EQ(View(view), "kept") << c.name;
  }
  // A null position is refused even when no bytes are asked for.
  EXPECT_FALSE(ReadBytesAligned(data, size, nullptr, 0, 8, out));
  EXPECT_FALSE(ReadStringAligned(data, size, nullptr, 8, &text));
  EXPECT_FALSE(ReadChunkAligned(chunk, nullptr, 0, 8, &view));
}

TEST(FramingTest, SizedChunkWithMissingBytesStopsAfterItsSize) {
  const MemoryChunk chunk = MakeChunk("\x10\0\0\0\0\0\0\0short"s);
  uint64_t pos = 0;
  MemoryChunk out;
  // The size is read as a field of its own, so the position has moved past it before the 16
  // claimed bytes are found to be only 5. Unlike the refusals in the test above, this one doesn't
  // restore the position.
  EXPECT_FALSE(ReadSizedChunkAligned(chunk, &pos, 8, &out));
  EXPECT_EQ(pos, 8u);
  EXPECT_EQ(out.size(), 0u);
}

TEST(FramingTest, MissingPaddingLeavesThePositionPastTheEnd) {
  const std::string bytes = "abc";
  uint64_t pos = 0;
  char out[3];
  // The three bytes are there, so the read succeeds, and the position is rounded up to 8 without a
  // check that the padding exists. The next read reports the problem, even one of 0 bytes.
  ASSERT_TRUE(ReadBytesAligned(bytes.data(), bytes.size(), &pos, 3, 8, out));
  EXPECT_EQ(pos, 8u);
  EXPECT_FALSE(ReadBytes(bytes.data(), bytes.size(), &pos, 0, out));
  std::string text;
  EXPECT_FALSE(ReadString(bytes.data(), bytes.size(), &pos, &text));
}

TEST(FramingTest, TypeNamesAreShortAndAscii) {
  const auto image = [](const std::string& name) {
    return Written([&](StoragePersisterInterface* p) {
      return WriteStringPadded(name.data(), name.size(), 8, p);
    });
  };
  struct Case {
    std::string name;
    bool accepted;
  };
  // The limits lie between 128 and 129 bytes and between 0x7f and 0x80. An empty name is accepted.
  for (const Case& c : {Case{std::string(128, 'n'), true}, Case{std::string(129, 'n'), false},
                        Case{"", true}, Case{"caf\xc3\xa9", false}, Case{"\x7f", true}}) {
    const std::string bytes = image(c.name);
    uint64_t pos = 0;
    std::string out;
    EXPECT_EQ(ReadTypeName(bytes.data(), bytes.size(), &pos, 8, &out), c.accepted) << c.name;
    EXPECT_EQ(out, c.accepted ? c.name : "");
    EXPECT_EQ(pos, c.accepted ? bytes.size() : 0u);
  }

  // A name near the end whose padding would pass the end, though the whole buffer is longer.
  std::string bytes = std::string(16, 'x') + "\5\0\0\0abcde"s;
  uint64_t pos = 16;
  std::string out;
  // Length and name end at 16 + 9 = 25, exactly the buffer's end, but the padded field would end
  // at 32. Here the padding must be present, unlike in ReadBytesAligned. Comparing the padded size
  // of 16 with the buffer's 25 bytes, without the position, would let it through.
  EXPECT_FALSE(ReadTypeName(bytes.data(), bytes.size(), &pos, 8, &out));
  EXPECT_EQ(pos, 16u);
  // A byte of 0x80 or above anywhere in the output empties it.
  bytes = image("ok");
  pos = 0;
  out = "\xff";
  // The stored name "ok" is itself valid. The byte already in the output causes the refusal,
  // because the check covers the whole string and not just the part appended.
  EXPECT_FALSE(ReadTypeName(bytes.data(), bytes.size(), &pos, 8, &out));
  EXPECT_EQ(out, "");
  EXPECT_EQ(pos, 0u);
}

TEST(FramingTest, WritersStopAtTheFirstFailedWrite) {
  const MemoryChunk chunk = MakeChunk("abc");
  // Size, its (empty) padding, the bytes, their padding.
  RecordingPersister all(100);
  EXPECT_TRUE(WriteSizedChunkPadded(chunk, 8, &all));
  EXPECT_EQ(all.writes, (std::vector<uint64_t>{8, 0, 3, 5}));
  // Failing at each of the four writes in turn shows that none of their results is ignored and
  // that nothing is written after a failure.
  for (int fail_at = 0; fail_at < 4; ++fail_at) {
    RecordingPersister failing(fail_at);
    EXPECT_FALSE(WriteSizedChunkPadded(chunk, 8, &failing)) << fail_at;
    EXPECT_EQ(failing.writes.size(), static_cast<size_t>(fail_at));
  }
  EXPECT_FALSE(WritePadded("a", 1, 8, nullptr));
  // The persister would still accept writes; the refusal comes from the length, since 2^32 doesn't
  // fit the 4-byte prefix.
  EXPECT_FALSE(WriteStringPadded("a", uint64_t{1} << 32, 8, &all));
}

TEST(FramingTest, WriteBytesStaysWithinItsCapacity) {
  char buffer[8] = {};
  uint64_t pos = 5;
  // 5 + 4 passes the capacity of 8, so nothing moves. The three bytes written next fill the buffer
  // to its last byte, which is allowed.
  EXPECT_FALSE(WriteBytes("abcd", 4, sizeof(buffer), &pos, buffer));
  EXPECT_EQ(pos, 5u);
  ASSERT_TRUE(WriteBytes("abc", 3, sizeof(buffer), &pos, buffer));
  EXPECT_EQ(pos, 8u);
  EXPECT_EQ(std::string_view(buffer + 5, 3), "abc");
  pos = 9;
  EXPECT_FALSE(WriteBytes("", 0, sizeof(buffer), &pos, buffer));
  pos = 4;
  // 4 + kMax wraps to 3, which a check on the plain sum would take as within the capacity.
  EXPECT_FALSE(WriteBytes("a", kMax, sizeof(buffer), &pos, buffer));
}

// Every length and offset against the plain byte-by-byte reading, with bytes above 0x7f.
TEST(FramingTest, LittleEndianWordsReadTheirBytesOnly) {
  std::string bytes;
  for (int i = 0; i < 24; ++i) bytes.push_back(static_cast<char>(0x81 + 13 * i));
  for (uint64_t offset = 0; offset < 8; ++offset) {
    for (uint64_t n = 0; n <= 10; ++n) {
      uint64_t expected = 0;
      // A word holds 8 bytes, so lengths 9 and 10 must give the same value as 8, and length 0
      // gives 0.
      for (uint64_t i = 0; i < std::min<uint64_t>(n, 8); ++i) {
        // Where char is signed, widening 0x81 directly would set all the bits above it. Going
        // through unsigned char keeps each byte in its own place.
        expected |= uint64_t{static_cast<unsigned char>(bytes[offset + i])} << (8 * i);
      }
      EXPECT_EQ(LoadLittleEndianWord(bytes.data() + offset, n), expected)
          << "offset " << offset << ", " << n << " bytes";
    }
  }
}

TEST(VarintTest, EncodingsRoundTrip) {
  struct Case {
    uint32_t value;
    std::string bytes;
  };
  // Each byte carries seven bits, lowest group first, with 0x80 set on all but the last. 300 is 2
  // * 128 + 44, so it becomes 0x2c | 0x80 = 0xac and then 0x02. The other values include both
  // sides of the steps from one byte to two, two to three, and four to five.
  const Case cases[] = {
      {0, "\0"s},
      {127, "\x7f"},
      {128, "\x80\x01"},
      {300, "\xac\x02"},
      {(1u << 14) - 1, "\xff\x7f"},
      {1u << 14, "\x80\x80\x01"},
      {(1u << 28) - 1, "\xff\xff\xff\x7f"},
      {1u << 28, "\x80\x80\x80\x80\x01"},
      {std::numeric_limits<uint32_t>::max(), "\xff\xff\xff\xff\x0f"},
  };
  std::string all;
  std::vector<uint32_t> values;
  for (const Case& c : cases) {
    std::string text;
    AppendVarint32(&text, c.value);
    EXPECT_EQ(text, c.bytes) << c.value;
    char buffer[kMaxVarint32Bytes];
    // Both the encoder and the decoder return the position just past the last byte they handled.
    EXPECT_EQ(EncodeVarint32(buffer, c.value) - buffer, static_cast<ptrdiff_t>(c.bytes.size()));
    uint32_t decoded = 0;
    EXPECT_EQ(DecodeVarint32(c.bytes.data(), c.bytes.data() + c.bytes.size(), &decoded),
              c.bytes.data() + c.bytes.size());
    EXPECT_EQ(decoded, c.value);
    all += c.bytes;
    values.push_back(c.value);
  }
  // The old element shows that the list is replaced, not extended. Empty input is a valid list of
  // no values.
  std::vector<uint32_t> decoded = {99};
  EXPECT_TRUE(DecodeVarint32List(all, &decoded));
  EXPECT_EQ(decoded, values);
  EXPECT_TRUE(DecodeVarint32List("", &decoded));
  EXPECT_TRUE(decoded.empty());

  int pos = 0;
  for (uint32_t value : values) {
    uint32_t read = 0;
    ASSERT_TRUE(ReadVarint32(all, &pos, &read));
    EXPECT_EQ(read, value);
  }
  EXPECT_EQ(pos, static_cast<int>(all.size()));
}

TEST(VarintTest, BadOrUnendedVarintsAreRefused) {
  // Bits that a fifth byte places above bit 31 are dropped.
  uint32_t value = 0;
  // Four bytes give bits 0 to 27, and the fifth would give bits 28 to 34, of which only the lowest
  // four fit.
  const std::string wide = "\xff\xff\xff\xff\x7f";
  EXPECT_NE(DecodeVarint32(wide.data(), wide.data() + 5, &value), nullptr);
  EXPECT_EQ(value, std::numeric_limits<uint32_t>::max());

  // The fifth byte still says that more follows. Decoding stops there with null, though the sixth
  // byte would end the varint.
  const std::string six = "\xff\xff\xff\xff\xff\x01";
  EXPECT_EQ(DecodeVarint32(six.data(), six.data() + six.size(), &value), nullptr);

  // Buffers of exactly the varint's size, so that a read past them is seen by the sanitizer.
  const auto unended = std::make_unique<char[]>(3);
  std::memset(unended.get(), 0x80, 3);
  EXPECT_EQ(DecodeVarint32(unended.get(), unended.get() + 3, &value), nullptr);
  EXPECT_EQ(DecodeVarint32(unended.get(), unended.get(), &value), nullptr);

  std::vector<uint32_t> decoded;
  EXPECT_FALSE(DecodeVarint32List("\x05\x81\x01\x80"s, &decoded));
  // Values decoded before the broken one stay in the output: 05 is 5 and 81 01 is 1 + 128 = 129. A
  // caller must go by the result, not by whether the list has elements.
  EXPECT_EQ(decoded, (std::vector<uint32_t>{5, 129}));
  EXPECT_FALSE(DecodeVarint32List(six, nullptr));

  const std::string text = "\x05\x80";
  // These starts lie before the text, on a varint with no end, at the end of the text and past it.
  // Each leaves position and value untouched.
  for (int start : {-1, 1, 2, 3}) {
    int pos = start;
    value = 7;
    EXPECT_FALSE(ReadVarint32(text, &pos, &value)) << start;
    EXPECT_EQ(pos, start);
    EXPECT_EQ(value, 7u);
  }
}

}  // namespace
}  // namespace i18n_input::engine
