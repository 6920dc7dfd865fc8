/*
 * Checks the flag defaults, the parsing of boolean environment variables, the logging flags set at
 * load and the exit on a duplicate flag name. ScopedEnv limits a variable to one block, so that
 * cases do not affect each other. Checks that need a fresh load or end the process run in a child
 * through EXPECT_EXIT, which judges them by exit code and stderr.
 */
#include "base/flags.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/process_flags.h"

namespace i18n_input::engine {
namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  // Replaces a value that is already set; the destructor then removes the variable and does not
  // bring the earlier value back.
  ScopedEnv(const char* name, const char* value) : name_(name) { setenv(name, value, 1); }
  ~ScopedEnv() { unsetenv(name_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object.
  const char* name_;
};

TEST(FlagsTest, ProcessFlagsKeepTheirDefaults) {
  EXPECT_FALSE(FLAGS_returns_empty_set_on_error);
  EXPECT_TRUE(FLAGS_uses_reverse_token_dict);
  EXPECT_EQ(FLAGS_v, 0);
  EXPECT_EQ(FLAGS_vmodule, "");
  EXPECT_EQ(FLAGS_spinlock_delay_cooperative_wait_loops, 0);
  EXPECT_FALSE(FLAGS_help || FLAGS_helpxml || FLAGS_build_version);
}

TEST(FlagsTest, BoolFromEnvironment) {
  constexpr char kVariable[] = "KEYLATTICE_FLAGS_TEST_BOOL";
  // A value inherited from the shell would hide the unset case, in which the default is returned.
  unsetenv(kVariable);
  EXPECT_TRUE(BoolFlagFromEnv(kVariable, true));
  EXPECT_FALSE(BoolFlagFromEnv(kVariable, false));
  // The default passed is the opposite of the expected result, so a value that was not recognized
  // would show as a failure.
  for (const char* value : {"1", "t", "T", "true", "True", "y", "Y", "yes", "YES"}) {
    ScopedEnv env(kVariable, value);
    EXPECT_TRUE(BoolFlagFromEnv(kVariable, false)) << value;
  }
  for (const char* value : {"0", "f", "F", "false", "FALSE", "n", "N", "no", "No"}) {
    ScopedEnv env(kVariable, value);
    EXPECT_FALSE(BoolFlagFromEnv(kVariable, true)) << value;
  }
  // Values must match as a whole: a leading space or an extra letter is malformed, and so is an
  // empty value. Trying both defaults shows that the result comes from the default and not from a
  // fixed answer.
  for (const char* value : {"2", "", "yess", " yes", "on"}) {
    ScopedEnv env(kVariable, value);
    for (bool default_value : {false, true}) {
      // Capturing anew for each call proves that every malformed read reports exactly one error.
      testing::internal::CaptureStderr();
      EXPECT_EQ(BoolFlagFromEnv(kVariable, default_value), default_value) << value;
      EXPECT_EQ(testing::internal::GetCapturedStderr(),
                "ERROR: error parsing env variable 'KEYLATTICE_FLAGS_TEST_BOOL' with value '" +
                    std::string(value) + "'\n");
    }
  }
}

// The logging flags take their defaults while the library loads, so these run a fresh copy of
// the test program with the variable set.
TEST(FlagsTest, LoggingFlagsReadTheEnvironmentAtLoad) {
  // The "fast" style would only fork, and the child would keep the flags as this process loaded
  // them.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  {
    ScopedEnv env(kLogToStderrVariable, "YES");
    // The child answers through its exit code: 0 when this variable turned on its own flag and
    // left the other one off, otherwise 2.
    EXPECT_EXIT(std::exit(FLAGS_logtostderr && !FLAGS_log_fatal_error_to_stderr ? 0 : 2),
                testing::ExitedWithCode(0), "");
  }
  {
    ScopedEnv env(kLogFatalToStderrVariable, "t");
    EXPECT_EXIT(std::exit(FLAGS_log_fatal_error_to_stderr && !FLAGS_logtostderr ? 0 : 2),
                testing::ExitedWithCode(0), "");
  }
  {
    // A malformed value is reported and the library loads with the flag's default.
    ScopedEnv env(kLogToStderrVariable, "2");
    EXPECT_EXIT(std::exit(FLAGS_logtostderr ? 2 : 0), testing::ExitedWithCode(0),
                "ERROR: error parsing env variable 'PLOVIX_LOGTOSTDERR' with value '2'");
  }
}

TEST(FlagsTest, DuplicateNamesEndTheProcess) {
  int32_t current = 0;
  int32_t default_value = 0;
  // The library has already registered "v" from its own file, so a single registration from
  // another file is enough to collide. The expected text is a regular expression, hence the
  // escaped brackets and dots.
  EXPECT_EXIT(FlagRegistration("v", "int32", "again", "tools/other.cc", &current, &default_value),
              testing::ExitedWithCode(1),
              "ERROR: flag 'v' was defined more than once \\(in files "
              "'src/base/process_flags.cc' and 'tools/other.cc'\\)\\.");
  // Both registrations run in the child, so the name never enters this process's registry. The
  // same file name twice selects the message about linking instead of the one naming two files.
  EXPECT_EXIT(
      {
        FlagRegistration first("flags_test_twice", "int32", "", "same.cc", &current,
                               &default_value);
        FlagRegistration second("flags_test_twice", "int32", "", "same.cc", &current,
                                &default_value);
      },
      testing::ExitedWithCode(1),
      "ERROR: something wrong with flag 'flags_test_twice' in file 'same.cc'\\.  One "
      "possibility: file 'same.cc' is being linked both statically and dynamically into this "
      "executable\\.");
}

}  // namespace
}  // namespace i18n_input::engine
