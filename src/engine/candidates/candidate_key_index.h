#ifndef KEYLATTICE_ENGINE_CANDIDATES_CANDIDATE_KEY_INDEX_H_
#define KEYLATTICE_ENGINE_CANDIDATES_CANDIDATE_KEY_INDEX_H_

#include <cstdint>
#include <vector>

namespace i18n_input::engine::hmm {

// Candidate indices by duplicate key. A key's indices are visited oldest first, then from the
// newest back. Each index links to the one added before it under its key, so that adding and
// looking up touch one table slot and the index's own links. A fill clears it; its vectors keep
// their memory, so that a fill allocates only where it outgrows the ones before.
class CandidateKeyIndex {
 public:
  static constexpr int32_t kNone = -1;

  // The key's first index to visit, kNone when the key has none.
  int32_t First(uint16_t key) const { return slots_.empty() ? kNone : slots_[key]; }
  // The index to visit after `index` (one of the key's), kNone after the last.
  int32_t Next(uint16_t key, int32_t index) const;
  // Adds the next index: the number of indices added since the last `clear`.
  void Add(uint16_t key);
  // The number of indices added since the last `clear`.
  int32_t size() const { return static_cast<int32_t>(links_.size()); }
  void clear();

 private:
  std::vector<int32_t> slots_;  // every key's oldest index, or kNone; sized on first use
  std::vector<uint16_t> keys_;  // the keys in use
  struct Links {
    int32_t older;   // the index added before this one under its key, or kNone
    int32_t newest;  // of a key's oldest index: the key's newest index
  };
  std::vector<Links> links_;  // by index
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_ENGINE_CANDIDATES_CANDIDATE_KEY_INDEX_H_
