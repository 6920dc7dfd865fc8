// The user dictionary file survives a process killed while it learns and persists, and a persist
// whose writes fail: the file always loads, and holds the content of one complete persist.
//
// A child process learns one word a generation ("w1", "w2", ...) through a factory's accessor
// and persists after each, as the Java bridge does; the parent kills it at a random moment and
// loads the file through a fresh factory. Each child starts from the file the last one left, so
// the words found must be exactly w1..wN, with N never below what the last check found.
// KEYLATTICE_CRASH_KILLS sets the number of kills (30 by default).
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "config/data_enrollment.h"
#include "gtest/gtest.h"
#include "jni/replacing_file_persister.h"
#include "proto/data.pb.h"
#include "tests/support/engine_fixtures.h"
#include "tests/support/test_files.h"
#include "user/accessor_interface.h"

namespace i18n_input::engine::hmm::testing {
namespace {

using ::i18n_input::engine::testing::ReadFileBytes;
using ::i18n_input::engine::testing::ScopedTempDir;

constexpr int kDefaultKills = 30;
// The longest wait after the child is ready: a few persists of the small dictionary, so that the
// kills land before, inside and between persists.
constexpr int kMaxDelayMicros = 10000;
// Exit codes of a child that stopped on its own.
constexpr int kChildFailed = 3;
constexpr int kChildFinished = 4;

std::string Word(int generation) { return "w" + std::to_string(generation); }

// The typed syllables of a generation's word, spreading the words over 216 keys (a key holds at
// most 511 values).
std::vector<std::string> Typed(int generation) {
  static const char* const kSyllables[] = {"ni", "hao", "zhong", "guo", "ren", "men"};
  return {kSyllables[generation % 6], kSyllables[generation / 6 % 6],
          kSyllables[generation / 36 % 6]};
}

// A world whose user dictionary is the file at `path`, when there is one.
EngineWorld WorldOfFile(const std::string& path) {
  EngineWorld world = PinyinEngineWorld();
  if (std::filesystem::exists(path)) {
    DataEnrollment file(proto::DataInfo::DOUBLE_TRIE_USER_DICTIONARY, path);
    file.token_category = 0;
    world.data_manager().AddData(world.user_dictionary_id(), file);
  }
  return world;
}

// What the bridge's persist does with the accessor.
bool PersistTo(MutableDictionaryAccessorInterface& accessor, const std::string& path) {
  ReplacingFilePersister persister;
  return persister.Open(path) && accessor.Persist(&persister) && persister.Close();
}

// The number of generations the file holds: the words must be exactly w1..wN. -1 when it does
// not load or holds anything else.
int GenerationsIn(const std::string& path) {
  EngineWorld world = WorldOfFile(path);
  auto accessor = world.CreateAccessor();
  std::vector<MutableDictionaryAccessorInterface::Entry> entries;
  if (accessor == nullptr || !accessor->ExportEntries(0, &entries)) return -1;
  std::set<std::string> words;
  for (const auto& entry : entries) words.insert(entry.value);
  const int generations = static_cast<int>(words.size());
  for (int generation = 1; generation <= generations; ++generation) {
    if (words.count(Word(generation)) == 0) return -1;
  }
  return generations;
}

// Learns and persists in a loop, from the generation after `generations`, after writing one byte
// to `ready` once the dictionary is loaded. Never returns.
[[noreturn]] void LearnAndPersist(const std::string& path, int generations, int ready) {
  EngineWorld world = WorldOfFile(path);
  auto accessor = world.CreateAccessor();
  const char byte = 1;
  if (accessor == nullptr || write(ready, &byte, 1) != 1) _exit(kChildFailed);
  for (int generation = generations + 1; generation < generations + 100000; ++generation) {
    if (!accessor->InsertOrUpdate(Typed(generation), Word(generation), 1, true) ||
        !PersistTo(*accessor, path)) {
      _exit(kChildFailed);
    }
  }
  _exit(kChildFinished);
}

int KillCount() {
  const char* text = std::getenv("KEYLATTICE_CRASH_KILLS");
  const int kills = text == nullptr ? kDefaultKills : std::atoi(text);
  return kills > 0 ? kills : kDefaultKills;
}

TEST(PersistCrashTest, AKilledPersistLeavesTheOldOrTheNewFile) {
  ScopedTempDir dir;
  const std::string path = dir.File("user.dict");
  {
    EngineWorld world = WorldOfFile(path);
    auto accessor = world.CreateAccessor();
    ASSERT_NE(accessor, nullptr);
    ASSERT_TRUE(PersistTo(*accessor, path));
  }
  ASSERT_EQ(GenerationsIn(path), 0);

  std::mt19937 random(20261229);
  std::uniform_int_distribution<int> delay(0, kMaxDelayMicros);
  const int kills = KillCount();
  int generations = 0;
  int unchanged = 0;
  for (int round = 0; round < kills; ++round) {
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipe_ends[0]);
      LearnAndPersist(path, generations, pipe_ends[1]);
    }
    close(pipe_ends[1]);
    char byte = 0;
    const bool ready = read(pipe_ends[0], &byte, 1) == 1;
    close(pipe_ends[0]);
    if (ready) usleep(static_cast<useconds_t>(delay(random)));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(ready) << "kill " << round << ": the child could not load the file";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "kill " << round << ": the child stopped on its own, status " << status;

    const int found = GenerationsIn(path);
    ASSERT_GE(found, generations) << "kill " << round << ": the file lost persisted words";
    if (found == generations) ++unchanged;
    generations = found;
  }
  // A killed persist leaves its temporary file beside the target; nothing removes it later.
  int left_behind = -1;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    ++left_behind;
  }
  RecordProperty("kills", kills);
  RecordProperty("generations", generations);
  RecordProperty("kills_without_a_new_persist", unchanged);
  RecordProperty("temporary_files_left", left_behind);
  std::printf(
      "%d kills, %d generations persisted, %d kills found no new persist, %d temporary "
      "files left\n",
      kills, generations, unchanged, left_behind);
}

TEST(PersistCrashTest, APersistWhoseWritesFailGivesFalseAndKeepsTheOldFile) {
  ScopedTempDir dir;
  const std::string path = dir.File("user.dict");
  {
    EngineWorld world = WorldOfFile(path);
    auto accessor = world.CreateAccessor();
    ASSERT_NE(accessor, nullptr);
    ASSERT_TRUE(accessor->InsertOrUpdate(Typed(1), Word(1), 1, true));
    ASSERT_TRUE(PersistTo(*accessor, path));
  }
  const std::string old_bytes = ReadFileBytes(path);
  ASSERT_FALSE(old_bytes.empty());

  // The child learns enough words to outgrow a file size limit of the old file's size, then
  // persists under that limit, as on a full disk; its exit code is the persist's result.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    EngineWorld world = WorldOfFile(path);
    auto accessor = world.CreateAccessor();
    if (accessor == nullptr) _exit(kChildFailed);
    for (int generation = 2; generation <= 100; ++generation) {
      if (!accessor->InsertOrUpdate(Typed(generation), Word(generation), 1, true))
        _exit(kChildFailed);
    }
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(kChildFailed);
    limit.rlim_cur = old_bytes.size();
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(kChildFailed);
    _exit(PersistTo(*accessor, path) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the persist reported success";

  EXPECT_EQ(ReadFileBytes(path), old_bytes);
  EXPECT_EQ(GenerationsIn(path), 1);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"user.dict"}) << "the temporary file stays behind";
}

}  // namespace
}  // namespace i18n_input::engine::hmm::testing
