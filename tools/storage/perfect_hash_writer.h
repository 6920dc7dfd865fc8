// Writes minimal perfect hash images in the layout that `MinimalPerfectHash` reads: for the
// tests, and for whoever builds the stores that carry one.
#ifndef KEYLATTICE_TOOLS_STORAGE_PERFECT_HASH_WRITER_H_
#define KEYLATTICE_TOOLS_STORAGE_PERFECT_HASH_WRITER_H_

#include <cstdint>
#include <string>
#include <vector>

namespace i18n_input::engine {

// The image of a seed, n and the two bit vectors, exactly as given (g without and `used` with a
// rank index, in 32-bit words).
std::string WritePerfectHashImage(uint64_t seed, uint32_t n, const std::vector<bool>& g,
                                  const std::vector<bool>& used);

struct PerfectHashBuild {
  std::string image;
  // The index that the image gives each key, in the order of the keys.
  std::vector<uint32_t> indices;
};

// Builds an image for the distinct `keys`, trying seeds from `first_seed` on until one makes
// every key choose a position of its own. False for repeated keys or when no seed of the first
// thousand works.
bool BuildPerfectHash(const std::vector<std::string>& keys, uint64_t first_seed,
                      PerfectHashBuild* out);

}  // namespace i18n_input::engine

#endif  // KEYLATTICE_TOOLS_STORAGE_PERFECT_HASH_WRITER_H_
