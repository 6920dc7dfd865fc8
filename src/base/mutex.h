// The one kind of lock of the engine: an exclusive, non-recursive mutex with scoped guards.
// Readers and writers of guarded state take the same lock; the guard names only mark which path
// a caller is on.
#ifndef KEYLATTICE_BASE_MUTEX_H_
#define KEYLATTICE_BASE_MUTEX_H_

#include <mutex>

namespace i18n_input::engine {

// The timeout that every caller passes to `Mutex::Lock`. It sets no limit: a lock waits until it
// is granted.
inline constexpr int kMutexTimeout = 5000;

class Mutex {
 public:
  constexpr Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // Waits for the lock without limit; `timeout` is accepted and ignored. False when the platform
  // refused the lock, which then is not held. A thread that locks twice waits for ever.
  bool Lock(int timeout = kMutexTimeout);
  void Unlock();

 private:
  std::mutex mutex_;
};

// Holds `mutex` from construction until `Release` or destruction.
class MutexLock {
 public:
  explicit MutexLock(Mutex* mutex, int timeout = kMutexTimeout)
      : mutex_(mutex), held_(mutex->Lock(timeout)) {}
  ~MutexLock() { Release(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void Release() {
    if (held_) mutex_->Unlock();
    held_ = false;
  }

 private:
  Mutex* mutex_;
  bool held_;
};

// Holds `mutex`, when there is one, for the guard's scope. The guard unlocks only what it locked.
class ScopedMutexGuard {
 public:
  explicit ScopedMutexGuard(Mutex* mutex)
      : mutex_(mutex), locked_(mutex != nullptr && mutex->Lock()) {}
  ~ScopedMutexGuard() {
    if (locked_) mutex_->Unlock();
  }
  ScopedMutexGuard(const ScopedMutexGuard&) = delete;
  ScopedMutexGuard& operator=(const ScopedMutexGuard&) = delete;

 private:
  Mutex* mutex_;
  bool locked_;
};

// The guard of a path that only reads the guarded state. It excludes other readers too.
class ReadLockGuard : public ScopedMutexGuard {
 public:
  using ScopedMutexGuard::ScopedMutexGuard;
};

// The guard of a path that changes the guarded state.
class WriteLockGuard : public ScopedMutexGuard {
 public:
  using ScopedMutexGuard::ScopedMutexGuard;
};

}  // namespace i18n_input::engine

#endif  // KEYLATTICE_BASE_MUTEX_H_
