/*
 * Stresses one DataManager from several threads: enrollers keep replacing, loading and removing
 * items while readers fetch them and trade references. Which call finds an item depends on
 * scheduling, so the loops ignore the results of the manager's calls other than the twiddler,
 * whose text has to be one of two known ones. The threads share the manager, the pool of traded
 * references and two atomic counters, which are read after the join. At the end the manager is
 * destroyed before the references still pooled, and the count of live twiddlers has to come back
 * to zero.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/log_sink.h"
#include "data/data_manager.h"
#include "proto/data.pb.h"
#include "tests/data/data_test_support.h"
#include "tests/support/test_files.h"

namespace i18n_input::engine::hmm {
namespace {

using engine::testing::ScopedTempDir;
using testing::AddEntry;
using testing::ScopedTestTwiddlerClass;
using testing::TestBundlePath;
using testing::TestTwiddler;

constexpr int kEnrollers = 2;
constexpr int kReaders = 3;
constexpr int kRounds = 200;

// References that readers hand to each other, so that each is dropped on another thread than the
// one that got it.
class Handoff {
 public:
  void Swap(DataRef<Twiddler>* twiddler) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (refs_.size() < 8) {
      refs_.push_back(std::move(*twiddler));
    } else {
      // With eight references pooled, the ninth call takes slot 0 and the tenth slot 1, so a
      // caller leaves with what was stored eight calls earlier. The displaced reference goes out
      // through the caller's variable and is thus dropped after the lock is released.
      std::swap(refs_[next_++ % refs_.size()], *twiddler);
    }
  }
  std::vector<DataRef<Twiddler>> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::move(refs_);
  }

 private:
  std::mutex mutex_;
  std::vector<DataRef<Twiddler>> refs_;
  size_t next_ = 0;
};

TEST(DataManagerConcurrencyTest, EnrollingAndReadingThreadsShareHolders) {
  ScopedTestTwiddlerClass twiddler_class;
  ScopedLogCapture capture;
  ScopedTempDir dir;
  const std::string one = dir.File("one");
  const std::string two = dir.File("two");
  std::ofstream(one) << TestTwiddler::kMagic << " one";
  std::ofstream(two) << TestTwiddler::kMagic << " two";
  const int fd = open(one.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);

  proto::DataScheme scheme;
  scheme.set_bundle_library(TestBundlePath());
  for (const char* id : {"dictionary", "tokens"}) {
    AddEntry(&scheme, id, proto::DataInfo::STATIC_DICTIONARY, proto::DataInfo::FILE_PATH, one);
  }
  if (!TestBundlePath().empty()) {
    AddEntry(&scheme, "blob", proto::DataInfo::TOKEN_DICTIONARY, proto::DataInfo::BUILT_IN_BLOB,
             "first_blob_bin");
  }
  const std::string serialized = scheme.SerializeAsString();

  auto manager = std::make_unique<DataManager>();
  // Enrolled before any thread runs, so that readers find an item however they are scheduled.
  ASSERT_TRUE(manager->AddData("twiddler", DataEnrollment(proto::DataInfo::TWIDDLER, one)));
  Handoff handoff;
  std::atomic<int> loaded{0};
  std::atomic<int> wrong_objects{0};
  std::vector<std::thread> threads;
  for (int e = 0; e < kEnrollers; ++e) {
    threads.emplace_back([&, e] {
      for (int round = 0; round < kRounds; ++round) {
        // The two enrollers name different files, so the item's text changes while readers still
        // hold the object loaded before.
        manager->AddData("twiddler", DataEnrollment(proto::DataInfo::TWIDDLER, e == 0 ? one : two));
        manager->AddData("window", DataEnrollment(proto::DataInfo::TOKEN_DICTIONARY, fd, 0, 4));
        manager->LoadDataScheme(serialized);
        manager->RemoveData("window");
        // Rounds 0, 3, 6 and so on, 67 of the 200, leave the id without an item until one of the
        // enrollers adds it again.
        if (round % 3 == 0) manager->RemoveData("twiddler");
        manager->UnloadDataScheme(serialized);
      }
    });
  }
  for (int r = 0; r < kReaders; ++r) {
    threads.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        DataRef<Twiddler> twiddler = manager->GetTwiddler("twiddler");
        if (twiddler) {
          loaded.fetch_add(1);
          const std::string& text = static_cast<const TestTwiddler&>(*twiddler).text();
          if (text != " one" && text != " two") wrong_objects.fetch_add(1);
          handoff.Swap(&twiddler);
        }
        // After a swap with a full pool this looks at the reference that came back, not at the one
        // fetched above.
        if (twiddler.withdrawn()) twiddler.Reset();
        manager->HasData("window");
        manager->GetTokenCategory("dictionary");
        manager->GetDictionary("dictionary");
        manager->GetTokenDictionary("blob");
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Keeps the test from passing without a single twiddler having been checked.
  EXPECT_GT(loaded.load(), 0);
  EXPECT_EQ(wrong_objects.load(), 0);

  // What consumers still hold outlives the manager.
  std::vector<DataRef<Twiddler>> held = handoff.Take();
  // Destroying the manager first leaves the pooled references as the last owners, so clearing them
  // has to bring the live count to zero.
  manager.reset();
  for (const DataRef<Twiddler>& twiddler : held) EXPECT_NE(twiddler.get(), nullptr);
  held.clear();
  EXPECT_EQ(TestTwiddler::live(), 0);
  close(fd);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
