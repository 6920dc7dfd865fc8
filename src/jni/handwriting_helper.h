// Feeds a handwriting recognizer's lattice (foreign_layouts.h) to an engine: the columns that
// changed since the previous recognition replace the engine's input from the first changed
// column on, and are decoded in one pass. Asked for it, the helper maps the decoded input units
// back to the strokes they were recognized from.
#ifndef KEYLATTICE_JNI_HANDWRITING_HELPER_H_
#define KEYLATTICE_JNI_HANDWRITING_HELPER_H_

#include <cstdint>
#include <vector>

#include "decoder/input/range.h"
#include "engine/hmm_engine_interface.h"
#include "jni/foreign_layouts.h"

namespace i18n_input::engine::hmm {

// Places the lattice's first vertex at `range.start` (the engine's last vertex for
// `kDefaultVertex`) and returns (that vertex, the engine's new last vertex), or (-1, -1) when the
// start lies outside the engine's input or an edge is refused. With `segmentation`, which must
// come empty, it receives one exclusive stroke end per decoded input unit after the first vertex,
// or stays empty when the units can't be matched to cells.
Range BulkInputHandwritingLattice(HmmEngineInterface* engine, const HandwritingLattice& lattice,
                                  Range range, std::vector<int32_t>* segmentation);

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_JNI_HANDWRITING_HELPER_H_
