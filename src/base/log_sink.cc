/*
 * Sends each finished log line to the newest live capture, or to the platform when there is none.
 * A capture registers itself in one process-wide pointer when constructed and puts the previous
 * one back when destroyed. CaptureMutex() guards that pointer and each capture's own mutex guards
 * its lines; a writer takes them in that order.
 */
#include "base/log_sink.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#ifdef __ANDROID__
#include <android/log.h>
#endif

namespace i18n_input::engine {
namespace {

// Never deleted, so code that logs during static destruction still finds a live mutex.
std::mutex& CaptureMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

ScopedLogCapture* current_capture = nullptr;  // Guarded by CaptureMutex().

}  // namespace

void WritePlatformLog(int priority, const char* tag, const char* text) {
  {
    // Stays held across Add, so the current capture's destructor waits until the line is stored.
    std::lock_guard<std::mutex> lock(CaptureMutex());
    if (current_capture != nullptr) {
      current_capture->Add(priority, text);
      return;
    }
  }
#ifdef __ANDROID__
  __android_log_print(priority, tag, "%s", text);
#else
  (void)priority;
  (void)tag;
  std::fputs(text, stderr);
#endif
}

ScopedLogCapture::ScopedLogCapture() {
  std::lock_guard<std::mutex> lock(CaptureMutex());
  previous_ = current_capture;
  current_capture = this;
}

ScopedLogCapture::~ScopedLogCapture() {
  std::lock_guard<std::mutex> lock(CaptureMutex());
  if (current_capture == this) current_capture = previous_;
}

void ScopedLogCapture::Add(int priority, const char* text) {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.push_back({priority, text});
}

std::vector<ScopedLogCapture::Line> ScopedLogCapture::lines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

std::vector<std::string> ScopedLogCapture::messages() const {
  std::vector<std::string> result;
  for (const Line& line : lines()) {
    std::string text = line.text;
    // Only the first "] " ends the prefix: "[7:0305/140709:INFO:a.cc(3)] x] y" gives "x] y".
    const size_t end = text.find("] ");
    if (end != std::string::npos) text.erase(0, end + 2);
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) {
      text.resize(text.size() - 2);
    }
    result.push_back(std::move(text));
  }
  return result;
}

bool ScopedLogCapture::Contains(const std::string& part) const {
  for (const std::string& message : messages()) {
    if (message.find(part) != std::string::npos) return true;
  }
  return false;
}

void ScopedLogCapture::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.clear();
}

}  // namespace i18n_input::engine
