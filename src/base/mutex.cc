/*
 * Wraps std::mutex so that a lock refused with std::system_error comes back as false.
 */
#include "base/mutex.h"

#include <system_error>

namespace i18n_input::engine {

bool Mutex::Lock(int /*timeout*/) {
  try {
    mutex_.lock();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

void Mutex::Unlock() { mutex_.unlock(); }

}  // namespace i18n_input::engine
