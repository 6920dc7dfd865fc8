#include "base/process_flags.h"

namespace i18n_input::engine {

// Lock back-off. The locks do not consult it.
DEFINE_int32(spinlock_delay_cooperative_wait_loops, 0,
             "How many times, without rescheduling, a cooperatively scheduled resource will loop "
             "in SpinLockDelay");

// Logging. Lines go to the platform's log whatever these hold.
DEFINE_bool(logtostderr, BoolFlagFromEnv(kLogToStderrVariable, false),
            "log messages go to stderr instead of logfiles");
DEFINE_bool(log_fatal_error_to_stderr, BoolFlagFromEnv(kLogFatalToStderrVariable, false),
            "If set true, does not pop up dialog when logging FATAL. Instead, logging the message "
            "to stderr.");
DEFINE_string(vmodule, "", "verbose logging modules.");
DEFINE_int32(v, 0, "Show all VLOG(m) messages for m <= this.");

// Reporting of the flags themselves; nothing in the engine reports them.
DEFINE_bool(help, false, "show help on all flags [tip: all flags can have two dashes]");
DEFINE_bool(helpxml, false, "produce an xml version of help");
DEFINE_bool(build_version, false, "show version and build info and exit");

// User dictionaries: the key generator reads this on every call.
DEFINE_bool(returns_empty_set_on_error, false,
            "It is used in function GenerateForInitialKey. If it is true, returns empty key set "
            "when reconversion fails or the source tokens don't match with reconverted tokens. "
            "Otherwise, tries to return the full/partial initial expansion for source tokens if "
            "is_fully_match is true");

// Token dictionaries. The token lookup helpers take the reversal as an argument instead.
DEFINE_bool(uses_reverse_token_dict, true,
            "If true, the trie of token dictionary is build from reversed token string, and we "
            "need to revert token string before pushing it to token dictionary iterator");

}  // namespace i18n_input::engine
