#include "config/message_chunk.h"

#include <cstring>
#include <string>

#include "gtest/gtest.h"
#include "proto/user_dictionary_metadata.pb.h"
#include "tests/proto/wire_bytes.h"

namespace i18n_input::engine::hmm {
namespace {

using testing::LengthField;
using testing::VarintField;

MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  EXPECT_TRUE(chunk.Resize(bytes.size()));
  if (!bytes.empty()) std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  return chunk;
}

std::string BytesOf(const MemoryChunk& chunk) {
  return chunk.size() == 0 ? std::string() : std::string(chunk.data(), chunk.size());
}

TEST(MessageChunkTest, ParsesTheWholeChunkOrNothing) {
  const std::string bytes = VarintField(1, 42) + LengthField(3, "p");
  proto::UserDictionaryMetaData metadata;
  metadata.set_last_sync_time(7);
  ASSERT_TRUE(ParseFromMemoryChunk(ChunkOf(bytes), &metadata));
  EXPECT_EQ(metadata.total_count(), 42);
  EXPECT_EQ(metadata.property(), "p");
  EXPECT_FALSE(metadata.has_last_sync_time());  // Parsing replaces, it does not merge.

  // A view of part of a larger buffer parses only the viewed bytes.
  const MemoryChunk padded = ChunkOf(bytes + "\xff\xff");
  ASSERT_TRUE(ParseFromMemoryChunk(padded.SubChunk(0, bytes.size()), &metadata));
  EXPECT_EQ(metadata.total_count(), 42);

  EXPECT_FALSE(ParseFromMemoryChunk(padded, &metadata));
  EXPECT_EQ(metadata.total_count(), 42);  // Untouched by the bytes that failed.
  EXPECT_EQ(metadata.property(), "p");

  ASSERT_TRUE(ParseFromMemoryChunk(MemoryChunk(), &metadata));
  EXPECT_EQ(metadata.ByteSizeLong(), 0u);
}

TEST(MessageChunkTest, SerializesToExactlyTheMessageBytes) {
  proto::UserDictionaryMetaData metadata;
  metadata.set_total_count(300);
  metadata.set_property("xy");

  MemoryChunk chunk = ChunkOf("a longer earlier content");
  const MemoryChunk earlier = chunk;  // Shares the buffer, which must stay as it was.
  ASSERT_TRUE(SerializeToMemoryChunk(metadata, &chunk));
  EXPECT_EQ(BytesOf(chunk), VarintField(1, 300) + LengthField(3, "xy"));
  EXPECT_EQ(BytesOf(earlier), "a longer earlier content");

  ASSERT_TRUE(SerializeToMemoryChunk(proto::UserDictionaryMetaData(), &chunk));
  EXPECT_EQ(chunk.size(), 0u);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
