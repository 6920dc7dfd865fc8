// Process-wide flags: named, typed values with a default, registered in one registry while the
// library's static initialisers run. Nothing sets a flag after registration; code reads a flag's
// value straight from its variable, FLAGS_<name>.
//
//   DEFINE_bool(uses_cache, true, "Whether lookups go through the cache");   // in one .cc file
//   DECLARE_bool(uses_cache);                                                // where it is read
//
// Both macros go in the same namespace. A name registered twice ends the process during load.
#ifndef KEYLATTICE_BASE_FLAGS_H_
#define KEYLATTICE_BASE_FLAGS_H_

#include <cstdint>
#include <string>

namespace i18n_input::engine {

// The value types of flags, numbered as the registry records them.
enum class FlagType : int32_t {
  kBool = 0,
  kInt32 = 1,
  kInt64 = 2,
  kUint64 = 3,
  kDouble = 4,
  kString = 5,
};

struct FlagValue {
  void* storage;
  FlagType type;
};

struct FlagRecord {
  const char* name;
  const char* help;
  const char* file;  // the file that defines the flag
  bool modified = false;
  FlagValue default_value;
  FlagValue current_value;
};

// Adds one flag to the process's registry. `type_name` is one of "bool", "int32", "int64",
// "uint64", "double" and "string"; `current` and `default_storage` both hold the default already.
// A name that is already registered writes the reason to standard error and exits with status 1.
class FlagRegistration {
 public:
  FlagRegistration(const char* name, const char* type_name, const char* help, const char* file,
                   void* current, void* default_storage);
  FlagRegistration(const FlagRegistration&) = delete;
  FlagRegistration& operator=(const FlagRegistration&) = delete;
};

// The default of a bool flag taken from an environment variable: `default_value` when it is not
// set; "1", "t", "true", "y", "yes" and "0", "f", "false", "n", "no" in any case. Any other value
// writes the reason to standard error and gives `default_value`: a keyboard must not die at load
// because of its environment.
bool BoolFlagFromEnv(const char* variable, bool default_value);

}  // namespace i18n_input::engine

// The default expression is evaluated once for the current value and once for the default.
#define KEYLATTICE_DEFINE_FLAG(cpp_type, type_name, name, default_value, help)                   \
  cpp_type FLAGS_##name = default_value;                                                         \
  namespace {                                                                                    \
  cpp_type FLAGS_default_##name = default_value;                                                 \
  const ::i18n_input::engine::FlagRegistration flag_registration_##name(#name, type_name, help,  \
                                                                        __FILE__, &FLAGS_##name, \
                                                                        &FLAGS_default_##name);  \
  }                                                                                              \
  static_assert(true, "a flag definition ends with a semicolon")

#define DEFINE_bool(name, default_value, help) \
  KEYLATTICE_DEFINE_FLAG(bool, "bool", name, default_value, help)
#define DEFINE_int32(name, default_value, help) \
  KEYLATTICE_DEFINE_FLAG(int32_t, "int32", name, default_value, help)
#define DEFINE_int64(name, default_value, help) \
  KEYLATTICE_DEFINE_FLAG(int64_t, "int64", name, default_value, help)
#define DEFINE_uint64(name, default_value, help) \
  KEYLATTICE_DEFINE_FLAG(uint64_t, "uint64", name, default_value, help)
#define DEFINE_double(name, default_value, help) \
  KEYLATTICE_DEFINE_FLAG(double, "double", name, default_value, help)
#define DEFINE_string(name, default_value, help) \
  KEYLATTICE_DEFINE_FLAG(std::string, "string", name, default_value, help)

#define DECLARE_bool(name) extern bool FLAGS_##name
#define DECLARE_int32(name) extern int32_t FLAGS_##name
#define DECLARE_int64(name) extern int64_t FLAGS_##name
#define DECLARE_uint64(name) extern uint64_t FLAGS_##name
#define DECLARE_double(name) extern double FLAGS_##name
#define DECLARE_string(name) extern std::string FLAGS_##name

#endif  // KEYLATTICE_BASE_FLAGS_H_
