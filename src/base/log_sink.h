// The platform's log. On Android every line goes to the system log; elsewhere a small layer of
// ours stands in for it, writing each line to standard error and letting tests capture lines.
#ifndef KEYLATTICE_BASE_LOG_SINK_H_
#define KEYLATTICE_BASE_LOG_SINK_H_

#include <mutex>
#include <string>
#include <vector>

namespace i18n_input::engine {

// Priorities of the platform's log that the engine uses.
enum LogPriority : int {
  kLogPriorityInfo = 4,
  kLogPriorityWarn = 5,
  kLogPriorityError = 6,
};

// The tag of every line the engine writes.
inline constexpr char kLogTag[] = "native";

// Hands one complete line to the platform's log in a single call. Never fails as seen by callers.
void WritePlatformLog(int priority, const char* tag, const char* text);

// While alive, lines written on any thread are kept here instead of reaching standard error.
// Captures do not nest: the newest one receives the lines. For tests.
class ScopedLogCapture {
 public:
  struct Line {
    int priority;
    std::string text;
  };

  ScopedLogCapture();
  ~ScopedLogCapture();
  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

  // The lines captured so far, oldest first.
  std::vector<Line> lines() const;
  // The texts alone, each without its prefix and its closing "\r\n".
  std::vector<std::string> messages() const;
  // Whether some captured message contains `part`.
  bool Contains(const std::string& part) const;
  void Clear();

  void Add(int priority, const char* text);

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
  ScopedLogCapture* previous_;
};

}  // namespace i18n_input::engine

#endif  // KEYLATTICE_BASE_LOG_SINK_H_
