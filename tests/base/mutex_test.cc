/*
 * Checks that Mutex and its guards exclude other threads, wait for a release and leave the mutex
 * free afterwards. Plain shared data and repeated locking make a broken guard show up as a wrong
 * count or a hang.
 */
#include "base/mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace i18n_input::engine {
namespace {

TEST(MutexTest, ConcurrentLockWaitsUntilReleased) {
  Mutex mutex;
  ASSERT_TRUE(mutex.Lock(5000));
  std::atomic<bool> acquired{false};
  std::thread waiter([&] {
    MutexLock lock(&mutex, 5000);
    acquired = true;
  });
  // Gives the waiter time to reach the lock. A waiter that starts late leaves acquired false as
  // well, so slowness cannot fail the check.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(acquired);
  mutex.Unlock();
  waiter.join();
  EXPECT_TRUE(acquired);
}

TEST(MutexTest, ConcurrentGuardsExcludeEachOther) {
  Mutex mutex;
  int count = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        if (t % 2 == 0) {
          WriteLockGuard guard(&mutex);
          ++count;
        } else {
          // Read guards must exclude too, since these threads also change the plain int; a lost
          // update would leave it below 4 * 2000.
          ReadLockGuard guard(&mutex);
          ++count;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(count, 8000);
}

TEST(MutexTest, ReleasedOrNullGuardsLeaveTheMutexFree) {
  Mutex mutex;
  {
    ReadLockGuard null_read(nullptr);
    WriteLockGuard null_write(nullptr);
    MutexLock lock(&mutex);
    lock.Release();
    lock.Release();
    // Locking again would wait for ever if the guards still held the mutex.
    ASSERT_TRUE(mutex.Lock());
    mutex.Unlock();
  }
  ASSERT_TRUE(mutex.Lock());
  mutex.Unlock();
}

}  // namespace
}  // namespace i18n_input::engine
