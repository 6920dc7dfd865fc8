/*
 * Runs a persister through Open, Write and Close on real files in a fresh temporary folder, then
 * compares the target's bytes and the folder's names with what one complete replacement, or none,
 * would leave. The target keeps its old content until Close succeeds, so a test that fails or
 * abandons the sequence expects the old bytes. The folder listing matters as much as the content,
 * since a leftover temporary file shows up only there. One test forks to obtain a dead process id,
 * and another lowers a limit of the whole process and has to restore it.
 */
#include "jni/replacing_file_persister.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace i18n_input::engine::hmm {
namespace {

using ::i18n_input::engine::testing::ReadFileBytes;
using ::i18n_input::engine::testing::ScopedTempDir;

// The temporary stream closes at the end of the statement, so the bytes can be read back by the
// next one. A failure to write is not reported here.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The names in the folder, to see that no temporary file stays behind.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no specified order, so callers compare against sorted lists.
  std::sort(names.begin(), names.end());
  return names;
}

// Gives the permission bits without the file type. A failed stat gives 0, which cannot pass for
// the expected 0640.
mode_t ModeOf(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST(ReplacingFilePersisterTest, ReplacesTheFileWhileAMappingOfItKeepsTheOldBytes) {
  ScopedTempDir dir;
  const std::string path = dir.File("user.dict");
  const std::string old_bytes(8192, 'o');
  WriteBytes(path, old_bytes);
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // A shared mapping would show bytes written into the same file, so it tells replacing the file
  // apart from overwriting it in place.
  void* mapping = mmap(nullptr, old_bytes.size(), PROT_READ, MAP_SHARED, fd, 0);
  ASSERT_NE(mapping, MAP_FAILED);

  ReplacingFilePersister persister;
  ASSERT_TRUE(persister.Open(path));
  EXPECT_EQ(ReadFileBytes(path), old_bytes) << "the target is untouched while writing";
  EXPECT_TRUE(persister.Write("new ", 4));
  EXPECT_TRUE(persister.Write("content", 7));
  EXPECT_TRUE(persister.Close());
  // Close ends the sequence: without another Open, further calls give false.
  EXPECT_FALSE(persister.Write("x", 1));
  EXPECT_FALSE(persister.Close());

  EXPECT_EQ(ReadFileBytes(path), "new content");
  EXPECT_EQ(ModeOf(path), 0640u);
  EXPECT_EQ(std::string(static_cast<const char*>(mapping), old_bytes.size()), old_bytes);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"user.dict"});
  munmap(mapping, old_bytes.size());
  close(fd);
}

TEST(ReplacingFilePersisterTest, CreatesAMissingFileAndFollowsSymbolicLinks) {
  ScopedTempDir dir;
  ReplacingFilePersister fresh;
  ASSERT_TRUE(fresh.Open(dir.File("new.dict")));
  EXPECT_TRUE(fresh.Write("abc", 3));
  EXPECT_TRUE(fresh.Close());
  EXPECT_EQ(ReadFileBytes(dir.File("new.dict")), "abc");

  // The link's target is relative and resolves against the link's own folder, so it names the file
  // written above.
  ASSERT_EQ(symlink("new.dict", dir.File("link.dict").c_str()), 0);
  ReplacingFilePersister through_link;
  ASSERT_TRUE(through_link.Open(dir.File("link.dict")));
  EXPECT_TRUE(through_link.Write("def", 3));
  EXPECT_TRUE(through_link.Close());
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.dict")));
  EXPECT_EQ(ReadFileBytes(dir.File("new.dict")), "def");
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"link.dict", "new.dict"}));
}

TEST(ReplacingFilePersisterTest, AnAbandonedWriteLeavesTheOldFile) {
  ScopedTempDir dir;
  const std::string path = dir.File("user.dict");
  WriteBytes(path, "old");
  {
    ReplacingFilePersister persister;
    ASSERT_TRUE(persister.Open(path));
    EXPECT_TRUE(persister.Write("half of the new", 15));
  }
  EXPECT_EQ(ReadFileBytes(path), "old");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"user.dict"});
}

