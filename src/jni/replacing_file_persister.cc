#include "jni/replacing_file_persister.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

namespace i18n_input::engine::hmm {
namespace {

// How many names are tried before the folder is taken to refuse new files.
constexpr int kTemporaryNameAttempts = 16;

// The folder part of `path`, "." when it has none.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file that writing `path` would change: symbolic links are followed, so that the rename
// replaces the file and not the link.
std::string ResolveTarget(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) != nullptr) return resolved;
  return path;
}

// The name of a temporary file of `target` made by process `pid`, without its serial number.
std::string TemporaryPrefix(const std::string& target, pid_t pid) {
  return target + ".tmp-" + std::to_string(pid) + "-";
}

// The process id in `name` when it is the name of a temporary file of the file `base` (within
// one folder), else 0.
pid_t TemporaryOwner(const std::string& base, const char* name) {
  const std::string prefix = base + ".tmp-";
  if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) return 0;
  const char* digits = name + prefix.size();
  char* end = nullptr;
  errno = 0;
  const long pid = std::strtol(digits, &end, 10);
  if (errno != 0 || end == digits || *end != '-' || pid <= 0 ||
      pid > std::numeric_limits<pid_t>::max()) {
    return 0;
  }
  const char* serial = end + 1;
  if (*serial == '\0') return 0;
  for (const char* c = serial; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return 0;
  }
  return static_cast<pid_t>(pid);
}

// Removes the temporary files beside `target` that processes which no longer run left behind
// when they were killed while persisting. A living process's file, whichever process it is, is
// left alone: it may be writing it right now.
void RemoveAbandonedTemporaries(const std::string& target) {
  const std::string folder = FolderOf(target);
  const size_t slash = target.rfind('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  DIR* entries = opendir(folder.c_str());
  if (entries == nullptr) return;
  while (const dirent* entry = readdir(entries)) {
    const pid_t owner = TemporaryOwner(base, entry->d_name);
    if (owner == 0 || owner == getpid()) continue;
    if (kill(owner, 0) == 0 || errno != ESRCH) continue;
    unlink((folder + "/" + entry->d_name).c_str());
  }
  closedir(entries);
}

// Creates a new file beside `target`, readable and writable as a new file of this process would
// be; -1 when none can be made.
int CreateTemporary(const std::string& target, std::string* name) {
  static std::atomic<uint32_t> serial{0};
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    *name = TemporaryPrefix(target, getpid()) + std::to_string(serial++);
    const int fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Makes the rename itself durable.
void SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

ReplacingFilePersister::~ReplacingFilePersister() { Discard(); }

bool ReplacingFilePersister::Open(const std::string& path) {
  Discard();
  if (path.empty()) return false;
  std::string target = ResolveTarget(path);
  struct stat existing;
  const bool exists = stat(target.c_str(), &existing) == 0;
  if (exists && (!S_ISREG(existing.st_mode) || access(target.c_str(), W_OK) != 0)) return false;

  RemoveAbandonedTemporaries(target);
  std::string temporary;
  const int fd = CreateTemporary(target, &temporary);
  if (fd < 0) return false;
  if (exists && fchmod(fd, existing.st_mode & 07777) != 0) {
    close(fd);
    unlink(temporary.c_str());
    return false;
  }
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    close(fd);
    unlink(temporary.c_str());
    return false;
  }
  file_ = file;
  target_ = std::move(target);
  temporary_ = std::move(temporary);
  failed_ = false;
  return true;
}

bool ReplacingFilePersister::Write(const void* data, uint64_t n) {
  if (file_ == nullptr) return false;
  if (n == 0) return true;
  if (data == nullptr || n > std::numeric_limits<size_t>::max() ||
      std::fwrite(data, 1, n, file_) != n) {
    failed_ = true;
    return false;
  }
  return true;
}

bool ReplacingFilePersister::Flush() {
  if (file_ == nullptr) return false;
  if (std::fflush(file_) != 0) failed_ = true;
  return !failed_;
}

bool ReplacingFilePersister::Close() {
  if (file_ == nullptr) return false;
  bool complete = Flush() && fsync(fileno(file_)) == 0;
  std::FILE* file = file_;
  file_ = nullptr;
  complete = std::fclose(file) == 0 && complete;
  if (!complete || rename(temporary_.c_str(), target_.c_str()) != 0) {
    unlink(temporary_.c_str());
    temporary_.clear();
    return false;
  }
  temporary_.clear();
  SyncFolder(FolderOf(target_));
  return true;
}

void ReplacingFilePersister::Discard() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    temporary_.clear();
  }
}

}  // namespace i18n_input::engine::hmm
