#include "base/registerer.h"

#include "base/logging.h"

namespace i18n_input::engine::internal_registry {

namespace {

// One failed comparison of a registered value with the one given again.
void LogConflict(std::string_view registered, std::string_view given, const char* comparison,
                 std::string_view kind, std::string_view key, const char* advice) {
  LogMessage(__FILE__, __LINE__, BuildCheckFailureText(registered, given, comparison)).stream()
      << kind << key << advice;
}

constexpr char kSameFile[] = "p.first->second.second == filename";

}  // namespace

void LogClassConflict(std::string_view name, const std::string& registered_file,
                      std::string_view file) {
  LogConflict(registered_file, file, kSameFile, ": Object ", name,
              " is defined in different files. Please fix the name conflict.");
}

void LogAliasConflict(std::string_view alias, const std::string& registered_name,
                      const std::string& registered_file, std::string_view name,
                      std::string_view file) {
  if (registered_file != file) {
    LogConflict(registered_file, file, kSameFile, ": Alias ", alias,
                " is defined in two different files. . Please fix the alias conflict.");
  }
  if (registered_name != name) {
    LogConflict(registered_name, name, "p.first->second.first == name", ": Alias ", alias,
                " was defined for two different names . Please fix the alias conflict.");
  }
}

void LogMissingClass(std::string_view name) {
  CHECK_FAILED(item != objects_->end())
      << ": Object \"" << name << "\" hasn't been "
      << "defined; maybe you forgot to link the library containing this class, "
      << "or BUILD rule of the library is missing \"alwayslink = 1\"? "
      << "This could also occur as the result of the job being killed "
      << "by Quarn (especially if the error was sporadic).";
}

void LogMissingAlias(std::string_view alias) {
  CHECK_FAILED(item != aliases_->end())
      << ": Alias " << alias << " hasn't been defined; maybe you forgot to link the library "
      << "containing this class, or BUILD rule of the library is missing \"alwayslink = 1\"?";
}

void LogOutOfMemory(std::string_view what, std::string_view name) {
  LOG(ERROR) << "Out of memory " << what << " " << name;
}

}  // namespace i18n_input::engine::internal_registry
