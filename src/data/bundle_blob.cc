#include "data/bundle_blob.h"

#include <dlfcn.h>

#include <cstdint>
#include <memory>
#include <utility>

#include "base/logging.h"
#include "storage/mmap.h"

namespace i18n_input::engine::hmm {
namespace {

// Keeps a library loaded while it is held; null holds nothing.
struct LibraryCloser {
  void operator()(void* handle) const { dlclose(handle); }
};
using LibraryHandle = std::unique_ptr<void, LibraryCloser>;

// The bytes of a blob, read where the library holds them. The mapping holds the library, so the
// bytes stay valid until the last chunk over them is gone.
class BundleBlobMMap : public MMap {
 public:
  BundleBlobMMap(LibraryHandle library, const char* data, uint64_t size)
      : library_(std::move(library)), data_(data), size_(size) {}

  uint32_t mode() const override { return kMMapReadOnly; }
  const char* data() const override { return data_; }
  uint64_t size() const override { return size_; }

 private:
  LibraryHandle library_;
  const char* data_;
  uint64_t size_;
};

// Opens `library`; holds nothing, so that the process's own symbols are searched, when it is
// empty or doesn't open.
LibraryHandle OpenLibrary(const std::string& library) {
  if (library.empty()) return nullptr;
  dlerror();
  LibraryHandle handle(dlopen(library.c_str(), RTLD_LAZY));
  if (const char* error = dlerror(); error != nullptr) {
    LOG(ERROR) << "Error when loading " << library << ": " << error;
  }
  return handle;
}

}  // namespace

bool LookUpBundleBlob(const std::string& library, const std::string& name, MemoryChunk* blob) {
  LibraryHandle handle = OpenLibrary(library);
  void* scope = handle != nullptr ? handle.get() : RTLD_DEFAULT;
  const auto* start =
      static_cast<const char*>(dlsym(scope, ("_binary_" + name + "_start").c_str()));
  const auto* end = static_cast<const char*>(dlsym(scope, ("_binary_" + name + "_end").c_str()));
  if (start == nullptr || end == nullptr || end < start) {
    LOG(ERROR) << "Unable to load build-in data at: " << name << " with bundle library file: '"
               << library << "'.";
    return false;
  }
  // An empty blob gives the library back at once.
  *blob = MemoryChunk(std::make_unique<BundleBlobMMap>(std::move(handle), start, end - start));
  return true;
}

}  // namespace i18n_input::engine::hmm
