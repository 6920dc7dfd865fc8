// The correction model of alphabetic input, where every correction is one edit of the typed
// characters: removing an extra character, swapping two adjacent ones, inserting one, and,
// when switched on, replacing one and changing letter case. Each pass fills one level with the
// alternatives for the confident typed characters that end at the pass's vertex.
//
// Input references: (i + 2) | (j + 2) << 16, where i is the position of an input edge ending at
// the correction's input vertex and j that of an edge ending where that one starts; an upper
// half of 1 means there is no second edge. Reference 0 marks the word's upper-case spelling,
// which stands on the whole word typed so far.
#ifndef KEYLATTICE_DECODER_CORRECTION_LATIN_CORRECTION_MODEL_H_
#define KEYLATTICE_DECODER_CORRECTION_LATIN_CORRECTION_MODEL_H_

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "decoder/correction/correction_model.h"

namespace i18n_input::engine::hmm {

class LatinCorrectionModel : public CorrectionModelInterface {
 public:
  static constexpr char kClassName[] = "LatinCorrectionModel";
  static constexpr uint32_t kWordRecordRef = 0;

  explicit LatinCorrectionModel(const proto::CorrectionModelSetting& setting);

  void GenerateCorrections(const InputLattice& lattice, const SeparatorManager& separators,
                           const std::vector<int32_t>& vertex_to_level, int32_t vertex,
                           CorrectionLevels* levels) override;
  bool GetInputPath(const InputLattice& lattice, const SeparatorManager& separators,
                    const CorrectionEdge& correction, InputPathPairs* out) const override;

 private:
  // What one pass needs to build its corrections.
  struct Pass {
    const InputLattice& lattice;
    const SeparatorManager& separators;
    const std::vector<int32_t>& vertex_to_level;
    int32_t vertex;
    int32_t level;
    CorrectionLevel& out;
  };

  void AddSubstitutions(const Pass& pass, const InputEdge& edge, uint32_t position);
  void UpdateCase(const Pass& pass, const InputEdge& edge, uint32_t position);
  // A correction of one edit from typed input with the fields of `source`.
  CorrectionEdge NewCorrection(const Pass& pass, const InputEdge& source, int64_t start_vertex,
                               float score, uint32_t input_ref, std::string text) const;

  std::vector<std::string> alphabet_;
  std::set<std::string> seen_texts_;
  float edit_score_;
  float case_score_;
  bool substitutions_;
  bool case_changes_;
  // The running upper-case spelling of the word after the pass at each input vertex. A pass
  // continues from the record of the vertex before it, so deleting input and typing again
  // continues from what stood there, not from the deleted characters.
  std::vector<std::optional<CorrectionEdge>> word_records_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DECODER_CORRECTION_LATIN_CORRECTION_MODEL_H_
