#ifndef KEYLATTICE_ENGINE_CANDIDATES_CANDIDATE_KEY_INDEX_H_
#define KEYLATTICE_ENGINE_CANDIDATES_CANDIDATE_KEY_INDEX_H_

#include <cstdint>
#include <vector>

namespace i18n_input::engine::hmm {

// Candidate indices by duplicate key, each key's in the order they were added. A fill clears it;
// its lists keep their memory, so that a fill allocates only where it outgrows the ones before.
class CandidateKeyIndex {
 public:
  // The indices of the key, empty on the key's first use since the last `clear`. The reference
  // holds until the next use of another key.
  std::vector<int32_t>& operator[](uint16_t key);
  void clear();

 private:
  static constexpr int32_t kNoList = -1;
  std::vector<int32_t> list_of_key_;         // every key's list, or kNoList; sized on first use
  std::vector<uint16_t> keys_;               // the keys in use, one a list
  std::vector<std::vector<int32_t>> lists_;  // the first keys_.size() are in use
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_ENGINE_CANDIDATES_CANDIDATE_KEY_INDEX_H_
