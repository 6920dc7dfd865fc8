/*
 * Checks how MapItemBytes turns an enrolment record into a chunk of bytes for its three sources: a
 * whole file, a window of a descriptor and a buffer in memory. The result has two levels that
 * callers must tell apart: no value means that the record was refused, while a chunk of size zero
 * means that it was accepted but there was nothing to map.
 */
#include "data/item_bytes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "storage/mmap.h"
#include "tests/support/test_files.h"

namespace i18n_input::engine::hmm {
namespace {

using engine::testing::ScopedTempDir;

constexpr DataType kDictionary = proto::DataInfo::STATIC_DICTIONARY;

std::string Text(const MemoryChunk& chunk) { return std::string(chunk.data(), chunk.size()); }

std::string WriteFile(const ScopedTempDir& dir, const std::string& name,
                      const std::string& content) {
  const std::string path = dir.File(name);
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

TEST(ItemBytesTest, FileItemsAreMappedWhole) {
  ScopedTempDir dir;
  const std::string path = WriteFile(dir, "item", "file bytes");
  const std::optional<MemoryChunk> bytes = MapItemBytes(DataEnrollment(kDictionary, path));
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(Text(*bytes), "file bytes");
}

TEST(ItemBytesTest, UnmappableFilesGiveNoBytesButPathsOfAnotherKindFail) {
  ScopedTempDir dir;
  const std::string empty = WriteFile(dir, "empty", "");
  // A missing file and an empty one look the same to the caller: a value that holds zero bytes.
  for (const std::string& path : {dir.File("missing"), empty}) {
    const std::optional<MemoryChunk> bytes = MapItemBytes(DataEnrollment(kDictionary, path));
    ASSERT_TRUE(bytes.has_value()) << path;
    EXPECT_EQ(bytes->size(), 0u) << path;
  }
  DataEnrollment other_kind(kDictionary, WriteFile(dir, "item", "bytes"));
  other_kind.location_kind = 3;
  EXPECT_FALSE(MapItemBytes(other_kind).has_value());
}

TEST(ItemBytesTest, DescriptorWindowsAreMapped) {
  ScopedTempDir dir;
  // mmap takes page-aligned offsets. With 4 KiB pages, offset 5000 lies 904 bytes into the second
  // page, so the chunk has to start inside its mapping and not at the beginning.
  std::string content(9000, '.');
  content.replace(5000, 10, "0123456789");
  const int fd = open(WriteFile(dir, "item", content).c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  {
    const std::optional<MemoryChunk> bytes =
        MapItemBytes(DataEnrollment(kDictionary, fd, 5000, 10));
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(Text(*bytes), "0123456789");
    // A window wholly past the end of the file holds nothing.
    const std::optional<MemoryChunk> past =
        MapItemBytes(DataEnrollment(kDictionary, fd, 20000, 10));
    ASSERT_TRUE(past.has_value());
    EXPECT_EQ(past->size(), 0u);
  }
  close(fd);
}

TEST(ItemBytesTest, MemoryItemsShareTheirBuffer) {
  static const char kBytes[] = "in memory";
  const DataEnrollment record(kDictionary,
                              MemoryChunk(std::make_unique<PointerWrapperMMap>(kBytes, 9)));
  const std::optional<MemoryChunk> bytes = MapItemBytes(record);
  ASSERT_TRUE(bytes.has_value());
  // Comparing the pointers, not the text, shows that the bytes were not copied. The buffer is
  // static and so outlives both chunks.
  EXPECT_EQ(bytes->data(), kBytes);
  EXPECT_EQ(bytes->size(), 9u);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
