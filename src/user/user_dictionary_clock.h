// The clock by which user dictionaries date their entries. It is the system's clock unless a
// test has fixed it, so that tests can say which day every change happens on.
//
//   ScopedFixedClock clock(20000 * kSecondsPerDay);
//   dictionary.AddCount(key, value, 1, ...);   // dated day 20000
//   clock.Set(20001 * kSecondsPerDay);
#ifndef KEYLATTICE_USER_USER_DICTIONARY_CLOCK_H_
#define KEYLATTICE_USER_USER_DICTIONARY_CLOCK_H_

#include <cstdint>

namespace i18n_input::engine::hmm::user_dictionary {

inline constexpr int64_t kSecondsPerDay = 86400;

// The day number of a time: whole days since 1970-01-01 UTC, modulo 65536.
inline uint16_t DayNumber(int64_t seconds) {
  return static_cast<uint16_t>(static_cast<uint64_t>(seconds / kSecondsPerDay));
}

// Seconds since 1970-01-01 UTC by the user dictionaries' clock.
int64_t ClockSeconds();

// Today's day number by that clock.
inline uint16_t Today() { return DayNumber(ClockSeconds()); }

// Fixes the clock while alive, for every thread; the clock it replaced comes back afterwards.
class ScopedFixedClock {
 public:
  explicit ScopedFixedClock(int64_t seconds);
  ~ScopedFixedClock();
  ScopedFixedClock(const ScopedFixedClock&) = delete;
  ScopedFixedClock& operator=(const ScopedFixedClock&) = delete;

  void Set(int64_t seconds);

 private:
  int64_t previous_;
};

}  // namespace i18n_input::engine::hmm::user_dictionary

#endif  // KEYLATTICE_USER_USER_DICTIONARY_CLOCK_H_
