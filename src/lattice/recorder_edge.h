// The edge that the best-path recorders keep: a start, an end and a score. The recorders take
// any edge with these three fields.
#ifndef KEYLATTICE_LATTICE_RECORDER_EDGE_H_
#define KEYLATTICE_LATTICE_RECORDER_EDGE_H_

#include <cstdint>

namespace i18n_input::engine::lib::lattice {

// The score that stands for the absence of any path.
inline constexpr float kNoPathScore = -1000.0f;

struct RecorderEdge {
  int16_t start = 0;
  int16_t end = 0;
  float score = 0.0f;
};

}  // namespace i18n_input::engine::lib::lattice

#endif  // KEYLATTICE_LATTICE_RECORDER_EDGE_H_
