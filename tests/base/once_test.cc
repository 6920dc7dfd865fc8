/*
 * Checks one-time initialisation and the spin wait beneath it through the values of a shared
 * atomic word. The word goes from init to running to done, with a waiter mark set by a thread that
 * arrives during the run. Some tests let threads race, and others preset the word to reach one
 * state directly.
 */
#include "base/once.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

namespace i18n_input::engine {
namespace {

TEST(OnceTest, ConcurrentCallersRunTheInitialiserOnceAndSeeItsWork) {
  OnceState state{kOnceInit};
  int runs = 0;
  int table[64] = {};
  std::vector<std::thread> threads;
  std::vector<int> sums(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      OnceInit(&state, [&] {
        // Keeps the initialiser running while the other threads arrive, so that they have to wait
        // for it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ++runs;
        for (int i = 0; i < 64; ++i) table[i] = i;
      });
      // The table is a plain array, so a full sum of 2016 in each thread needs OnceInit to hold
      // callers back until the work is visible.
      for (int i = 0; i < 64; ++i) sums[t] += table[i];
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(state.load(), kOnceDone);
  for (int sum : sums) EXPECT_EQ(sum, 64 * 63 / 2);
}

TEST(OnceTest, ConcurrentWaiterMarksTheWordAndEndsAtDone) {
  OnceState state{kOnceRunning};
  // Each row gives the value to match, the value to store and whether to return. The middle row
  // marks the word and goes on waiting; no row matches the mark, so the wait lasts until done is
  // stored.
  const SpinLockWaitTransition transitions[] = {
      {kOnceInit, kOnceRunning, true},
      {kOnceRunning, kOnceWaiter, false},
      {kOnceDone, kOnceDone, true},
  };
  uint32_t seen = 0;
  std::thread waiter([&] { seen = SpinLockWait(&state, 3, transitions); });
  while (state.load() != kOnceWaiter) std::this_thread::yield();
  state.store(kOnceDone);
  waiter.join();
  EXPECT_EQ(seen, kOnceDone);
}

TEST(OnceTest, WordStatesDecideWhetherTheInitialiserRuns) {
  int runs = 0;
  OnceState done{kOnceDone};
  OnceInit(&done, [&] { ++runs; });
  EXPECT_EQ(runs, 0);

  OnceState fresh{kOnceInit};
  OnceInit(&fresh, [&] { ++runs; });
  OnceInit(&fresh, [&] { ++runs; });
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(fresh.load(), kOnceDone);
}

TEST(OnceTest, SpinLockWaitTakesTheFirstMatchingTransition) {
  const SpinLockWaitTransition transitions[] = {
      {kOnceInit, kOnceRunning, true},
      {kOnceDone, kOnceDone, true},
  };
  OnceState word{kOnceInit};
  // The result is the value that was matched, not the one stored in its place.
  EXPECT_EQ(SpinLockWait(&word, 2, transitions), kOnceInit);
  EXPECT_EQ(word.load(), kOnceRunning);
  word.store(kOnceDone);
  EXPECT_EQ(SpinLockWait(&word, 2, transitions), kOnceDone);
  EXPECT_EQ(word.load(), kOnceDone);
}

TEST(OnceTest, SpinLockDelayKeepsErrno) {
  std::atomic<uint32_t> word{1};
  for (int loop : {0, 1, 2, 7, 8, 31, 32, 1000}) {
    errno = 1234;
    SpinLockDelay(&word, 1, loop);
    EXPECT_EQ(errno, 1234) << "loop " << loop;
  }
  EXPECT_EQ(word.load(), 1u);
}

}  // namespace
}  // namespace i18n_input::engine
