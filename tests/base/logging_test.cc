/*
 * Captures log output with ScopedLogCapture and checks the prefix, priority and text of each line.
 * A LogMessage temporary finishes its line when it dies at the end of the statement, so the
 * capture can be read right after. Failed checks, even FATAL ones, must return to the caller, or
 * the tests would not get past them.
 */
#include "base/logging.h"

#include <gtest/gtest.h>

#include <regex>

#include "base/log_sink.h"

namespace i18n_input::engine {
namespace {

TEST(LoggingTest, LineHasPrefixAndEndsInCrLf) {
  ScopedLogCapture capture;
  // A path with backslashes is cut to its last part, while the forward slashes in the next message
  // stay.
  LogMessage("a\\b\\c.cc", 12, ERROR).stream() << "text " << 42;
  LogMessage("dir/file.cc", 7).stream();
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(std::regex_match(lines[0].text,
                               std::regex(R"(\[\d+:\d{4}/\d{6}:ERROR:c\.cc\(12\)\] text 42\r\n)")))
      << lines[0].text;
  EXPECT_TRUE(std::regex_match(lines[1].text,
                               std::regex(R"(\[\d+:\d{4}/\d{6}:INFO:dir/file\.cc\(7\)\] \r\n)")))
      << lines[1].text;
}

TEST(LoggingTest, SeveritiesMapToPlatformPriorities) {
  ScopedLogCapture capture;
  for (int severity : {INFO, WARNING, ERROR, FATAL}) LogMessage("f", 1, severity);
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].priority, 4);
  EXPECT_EQ(lines[1].priority, 5);
  EXPECT_EQ(lines[2].priority, 6);
  EXPECT_EQ(lines[3].priority, 6);
}

TEST(LoggingTest, FailedChecksWriteOneLineAndGoOn) {
  ScopedLogCapture capture;
  const char* s = nullptr;
  CHECK(s != NULL) << "more";
  int evaluations = 0;
  auto count = [&] { return ++evaluations; };
  // The operand has a side effect: it must be evaluated once for both comparison and message,
  // giving 1 + 299 = 300.
  CHECK_LE(count() + 299, 256);
  CHECK_EQ(std::string("a"), std::string("a"));
  CHECK(true);
  EXPECT_EQ(evaluations, 1);
  EXPECT_EQ(capture.messages(),
            (std::vector<std::string>{"Check failed: s != NULL. more",
                                      "Check failed: count() + 299 <= 256 (300 vs. 256)"}));
  EXPECT_EQ(capture.lines()[1].text.find(":FATAL:") != std::string::npos, true);
}

TEST(LoggingTest, ChecksBindAsSingleStatements) {
  ScopedLogCapture capture;
  bool else_taken = false;
  // If the macro expanded to a bare if, the else would pair with that one and else_taken would
  // stay false.
  if (false)
    CHECK_EQ(1, 2);
  else
    else_taken = true;
  EXPECT_TRUE(else_taken);
  EXPECT_TRUE(capture.lines().empty());
}

}  // namespace
}  // namespace i18n_input::engine
