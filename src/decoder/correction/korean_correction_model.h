// The correction model of Korean keystroke input. At each input vertex it copies the typed
// alternatives into one level, counting the unconfident ones as an edit, and, when anything was
// copied, adds a second level where one of a configured list of characters may be inserted
// after the typed key.
#ifndef KEYLATTICE_DECODER_CORRECTION_KOREAN_CORRECTION_MODEL_H_
#define KEYLATTICE_DECODER_CORRECTION_KOREAN_CORRECTION_MODEL_H_

#include <string>
#include <vector>

#include "decoder/correction/correction_model.h"

namespace i18n_input::engine::hmm {

class KoreanCorrectionModel : public CorrectionModelInterface {
 public:
  static constexpr char kClassName[] = "KoreanCorrectionModel";
  // The input reference of a correction that stands on no input edge.
  static constexpr uint32_t kNoInput = 0xFFFFFFFFu;

  explicit KoreanCorrectionModel(const proto::CorrectionModelSetting& setting);

  void GenerateCorrections(const InputLattice& lattice, const SeparatorManager& separators,
                           const std::vector<int32_t>& vertex_to_level, int32_t vertex,
                           CorrectionLevels* levels) override;
  bool GetInputPath(const InputLattice& lattice, const SeparatorManager& separators,
                    const CorrectionEdge& correction, InputPathPairs* out) const override;

 private:
  // One UTF-8 character each, in setting order, duplicates kept.
  std::vector<std::string> insertable_;
  float insertion_score_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DECODER_CORRECTION_KOREAN_CORRECTION_MODEL_H_
