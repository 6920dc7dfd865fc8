// Long edit runs over a stored structure. The run records every answer of the structure, and
// at checkpoints a digest of those answers and of the image saved then, to be compared with
// digests recorded earlier, so that a change that alters one stored byte or one answer shows.
// Between checkpoints the structure is saved and loaded again, every other time into a new one,
// so that both a fresh load and a load over content are replayed.
#ifndef KEYLATTICE_TESTS_SUPPORT_EDIT_REPLAY_H_
#define KEYLATTICE_TESTS_SUPPORT_EDIT_REPLAY_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/crc.h"
#include "storage/memory_chunk.h"
#include "tests/storage/image_test_util.h"

namespace i18n_input::engine::testing {

class EditTrace {
 public:
  void Add(uint32_t word) {
    char bytes[sizeof(word)];
    std::memcpy(bytes, &word, sizeof(word));
    trace_.append(bytes, sizeof(bytes));
  }
  void Add(bool ok) { trace_.push_back(ok ? '1' : '0'); }

  // The degree-64 CRC of the answers so far followed by `image`.
  uint64_t Digest(const std::string& image) const {
    const CRC* crc = CRC::Default(64, 0);
    uint64_t lo = 0;
    uint64_t hi = 0;
    crc->Empty(&lo, &hi);
    crc->Extend(&lo, &hi, trace_.data(), trace_.size());
    crc->Extend(&lo, &hi, image.data(), image.size());
    return lo;
  }

 private:
  std::string trace_;
};

// Compares the digests of a run, taken every `checkpoint` steps, with the recorded ones.
inline void ExpectRecordedDigests(const std::vector<uint64_t>& digests,
                                  const std::vector<uint64_t>& recorded, int checkpoint) {
  ASSERT_EQ(digests.size(), recorded.size());
  for (size_t i = 0; i < digests.size(); ++i) {
    EXPECT_EQ(digests[i], recorded[i]) << "after step " << (i + 1) * checkpoint;
  }
}

// Every `checkpoint` steps a digest; every `reload` steps a save and a load.
struct ReplaySchedule {
  int steps;
  int checkpoint;
  int reload;
};

// A default-constructed structure with `Save` and `Load` of images, replayed by a caller's edits.
template <typename Structure>
class EditReplay {
 public:
  explicit EditReplay(const ReplaySchedule& schedule)
      : schedule_(schedule), structure_(std::make_unique<Structure>()) {}

  Structure& structure() { return *structure_; }
  EditTrace& trace() { return trace_; }

  // Runs `edit(step)` for steps 1, 2 ... and returns the digests taken. An edit that returns
  // false ends the run there.
  template <typename Edit>
  std::vector<uint64_t> Run(Edit edit) {
    std::vector<uint64_t> digests;
    for (int step = 1; step <= schedule_.steps; ++step) {
      if (!edit(step)) break;
      const bool checkpoint = step % schedule_.checkpoint == 0;
      if (!checkpoint && step % schedule_.reload != 0) continue;
      bool saved = false;
      const std::string bytes =
          WrittenBy([this](StoragePersisterInterface* w) { return structure_->Save(w); }, &saved);
      EXPECT_TRUE(saved && !bytes.empty()) << "step " << step;
      if (checkpoint) digests.push_back(trace_.Digest(bytes));
      if (step % schedule_.reload == 0) {
        if (step % (2 * schedule_.reload) == 0) structure_ = std::make_unique<Structure>();
        image_ = ChunkOf(bytes);
        EXPECT_EQ(structure_->Load(image_), bytes.size()) << "step " << step;
      }
    }
    return digests;
  }

 private:
  const ReplaySchedule schedule_;
  EditTrace trace_;
  // What a reloaded structure reads in place; declared first, so that it outlives the structure.
  MemoryChunk image_;
  std::unique_ptr<Structure> structure_;
};

}  // namespace i18n_input::engine::testing

#endif  // KEYLATTICE_TESTS_SUPPORT_EDIT_REPLAY_H_
