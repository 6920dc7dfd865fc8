/*
 * Checks how files are mapped into memory, by path and through a descriptor that the caller keeps.
 * The tests work in temporary folders and compare the mapped bytes, the reported status and, after
 * writes, the file itself with what is expected. Where a test writes to a mapping, it first hands
 * the mapping to a MemoryChunk and asks that for the writable bytes.
 */
#include "storage/mmap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>

#include "storage/memory_chunk.h"
#include "tests/support/test_files.h"

namespace i18n_input::engine {
namespace {

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Bytes that differ from their neighbours, so that a shifted window shows.
std::string Pattern(size_t n) {
  std::string bytes(n, '\0');
  // The period of 23 does not divide a page: 4096 % 23 is 2, so a window that is one such page off
  // starts two letters away and the comparison fails.
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>('a' + i % 23);
  return bytes;
}

// A descriptor that the test owns, closed at the end of its scope.
class ScopedFd {
 public:
  explicit ScopedFd(const std::string& path) : fd_(open(path.c_str(), O_RDONLY)) {}
  ~ScopedFd() {
    // A failed open leaves -1 here, which is no descriptor to close.
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

TEST(OpenFileMMapTest, ReportsWhyAFileIsNotMapped) {
  testing::ScopedTempDir dir;
  WriteFile(dir.File("empty"), "");
  struct Case {
    std::string name;
    std::string path;
    uint32_t mode;
    bool create;
    uint64_t create_size;
    int32_t status;
  };
  const Case cases[] = {
      {"empty path", "", kMMapReadOnly, true, 10, kMMapEmptyPath},
      {"missing", dir.File("missing"), kMMapReadOnly, false, 10, kMMapMissing},
      {"missing, created empty", dir.File("missing"), kMMapReadOnly, true, 0, kMMapZeroCreateSize},
      {"not creatable", dir.File("no/such/folder"), kMMapReadOnly, true, 10, kMMapCreateFailed},
      {"empty file", dir.File("empty"), kMMapReadOnly, false, 0, kMMapStatFailed},
      {"folder", dir.path(), kMMapReadOnly, false, 0, kMMapMapFailed},
      {"folder opened for writing", dir.path(), kMMapReadWrite, false, 0, kMMapOpenFailed},
  };
  for (const Case& c : cases) {
    // Set anew for each case, so that the status of the case before cannot pass for this one.
    int32_t status = -1;
    EXPECT_EQ(OpenFileMMap(c.path, c.mode, c.create, c.create_size, &status), nullptr) << c.name;
    EXPECT_EQ(status, c.status) << c.name;
    // The status pointer may be null; the result must be the same without it.
    EXPECT_EQ(OpenFileMMap(c.path, c.mode, c.create, c.create_size, nullptr), nullptr) << c.name;
  }
  // Three calls with this path could have left a file behind, above all the one that asks for
  // creation with size 0. A refused creation must not leave an empty file.
  EXPECT_NE(access(dir.File("missing").c_str(), F_OK), 0);
}

TEST(OpenFileMMapTest, CreatesAMissingFileOnce) {
  testing::ScopedTempDir dir;
  const std::string path = dir.File("new");
  int32_t status = -1;
  auto created = OpenFileMMap(path, kMMapReadOnly, true, 100, &status);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(status, kMMapCreated);
  EXPECT_EQ(std::string_view(created->data(), created->size()), std::string(100, '\0'));
  EXPECT_GE(created->fd(), 0);
  struct stat file_status;
  ASSERT_EQ(stat(path.c_str(), &file_status), 0);
  // Only the owner may read and write the new file.
  EXPECT_EQ(file_status.st_mode & 0777, 0600u);

  // The same arguments now find the file of 100 bytes, so the status is kMMapMapped and no longer
  // kMMapCreated.
  auto again = OpenFileMMap(path, kMMapReadOnly, true, 100, &status);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(status, kMMapMapped);
  EXPECT_EQ(again->size(), 100u);
}

TEST(OpenFileMMapTest, WritesThroughAChunkReachTheFileOnlyInReadWriteMode) {
  testing::ScopedTempDir dir;
  struct Case {
    uint32_t mode;
    bool reaches_file;
  };
  for (const Case& c :
       {Case{kMMapReadOnly, false}, Case{kMMapReadWrite, true}, Case{kMMapPrivate, false}}) {
    SCOPED_TRACE(c.mode);
    const std::string path = dir.File("file" + std::to_string(c.mode));
    WriteFile(path, "abcdef");
    int32_t status = -1;
    MemoryChunk chunk(OpenFileMMap(path, c.mode, false, 0, &status));
    EXPECT_EQ(status, kMMapMapped);
    ASSERT_EQ(std::string_view(chunk.data(), chunk.size()), "abcdef");
    // Must work in read-only mode too, where a store straight into a read-only page would fault.
    chunk.mutable_data()[0] = 'X';
    EXPECT_EQ(chunk.data()[0], 'X');
    chunk.Reset();
    EXPECT_EQ(testing::ReadFileBytes(path), c.reaches_file ? "Xbcdef" : "abcdef");
  }
}

TEST(OpenFileMMapTest, FailedMapLeavesNothingOpen) {
  testing::ScopedTempDir dir;
  const std::string path = dir.File("file");
  WriteFile(path, "abc");
  FileMMap file(path);
  int32_t status = -1;
  ASSERT_TRUE(file.Map(kMMapReadOnly, &status));
  EXPECT_GE(file.fd(), 0);
  // Truncates the file under the live mapping. From here on the old bytes must not be read, since
  // pages past the end of a file fault.
  WriteFile(path, "");
  EXPECT_FALSE(file.Map(kMMapReadOnly, &status));
  EXPECT_EQ(status, kMMapStatFailed);
  // The second Map failed, yet the descriptor, pointer and size of the first must be gone as well.
  EXPECT_EQ(file.fd(), -1);
  EXPECT_EQ(file.data(), nullptr);
  EXPECT_EQ(file.size(), 0u);
}

class MapFileDescriptorTest : public ::testing::Test {
 protected:
  static constexpr size_t kFileSize = 6000;

  void SetUp() override { WriteFile(path_, bytes_); }

  // The order of these members matters: path_ is built from dir_, and members are initialised in
  // the order of their declaration.
  testing::ScopedTempDir dir_;
  const std::string path_ = dir_.File("file");
  const std::string bytes_ = Pattern(kFileSize);
};

TEST_F(MapFileDescriptorTest, MapsTheWindowFromThePageBelowIt) {
  ScopedFd fd(path_);
  const uint64_t page = PageSize();
  int32_t status = -1;
  for (int32_t offset : {0, 5000, static_cast<int32_t>(page)}) {
    SCOPED_TRACE(offset);
    auto window = MapFileDescriptor(fd.get(), offset, 10, kMMapReadOnly, &status);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(status, kMMapMapped);
    // A mapping can start only at a multiple of the page size, so it begins below the window. With
    // pages of 4096 bytes, offset 5000 gives a delta of 904 and a mapping of 914 bytes for a
    // window of 10.
    const uint64_t delta = offset % page;
    EXPECT_EQ(window->data(), window->mapping_base() + delta);
    EXPECT_EQ(window->mapping_length(), delta + 10);
    EXPECT_EQ(std::string_view(window->data(), window->size()), bytes_.substr(offset, 10));
  }
  // The descriptor is still the caller's, and open.
  EXPECT_NE(fcntl(fd.get(), F_GETFD), -1);
}

TEST_F(MapFileDescriptorTest, WindowIsCutAtTheEndOfTheFile) {
  ScopedFd fd(path_);
  int32_t status = -1;
  // Far more than the file: whole pages past its end would fault when read.
  auto window = MapFileDescriptor(fd.get(), 5000, 1 << 20, kMMapReadOnly, &status);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(status, kMMapMapped);
  // Of the 1 << 20 bytes asked for, the 1000 from offset 5000 to the end at 6000 are left.
  EXPECT_EQ(std::string_view(window->data(), window->size()), bytes_.substr(5000));

  struct Case {
    int32_t offset, length, status;
  };
  // With both values negative the offset is reported. A length of 0 fails at any of these offsets,
  // and so does a window that starts at the end of the file, where nothing is left to map.
  for (const Case& c : {Case{-1, -1, kMMapNegativeOffset}, Case{0, -1, kMMapNegativeLength},
                        Case{0, 0, kMMapMapFailed}, Case{5000, 0, kMMapMapFailed},
                        Case{kFileSize, 1, kMMapMapFailed}, Case{1 << 30, 8, kMMapMapFailed}}) {
    SCOPED_TRACE(::testing::Message() << c.offset << "+" << c.length);
    EXPECT_EQ(MapFileDescriptor(fd.get(), c.offset, c.length, kMMapReadOnly, &status), nullptr);
    EXPECT_EQ(status, c.status);
  }
  EXPECT_EQ(MapFileDescriptor(-1, 0, 10, kMMapReadOnly, &status), nullptr);
  EXPECT_EQ(status, kMMapMapFailed);
}

TEST_F(MapFileDescriptorTest, PrivateWindowKeepsWritesInMemory) {
  ScopedFd fd(path_);
  int32_t status = -1;
  MemoryChunk chunk(MapFileDescriptor(fd.get(), 10, 5, kMMapPrivate, &status));
  ASSERT_EQ(chunk.size(), 5u);
  // Taken before the write: the pointer must stay the same, which shows that a private window is
  // written where it is and not moved to a copy elsewhere.
  const char* mapped = chunk.data();
  chunk.mutable_data()[0] = '!';
  EXPECT_EQ(chunk.data(), mapped);
  EXPECT_EQ(chunk.data()[0], '!');
  EXPECT_EQ(testing::ReadFileBytes(path_), bytes_);
}

}  // namespace
}  // namespace i18n_input::engine
