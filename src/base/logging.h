// One log line per statement, and checks that report a failed condition without ending the
// process. Every line reads "[pid:MMDD/HHMMSS:SEVERITY:file(line)] message\r\n".
//
//   LOG(ERROR) << "Can't parse meta data";
//   CHECK(s != NULL) << "more text";            // "Check failed: s != NULL. more text"
//   CHECK_LE(j, limit);                         // "Check failed: j <= limit (300 vs. 256)"
//
// A failed check writes one FATAL line and control goes on: the code after it must be safe.
// Where an operation must stop after a failed check, test the condition itself:
//
//   if (!(degree >= 8 && degree <= 128)) {
//     CHECK_FAILED(8 <= degree && degree <= 128);
//     return nullptr;
//   }
#ifndef KEYLATTICE_BASE_LOGGING_H_
#define KEYLATTICE_BASE_LOGGING_H_

#include <memory>
#include <sstream>
#include <string>

namespace i18n_input::engine {

enum LogSeverity : int {
  INFO = 0,
  WARNING = 1,
  ERROR = 2,
  FATAL = 3,
};

// The name of a severity as written in a line, "INFO" to "FATAL"; "UNKNOWN" outside 0 to 3.
const char* LogSeverityName(int severity);

// The platform priority of a severity: WARNING 5, ERROR and FATAL 6, anything else 4.
int LogPriorityOfSeverity(int severity);

// The part of `path` after its last backslash; the whole path when it has none.
const char* LogBaseName(const char* path);

// The text of a failed comparison check, or nothing when the comparison held.
class CheckFailureText {
 public:
  CheckFailureText() = default;
  explicit CheckFailureText(std::string text)
      : text_(std::make_unique<std::string>(std::move(text))) {}

  explicit operator bool() const { return text_ != nullptr; }
  const std::string& text() const { return *text_; }

 private:
  std::unique_ptr<std::string> text_;
};

template <typename A, typename B>
CheckFailureText BuildCheckFailureText(const A& a, const B& b, const char* comparison) {
  std::ostringstream out;
  out << comparison << " (" << a << " vs. " << b << ")";
  return CheckFailureText(out.str());
}

// The object of one log statement: collects the line and writes it when destroyed.
class LogMessage {
 public:
  LogMessage(const char* file, int line);
  LogMessage(const char* file, int line, int severity);
  LogMessage(const char* file, int line, const CheckFailureText& failure);
  ~LogMessage();
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;

  std::ostream& stream() { return stream_; }
  int severity() const { return severity_; }

 private:
  void WritePrefix(const char* file, int line);

  int severity_;
  std::ostringstream stream_;
};

// Makes a streamed expression a statement of type void, so that it fits both arms of `?:`.
struct LogMessageVoidify {
  void operator&(std::ostream&) {}
};

namespace internal_logging {

#define KEYLATTICE_DEFINE_CHECK_OP(name, op)                               \
  template <typename A, typename B>                                        \
  inline CheckFailureText name(const A& a, const B& b, const char* text) { \
    if (a op b) return CheckFailureText();                                 \
    return BuildCheckFailureText(a, b, text);                              \
  }
KEYLATTICE_DEFINE_CHECK_OP(CheckEq, ==)
KEYLATTICE_DEFINE_CHECK_OP(CheckNe, !=)
KEYLATTICE_DEFINE_CHECK_OP(CheckLt, <)
KEYLATTICE_DEFINE_CHECK_OP(CheckLe, <=)
KEYLATTICE_DEFINE_CHECK_OP(CheckGt, >)
KEYLATTICE_DEFINE_CHECK_OP(CheckGe, >=)
#undef KEYLATTICE_DEFINE_CHECK_OP

}  // namespace internal_logging
}  // namespace i18n_input::engine

#define LOG(severity) \
  ::i18n_input::engine::LogMessage(__FILE__, __LINE__, ::i18n_input::engine::severity).stream()

// Writes the FATAL line of a failed condition unconditionally; for sites that test it themselves.
#define CHECK_FAILED(condition) KEYLATTICE_CHECK_FAILED_TEXT(#condition)

#define CHECK(condition) \
  (condition)            \
      ? (void)0          \
      : ::i18n_input::engine::LogMessageVoidify() & KEYLATTICE_CHECK_FAILED_TEXT(#condition)

#define KEYLATTICE_CHECK_FAILED_TEXT(text)                                                   \
  ::i18n_input::engine::LogMessage(__FILE__, __LINE__, ::i18n_input::engine::FATAL).stream() \
      << "Check failed: " text ". "

// The comparison runs once; on failure one FATAL line carries both operands.
#define KEYLATTICE_CHECK_OP(name, op, a, b)                                          \
  if (::i18n_input::engine::CheckFailureText keylattice_check_failure =              \
          ::i18n_input::engine::internal_logging::name((a), (b), #a " " #op " " #b); \
      !keylattice_check_failure)                                                     \
    ;                                                                                \
  else                                                                               \
    ::i18n_input::engine::LogMessage(__FILE__, __LINE__, keylattice_check_failure).stream()

#define CHECK_EQ(a, b) KEYLATTICE_CHECK_OP(CheckEq, ==, a, b)
#define CHECK_NE(a, b) KEYLATTICE_CHECK_OP(CheckNe, !=, a, b)
#define CHECK_LT(a, b) KEYLATTICE_CHECK_OP(CheckLt, <, a, b)
#define CHECK_LE(a, b) KEYLATTICE_CHECK_OP(CheckLe, <=, a, b)
#define CHECK_GT(a, b) KEYLATTICE_CHECK_OP(CheckGt, >, a, b)
#define CHECK_GE(a, b) KEYLATTICE_CHECK_OP(CheckGe, >=, a, b)

#endif  // KEYLATTICE_BASE_LOGGING_H_
