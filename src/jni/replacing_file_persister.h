// Writes a file anew without touching the old one until the new content is complete. The bytes go
// to a temporary file beside the target; `Close` syncs it and renames it over the target, so a
// reader (or a mapping) of the old file keeps whole bytes, and a crash or a failed write leaves
// either the old file or the new one, never a mixture. A persister destroyed before a successful
// `Close` removes its temporary file and leaves the target as it was.
#ifndef KEYLATTICE_JNI_REPLACING_FILE_PERSISTER_H_
#define KEYLATTICE_JNI_REPLACING_FILE_PERSISTER_H_

#include <cstdint>
#include <cstdio>
#include <string>

#include "storage/persister.h"

namespace i18n_input::engine::hmm {

class ReplacingFilePersister final : public StoragePersisterInterface {
 public:
  ReplacingFilePersister() = default;
  ~ReplacingFilePersister() override;
  ReplacingFilePersister(const ReplacingFilePersister&) = delete;
  ReplacingFilePersister& operator=(const ReplacingFilePersister&) = delete;

  // Starts the new content of `path`, first removing the temporary files of `path` that killed
  // processes left behind. False, creating nothing, when the folder can't take a new file or an
  // existing target isn't writable. The new file gets the permissions of an existing
  // target, else those that a newly created file gets.
  bool Open(const std::string& path);

  bool Write(const void* data, uint64_t n) override;
  bool Flush() override;
  // Syncs the new content and puts it in place of the target. On any failure the temporary file
  // is removed, the target stays as it was and the result is false. Later writes fail.
  bool Close() override;

 private:
  // Removes the temporary file, if any, and forgets it.
  void Discard();

  std::FILE* file_ = nullptr;
  std::string target_;
  std::string temporary_;
  // Set by a failed write or flush: the content is incomplete and must not replace the target.
  bool failed_ = false;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_JNI_REPLACING_FILE_PERSISTER_H_
