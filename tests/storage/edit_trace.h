// What long edit runs over a stored structure record as they go: every answer of the structure,
// and at checkpoints a digest of those answers and of the image saved then, to be compared with
// digests recorded earlier, so that a change that alters one stored byte or one answer shows.
#ifndef KEYLATTICE_TESTS_STORAGE_EDIT_TRACE_H_
#define KEYLATTICE_TESTS_STORAGE_EDIT_TRACE_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/crc.h"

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

}  // namespace i18n_input::engine::testing

#endif  // KEYLATTICE_TESTS_STORAGE_EDIT_TRACE_H_
