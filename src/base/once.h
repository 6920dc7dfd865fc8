// Once-initialisation of process-wide singletons over a 32-bit state word. Late callers do not
// block on a kernel object: they poll the word, yielding once and then sleeping for short random
// times that grow slowly with the number of rounds.
//
//   constinit OnceState table_once;
//   Table* table;
//   OnceInit(&table_once, [] { table = new Table; });
#ifndef KEYLATTICE_BASE_ONCE_H_
#define KEYLATTICE_BASE_ONCE_H_

#include <atomic>
#include <cstdint>
#include <utility>

namespace i18n_input::engine {

// A once state word. Static words start at `kOnceInit` and end at `kOnceDone`.
using OnceState = std::atomic<uint32_t>;

inline constexpr uint32_t kOnceInit = 0;
inline constexpr uint32_t kOnceRunning = 0x65C2937B;
// Running, and at least one other caller waits.
inline constexpr uint32_t kOnceWaiter = 0x05A308D2;
inline constexpr uint32_t kOnceDone = 0x3F2D8AB0;

// A step of `SpinLockWait`: a word holding `from` becomes `to`, and the wait ends when `done`.
struct SpinLockWaitTransition {
  uint32_t from;
  uint32_t to;
  bool done;
};

// Polls `word` until a transition with `done` applies and returns the value that it saw then.
// The first transition whose `from` equals the word applies; a word that matches none is waited
// for with `SpinLockDelay`.
uint32_t SpinLockWait(std::atomic<uint32_t>* word, int num_transitions,
                      const SpinLockWaitTransition transitions[]);

// One back-off step of round `loop`: nothing in round 0, a yield in round 1, then a sleep below
// 2^(20 + min(loop, 32) / 8) nanoseconds. `value` is what the caller last saw in `word`. Keeps
// errno.
void SpinLockDelay(std::atomic<uint32_t>* word, uint32_t value, int loop);

namespace internal_once {

// True when the caller has moved the word from `kOnceInit` to running and must run the
// initialiser; false once another caller has finished it.
bool Begin(OnceState* state);
void Finish(OnceState* state);

}  // namespace internal_once

// Runs `init` exactly once per state word, however many threads call it; every caller returns
// after it has finished and sees all it wrote. `init` must not fail.
template <typename Function>
void OnceInit(OnceState* state, Function&& init) {
  if (state->load(std::memory_order_acquire) == kOnceDone) return;
  if (!internal_once::Begin(state)) return;
  std::forward<Function>(init)();
  internal_once::Finish(state);
}

}  // namespace i18n_input::engine

#endif  // KEYLATTICE_BASE_ONCE_H_
