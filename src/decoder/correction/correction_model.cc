/*
 * Reads a vertex's level from the map, giving -1 for a negative vertex or one past its end.
 */
#include "decoder/correction/correction_model.h"

namespace i18n_input::engine::hmm {

int32_t LevelOfVertex(const std::vector<int32_t>& vertex_to_level, int64_t vertex) {
  if (vertex < 0 || static_cast<uint64_t>(vertex) >= vertex_to_level.size()) return -1;
  return vertex_to_level[static_cast<size_t>(vertex)];
}

}  // namespace i18n_input::engine::hmm
