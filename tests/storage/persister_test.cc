/*
 * Drives two persisters through the same Write, Flush and Close calls, one appending to a
 * MemoryChunk and the other writing a file. The memory tests look at the target chunk directly.
 * The file tests read the path back after a Close, a second Open or the end of the persister's
 * scope has pushed out the buffered bytes.
 */
#include "storage/persister.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <string>
#include <string_view>

#include "storage/memory_chunk.h"
#include "tests/support/test_files.h"

namespace i18n_input::engine {
namespace {

std::string_view View(const MemoryChunk& chunk) {
  return std::string_view(chunk.data(), chunk.size());
}

TEST(MemoryChunkStoragePersisterTest, AppendsToAnEmptiedTarget) {
  MemoryChunk target;
  ASSERT_TRUE(target.Resize(4));
  // This copy must keep its 4 bytes when the persister's constructor empties the target.
  MemoryChunk earlier = target;
  MemoryChunkStoragePersister persister(&target);
  EXPECT_EQ(target.size(), 0u);
  EXPECT_EQ(earlier.size(), 4u);

  EXPECT_TRUE(persister.Write("abc", 3));
  EXPECT_TRUE(persister.Write("defgh", 5));
  EXPECT_TRUE(persister.Write("i", 1));
  EXPECT_EQ(View(target), "abcdefghi");
  EXPECT_EQ(target.capacity(), 16u);
  // A null pointer is refused only when the length claims there are bytes behind it.
  EXPECT_FALSE(persister.Write(nullptr, 1));
  EXPECT_TRUE(persister.Write(nullptr, 0));
  EXPECT_TRUE(persister.Flush());

  EXPECT_TRUE(persister.Close());
  EXPECT_FALSE(persister.Close());
  EXPECT_FALSE(persister.Flush());
  EXPECT_FALSE(persister.Write("j", 1));
  EXPECT_EQ(View(target), "abcdefghi");
}

TEST(MemoryChunkStoragePersisterTest, WithoutTargetEveryWriteFails) {
  MemoryChunkStoragePersister persister(nullptr);
  EXPECT_FALSE(persister.Write("a", 1));
  EXPECT_FALSE(persister.Flush());
  EXPECT_FALSE(persister.Close());
}

TEST(FileStoragePersisterTest, WritesFilesFromTheirStart) {
  testing::ScopedTempDir dir;
  const std::string first = dir.File("first");
  const std::string second = dir.File("second");
  {
    FileStoragePersister persister;
    EXPECT_FALSE(persister.Write("a", 1));
    ASSERT_TRUE(persister.Open(first));
    EXPECT_TRUE(persister.Write("old content", 11));
    EXPECT_TRUE(persister.Close());
    EXPECT_EQ(testing::ReadFileBytes(first), "old content");

    // Three bytes replace eleven, so any part of the old content that outlived the second Open
    // would show.
    ASSERT_TRUE(persister.Open(first));
    EXPECT_TRUE(persister.Write("new", 3));
    EXPECT_TRUE(persister.Write(nullptr, 0));
    // Opening another file closes, and so flushes, this one.
    ASSERT_TRUE(persister.Open(second));
    EXPECT_EQ(testing::ReadFileBytes(first), "new");
    // Nothing closes this file explicitly; the end of the scope has to flush it before the read
    // below.
    EXPECT_TRUE(persister.Write("kept", 4));
  }
  EXPECT_EQ(testing::ReadFileBytes(second), "kept");
}

TEST(FileStoragePersisterTest, UnopenablePathFailsEveryOperation) {
  testing::ScopedTempDir dir;
  FileStoragePersister persister;
  EXPECT_FALSE(persister.Open(dir.File("missing/file")));
  EXPECT_FALSE(persister.Write("a", 1));
  EXPECT_FALSE(persister.Flush());
  EXPECT_FALSE(persister.Close());
}

TEST(FileStoragePersisterTest, FailedFlushIsReportedAndKeepsTheFileOpen) {
  // On Linux this device accepts an open but fails writes with "no space left", which forces the
  // flush error.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  FileStoragePersister persister;
  ASSERT_TRUE(persister.Open("/dev/full"));
  EXPECT_TRUE(persister.Write("x", 1));  // buffered
  EXPECT_FALSE(persister.Close());
  // Still open: the next write is accepted into the buffer, and flushing it fails again.
  EXPECT_TRUE(persister.Write("y", 1));
  EXPECT_FALSE(persister.Flush());
}

}  // namespace
}  // namespace i18n_input::engine
