#include "user/user_dictionary_clock.h"

#include <atomic>
#include <chrono>
#include <limits>

namespace i18n_input::engine::hmm::user_dictionary {
namespace {

// The fixed time, or this for the system's clock.
constexpr int64_t kSystemClock = std::numeric_limits<int64_t>::min();

std::atomic<int64_t> fixed_seconds{kSystemClock};

}  // namespace

int64_t ClockSeconds() {
  const int64_t fixed = fixed_seconds.load(std::memory_order_relaxed);
  if (fixed != kSystemClock) return fixed;
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

ScopedFixedClock::ScopedFixedClock(int64_t seconds)
    : previous_(fixed_seconds.exchange(seconds, std::memory_order_relaxed)) {}

ScopedFixedClock::~ScopedFixedClock() { fixed_seconds.store(previous_, std::memory_order_relaxed); }

void ScopedFixedClock::Set(int64_t seconds) {
  fixed_seconds.store(seconds, std::memory_order_relaxed);
}

}  // namespace i18n_input::engine::hmm::user_dictionary