// A process killed while persisting leaves its temporary file; the next persist of the same
// file removes it, and nothing of a process that still runs or of another file.
TEST(ReplacingFilePersisterTest, RemovesTheTemporaryFilesOfProcessesThatNoLongerRun) {
  ScopedTempDir dir;
  const std::string path = dir.File("user.dict");
  WriteBytes(path, "old");
  const pid_t gone = fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) _exit(0);
  // An exited child keeps its process id until it is waited for, so the id counts as gone only
  // after this call.
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const std::string dead = std::to_string(gone);
  const std::string living = std::to_string(getppid());
  // Each name misses the removable pattern in one way: another target, no final number, a trailing
  // letter, a running process (this test's parent), or a process id that is not a number.
  const std::vector<std::string> kept = {
      "other.dict.tmp-" + dead + "-1", "user.dict.tmp-" + dead + "-",
      "user.dict.tmp-" + dead + "-1x", "user.dict.tmp-" + living + "-4", "user.dict.tmp-x-1"};
  for (const std::string& name : kept) WriteBytes(dir.File(name), "half");
  WriteBytes(dir.File("user.dict.tmp-" + dead + "-0"), "half");
  WriteBytes(dir.File("user.dict.tmp-" + dead + "-17"), "half");

  ReplacingFilePersister persister;
  ASSERT_TRUE(persister.Open(path));
  EXPECT_TRUE(persister.Write("new", 3));
  EXPECT_TRUE(persister.Close());

  std::vector<std::string> expected = kept;
  expected.push_back("user.dict");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(dir.path()), expected);
  EXPECT_EQ(ReadFileBytes(path), "new");
}

TEST(ReplacingFilePersisterTest, AFailedWriteIsReportedAndLeavesTheOldFile) {
  ScopedTempDir dir;
  const std::string path = dir.File("user.dict");
  WriteBytes(path, "old");
  // A file size limit makes the writes past it fail, as a full disk does.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default this signal ends the process; when it is ignored, the write past the limit fails
  // with an error instead.
  auto* previous = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  // Only the soft limit drops, so the saved value can be restored without privileges. The 65536
  // bytes written below far exceed 1024.
  limited.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

  ReplacingFilePersister persister;
  ASSERT_TRUE(persister.Open(path));
  const std::string big(64 * 1024, 'n');
  // The result is not checked here: the test requires only that Close reports the failure.
  persister.Write(big.data(), big.size());
  const bool closed = persister.Close();

  // The limit covers every file this process writes, so it is lifted before any expectation can
  // end or report the test.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);
  EXPECT_FALSE(closed);
  EXPECT_EQ(ReadFileBytes(path), "old");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"user.dict"});
}

TEST(ReplacingFilePersisterTest, RefusesPlacesItCannotWrite) {
  ScopedTempDir dir;
  ReplacingFilePersister persister;
  // One persister takes all the refused paths in turn: an empty one, one in a missing folder, and
  // a folder itself. With nothing opened, Write and Close fail too.
  EXPECT_FALSE(persister.Open(""));
  EXPECT_FALSE(persister.Open(dir.File("missing/user.dict")));
  EXPECT_FALSE(persister.Open(dir.path()));
  EXPECT_FALSE(persister.Write("x", 1));
  EXPECT_FALSE(persister.Close());
  EXPECT_TRUE(Names(dir.path()).empty());

  if (geteuid() != 0) {  // the superuser may write any file
    const std::string read_only = dir.File("read_only.dict");
    WriteBytes(read_only, "kept");
    ASSERT_EQ(chmod(read_only.c_str(), 0444), 0);
    // The folder is writable, so a rename over the file would succeed; the refusal has to come
    // from the target's own permissions.
    EXPECT_FALSE(persister.Open(read_only));
    EXPECT_EQ(ReadFileBytes(read_only), "kept");
  }
}

}  // namespace
}  // namespace i18n_input::engine::hmm
