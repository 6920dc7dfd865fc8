#include "base/flags.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "base/logging.h"

namespace i18n_input::engine {
namespace {

struct NameLess {
  bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

struct FlagRegistry {
  std::mutex mutex;
  std::map<const char*, FlagRecord, NameLess> flags;
};

// Created by the first registration and never destroyed: flags live to the end of the process.
FlagRegistry& Registry() {
  static FlagRegistry* const registry = new FlagRegistry;
  return *registry;
}

constexpr const char* kTypeNames[] = {"bool", "int32", "int64", "uint64", "double", "string"};

bool FlagTypeOfName(const char* type_name, FlagType* type) {
  for (size_t i = 0; i < std::size(kTypeNames); ++i) {
    if (std::strcmp(type_name, kTypeNames[i]) == 0) {
      *type = static_cast<FlagType>(i);
      return true;
    }
  }
  return false;
}

[[noreturn]] void ExitForDuplicate(const char* name, const char* earlier_file, const char* file) {
  if (std::strcmp(earlier_file, file) != 0) {
    std::fprintf(stderr, "ERROR: flag '%s' was defined more than once (in files '%s' and '%s').\n",
                 name, earlier_file, file);
  } else {
    std::fprintf(stderr,
                 "ERROR: something wrong with flag '%s' in file '%s'.  One possibility: file "
                 "'%s' is being linked both statically and dynamically into this executable.\n",
                 name, file, file);
  }
  std::exit(1);
}

}  // namespace

FlagRegistration::FlagRegistration(const char* name, const char* type_name, const char* help,
                                   const char* file, void* current, void* default_storage) {
  FlagType type;
  if (!FlagTypeOfName(type_name, &type)) {
    LOG(ERROR) << "Flag " << name << " has the unknown type " << type_name;
    return;
  }
  FlagRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  const auto [record, inserted] = registry.flags.try_emplace(
      name, FlagRecord{name, help, file, false, {default_storage, type}, {current, type}});
  if (!inserted) ExitForDuplicate(name, record->second.file, file);
}

bool BoolFlagFromEnv(const char* variable, bool default_value) {
  const char* value = std::getenv(variable);
  if (value == nullptr) return default_value;
  for (const char* truth : {"1", "t", "true", "y", "yes"}) {
    if (strcasecmp(value, truth) == 0) return true;
  }
  for (const char* falsehood : {"0", "f", "false", "n", "no"}) {
    if (strcasecmp(value, falsehood) == 0) return false;
  }
  std::fprintf(stderr, "ERROR: error parsing env variable '%s' with value '%s'\n", variable, value);
  return default_value;
}

}  // namespace i18n_input::engine
