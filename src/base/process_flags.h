// The flags of the process, registered with their defaults when the library loads. Nothing sets
// them afterwards; the key generator reads `returns_empty_set_on_error` while running.
#ifndef KEYLATTICE_BASE_PROCESS_FLAGS_H_
#define KEYLATTICE_BASE_PROCESS_FLAGS_H_

#include <string>

#include "base/flags.h"

namespace i18n_input::engine {

// Environment variables that give the defaults of the two logging flags.
inline constexpr char kLogToStderrVariable[] = "PLOVIX_LOGTOSTDERR";
inline constexpr char kLogFatalToStderrVariable[] = "IME_LOG_FATAL_TO_STDERR";

DECLARE_int32(spinlock_delay_cooperative_wait_loops);
DECLARE_bool(logtostderr);
DECLARE_bool(log_fatal_error_to_stderr);
DECLARE_string(vmodule);
DECLARE_int32(v);
DECLARE_bool(help);
DECLARE_bool(helpxml);
DECLARE_bool(build_version);
DECLARE_bool(returns_empty_set_on_error);
DECLARE_bool(uses_reverse_token_dict);

}  // namespace i18n_input::engine

#endif  // KEYLATTICE_BASE_PROCESS_FLAGS_H_
