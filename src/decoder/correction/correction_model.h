// The correction models of the automatic corrector: what a model proposes (`CorrectionEdge`), the
// levels it proposes them in, and the registry through which the corrector creates a model by
// class name.
//
// A correction level is one vertex of the corrector's breadth-first walk. Each pass at an input
// vertex appends one or more levels; the last one appended is that input vertex's level. Level 0
// stands for input vertex 0 and stays empty.
#ifndef KEYLATTICE_DECODER_CORRECTION_CORRECTION_MODEL_H_
#define KEYLATTICE_DECODER_CORRECTION_CORRECTION_MODEL_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/registerer.h"
#include "decoder/input/input_edge.h"
#include "decoder/input/separator_manager.h"
#include "proto/decoder_setting.pb.h"

namespace i18n_input::engine::hmm {

// One correction: an alternative text between two correction levels.
struct CorrectionEdge {
  // The level where the correction starts; -1 when its start input vertex has no level. Levels
  // are 32-bit: a model may append more than one level an input vertex.
  int32_t start = -1;
  int32_t end = 0;
  // Added into the score of the token edges built over the correction.
  float score = 0.0f;
  // The input vertex whose edges the correction was made from.
  int32_t input_vertex = 0;
  // The model's own reference to the input edges behind the correction.
  uint32_t input_ref = 0;
  uint32_t input_type = kKeyedInput;
  uint32_t language = kAnyLanguage;
  int32_t category = kAnyCategory;
  std::string text;
  // The number of edits: 0 or 1.
  uint32_t edits = 0;
  // The correction copies or rewrites typed input (not a pure insertion).
  bool from_input = false;
};

using CorrectionLevel = std::vector<CorrectionEdge>;
using CorrectionLevels = std::vector<CorrectionLevel>;
// (input vertex, position among the visible input edges ending there).
using InputPathPairs = std::vector<std::pair<int32_t, uint32_t>>;

// The level of input vertex `vertex` in a vertex-to-level map; -1 when it has none.
int32_t LevelOfVertex(const std::vector<int32_t>& vertex_to_level, int64_t vertex);

class CorrectionModelInterface {
 public:
  virtual ~CorrectionModelInterface() = default;

  // Appends the model's levels for input vertex `vertex` (at least one) with their corrections.
  virtual void GenerateCorrections(const InputLattice& lattice, const SeparatorManager& separators,
                                   const std::vector<int32_t>& vertex_to_level, int32_t vertex,
                                   CorrectionLevels* levels) = 0;
  // Replaces `out` by the input edges the correction stands on, the last first; false when it
  // stands on none.
  virtual bool GetInputPath(const InputLattice& lattice, const SeparatorManager& separators,
                            const CorrectionEdge& correction, InputPathPairs* out) const = 0;
};

using CorrectionModelRegisterer =
    Registerer<CorrectionModelInterface, const proto::CorrectionModelSetting&>;

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DECODER_CORRECTION_CORRECTION_MODEL_H_
