#ifndef KEYLATTICE_ENGINE_CANDIDATES_CANDIDATE_KEY_INDEX_H_
#define KEYLATTICE_ENGINE_CANDIDATES_CANDIDATE_KEY_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace i18n_input::engine::hmm {

// Candidate indices by duplicate key. A key's indices are visited oldest first, then from the
// newest back. Each index links to the one added before it under its key, so that adding and
// looking up touch one table slot and the index's own links. A fill clears it; its vectors keep
// their memory, so that a fill allocates only where it outgrows the ones before.
class CandidateKeyIndex {
 public:
  static constexpr int32_t kNone = -1;

  CandidateKeyIndex() : slots_(kKeys, kNone) {}

  // The key's first index to visit, kNone when the key has none.
  int32_t First(uint16_t key) const { return slots_[key]; }
  // The index to visit after `index` (one of the key's), kNone after the last.
  int32_t Next(uint16_t key, int32_t index) const;
  // Adds the next index: the number of indices added since the last `clear`.
  void Add(uint16_t key) {
    const int32_t index = size();
    if (count_ == links_.size()) Grow();
    int32_t& oldest = slots_[key];
    if (oldest == kNone) {
      links_[count_++] = {kNone, index, key};
      oldest = index;
      return;
    }
    Links& first = links_[static_cast<size_t>(oldest)];
    links_[count_++] = {first.newest, index, key};
    first.newest = index;
  }
  // The number of indices added since the last `clear`.
  int32_t size() const { return static_cast<int32_t>(count_); }
  void clear();

 private:
  // A slot for every key.
  static constexpr size_t kKeys = size_t{std::numeric_limits<uint16_t>::max()} + 1;

  struct Links {
    int32_t older;   // the index added before this one under its key, or kNone
    int32_t newest;  // of a key's oldest index: the key's newest index
    uint16_t key;
  };
  // Makes room for more links, out of the way of `Add`.
  void Grow();

  std::vector<int32_t> slots_;  // every key's oldest index, or kNone
  std::vector<Links> links_;    // by index, the first `count_` in use
  size_t count_ = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_ENGINE_CANDIDATES_CANDIDATE_KEY_INDEX_H_
