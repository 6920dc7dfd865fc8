/*
 * Builds one log line in a string stream and hands it over when the LogMessage is destroyed. The
 * constructors write the prefix first, the statement then streams its message, and the destructor
 * adds the line end and makes a single WritePlatformLog call. A FATAL line takes the same path, so
 * control returns to the caller.
 */
#include "base/logging.h"

#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "base/log_sink.h"

namespace i18n_input::engine {
namespace {

constexpr const char* kSeverityNames[] = {"INFO", "WARNING", "ERROR", "FATAL"};

}  // namespace

const char* LogSeverityName(int severity) {
  // Keeps the index inside kSeverityNames, whose order must match the values of LogSeverity.
  if (severity < INFO || severity > FATAL) return "UNKNOWN";
  return kSeverityNames[severity];
}

int LogPriorityOfSeverity(int severity) {
  switch (severity) {
    case WARNING:
      return kLogPriorityWarn;
    case ERROR:
    case FATAL:
      return kLogPriorityError;
    default:
      return kLogPriorityInfo;
  }
}

const char* LogBaseName(const char* path) {
  if (path == nullptr) return "";
  const char* base = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '\\') base = p + 1;
  }
  return base;
}

LogMessage::LogMessage(const char* file, int line) : LogMessage(file, line, INFO) {}

LogMessage::LogMessage(const char* file, int line, int severity) : severity_(severity) {
  WritePrefix(file, line);
}

LogMessage::LogMessage(const char* file, int line, const CheckFailureText& failure)
    : severity_(FATAL) {
  WritePrefix(file, line);
  stream_ << "Check failed: ";
  if (failure) stream_ << failure.text();
}

void LogMessage::WritePrefix(const char* file, int line) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // Fills a local struct, so threads logging at once share no time buffer.
  localtime_r(&now, &local);
  char when[32];
  // tm_mon counts from 0, hence the + 1: 5 March, 14:07:09 gives "0305/140709".
  std::snprintf(when, sizeof(when), "%02d%02d/%02d%02d%02d", local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
  stream_ << "[" << getpid() << ":" << when << ":" << LogSeverityName(severity_) << ":"
          << LogBaseName(file) << "(" << line << ")] ";
}

LogMessage::~LogMessage() {
  std::string text = stream_.str();
  text += "\r\n";
  WritePlatformLog(LogPriorityOfSeverity(severity_), kLogTag, text.c_str());
}

}  // namespace i18n_input::engine
