// Where the tests find their fixture files and a scratch folder of their own.
#ifndef KEYLATTICE_TESTS_SUPPORT_TEST_FILES_H_
#define KEYLATTICE_TESTS_SUPPORT_TEST_FILES_H_

#include <string>

namespace i18n_input::engine::testing {

// The path of a file in tests/files.
std::string TestFilePath(const std::string& name);

// The whole content of a file; empty when it can't be read.
std::string ReadFileBytes(const std::string& path);

// A new, empty folder below the system's temporary folder; removed with its content on
// destruction.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::string& path() const { return path_; }
  // The path of `name` inside the folder.
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace i18n_input::engine::testing

#endif  // KEYLATTICE_TESTS_SUPPORT_TEST_FILES_H_
