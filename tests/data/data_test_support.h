// Fixtures of the data manager's tests: a twiddler class that tests register for the time they
// need one, the bundle library that the build links, and a count of open descriptors.
#ifndef KEYLATTICE_TESTS_DATA_DATA_TEST_SUPPORT_H_
#define KEYLATTICE_TESTS_DATA_DATA_TEST_SUPPORT_H_

#include <dlfcn.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "base/callback.h"
#include "base/registerer.h"
#include "config/data_enrollment.h"
#include "config/twiddler.h"
#include "proto/data.pb.h"
#include "tests/support/test_files.h"

namespace i18n_input::engine::hmm::testing {

// Loads from a file whose text begins with "twiddle", and keeps the rest of that text.
class TestTwiddler : public Twiddler {
 public:
  static constexpr char kMagic[] = "twiddle";

  TestTwiddler() { live_.fetch_add(1); }
  ~TestTwiddler() override { live_.fetch_sub(1); }

  bool Load(const std::string& path) override {
    const std::string text = engine::testing::ReadFileBytes(path);
    if (text.rfind(kMagic, 0) != 0) return false;
    text_ = text.substr(sizeof(kMagic) - 1);
    return true;
  }

  const std::string& text() const { return text_; }

  // The number of test twiddlers alive in the process.
  static int live() { return live_.load(); }

 private:
  static inline std::atomic<int> live_{0};
  std::string text_;
};

// While alive, `TestTwiddler` is the class that the data manager's twiddler alias leads to.
class ScopedTestTwiddlerClass {
 public:
  ScopedTestTwiddlerClass() = default;
  ScopedTestTwiddlerClass(const ScopedTestTwiddlerClass&) = delete;
  ScopedTestTwiddlerClass& operator=(const ScopedTestTwiddlerClass&) = delete;

 private:
  static Twiddler* New() { return new TestTwiddler; }

  const Registerer<Twiddler>::Registration registration_ =
      Registerer<Twiddler>::Register("TestTwiddler", __FILE__, NewPermanentCallback(&New));
  const Registerer<Twiddler>::AliasRegistration alias_ =
      Registerer<Twiddler>::RegisterAlias("TestTwiddler", __FILE__, Twiddler::kRegistryAlias);
};

// Adds an entry to a scheme and gives it for further fields.
inline proto::DataInfo* AddEntry(proto::DataScheme* scheme, const std::string& id, DataType type,
                                 proto::DataInfo::Location location, const std::string& path) {
  proto::DataInfo* entry = scheme->add_data_info();
  entry->set_data_id(id);
  entry->set_data_type(static_cast<proto::DataInfo::DataType>(type));
  entry->set_location(location);
  entry->set_path(path);
  return entry;
}

// The number of descriptors open in this process.
inline int OpenDescriptorCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// The bundle library of tests/files/bundle, or empty when the build did not link one.
inline std::string TestBundlePath() {
#ifdef KEYLATTICE_TEST_BUNDLE
  return KEYLATTICE_TEST_BUNDLE;
#else
  return "";
#endif
}

// A copy of it for tests that make it part of the process's global symbols, from which it is
// never unloaded again.
inline std::string GlobalTestBundlePath() {
#ifdef KEYLATTICE_TEST_GLOBAL_BUNDLE
  return KEYLATTICE_TEST_GLOBAL_BUNDLE;
#else
  return "";
#endif
}

// Whether the library at `path` is loaded in this process; loads nothing.
inline bool IsLibraryLoaded(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

}  // namespace i18n_input::engine::hmm::testing

#endif  // KEYLATTICE_TESTS_DATA_DATA_TEST_SUPPORT_H_
