#include "base/once.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace i18n_input::engine {
namespace {

constexpr SpinLockWaitTransition kOnceTransitions[] = {
    {kOnceInit, kOnceRunning, true},
    {kOnceRunning, kOnceWaiter, false},
    {kOnceDone, kOnceDone, true},
};

// The delay of a waiting round: a pseudo-random count of nanoseconds below 2^20, whose bound
// doubles every kRoundsPerDoubling rounds up to 2^24 from round kLastGrowingRound on.
constexpr uint64_t kSeedMultiplier = 25214903917u;
constexpr uint64_t kSeedIncrement = 11;
constexpr int kShortestDelayShift = 44;
constexpr int kLastGrowingRound = 32;
constexpr int kRoundsPerDoubling = 8;

// Shared by all waiters. Updates may be lost to a race, which only changes a sleep time, so it is
// read and written without ordering.
std::atomic<uint64_t> delay_seed{0};

}  // namespace

uint32_t SpinLockWait(std::atomic<uint32_t>* word, int num_transitions,
                      const SpinLockWaitTransition transitions[]) {
  for (int loop = 0;; ++loop) {
    uint32_t value = word->load(std::memory_order_seq_cst);
    const SpinLockWaitTransition* match = nullptr;
    for (int i = 0; i < num_transitions; ++i) {
      if (transitions[i].from == value) {
        match = &transitions[i];
        break;
      }
    }
    if (match == nullptr) {
      SpinLockDelay(word, value, loop);
      continue;
    }
    if (match->to == match->from) {
      if (match->done) return value;
      continue;
    }
    uint32_t expected = match->from;
    if (word->compare_exchange_strong(expected, match->to, std::memory_order_seq_cst) &&
        match->done) {
      return value;
    }
  }
}

void SpinLockDelay(std::atomic<uint32_t>* /*word*/, uint32_t /*value*/, int loop) {
  if (loop == 0) return;
  const int saved_errno = errno;
  if (loop == 1) {
    sched_yield();
  } else {
    const uint64_t seed =
        delay_seed.load(std::memory_order_relaxed) * kSeedMultiplier + kSeedIncrement;
    delay_seed.store(seed, std::memory_order_relaxed);
    const int shift = kShortestDelayShift - std::min(loop, kLastGrowingRound) / kRoundsPerDoubling;
    timespec pause{0, static_cast<long>((seed << 16) >> shift)};
    nanosleep(&pause, nullptr);
  }
  errno = saved_errno;
}

namespace internal_once {

bool Begin(OnceState* state) {
  uint32_t expected = kOnceInit;
  if (state->load(std::memory_order_acquire) == kOnceInit &&
      state->compare_exchange_strong(expected, kOnceRunning, std::memory_order_acquire)) {
    return true;
  }
  const int count = sizeof(kOnceTransitions) / sizeof(kOnceTransitions[0]);
  return SpinLockWait(state, count, kOnceTransitions) == kOnceInit;
}

void Finish(OnceState* state) { state->store(kOnceDone, std::memory_order_release); }

}  // namespace internal_once
}  // namespace i18n_input::engine
