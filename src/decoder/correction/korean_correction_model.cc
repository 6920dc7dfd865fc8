#include "decoder/correction/korean_correction_model.h"

#include <span>
#include <utility>

#include "base/callback.h"
#include "base/utf8.h"

namespace i18n_input::engine::hmm {
namespace {

CorrectionModelInterface* NewKoreanCorrectionModel(const proto::CorrectionModelSetting& setting) {
  return new KoreanCorrectionModel(setting);
}

const CorrectionModelRegisterer::Registration kRegistration = CorrectionModelRegisterer::Register(
    KoreanCorrectionModel::kClassName, "decoder/correction/korean_correction_model.h",
    NewPermanentCallback(&NewKoreanCorrectionModel));

CorrectionEdge Insertion(int32_t level, float score, std::string text, uint32_t edits) {
  CorrectionEdge insertion;
  insertion.start = level;
  insertion.end = level + 1;
  insertion.score = score;
  insertion.input_vertex = 0;
  insertion.input_ref = KoreanCorrectionModel::kNoInput;
  insertion.input_type = kKeyedInput;
  insertion.language = kKoreanLanguage;
  insertion.category = kAnyCategory;
  insertion.text = std::move(text);
  insertion.edits = edits;
  insertion.from_input = false;
  return insertion;
}

}  // namespace

KoreanCorrectionModel::KoreanCorrectionModel(const proto::CorrectionModelSetting& setting)
    : insertion_score_(setting.correction_cost()) {
  const std::string& characters = setting.characters();
  SplitUTF8Chars(characters.data(), static_cast<int32_t>(characters.size()), &insertable_);
}

void KoreanCorrectionModel::GenerateCorrections(const InputLattice& lattice,
                                                const SeparatorManager& /*separators*/,
                                                const std::vector<int32_t>& vertex_to_level,
                                                int32_t vertex, CorrectionLevels* levels) {
  const int32_t level = static_cast<int32_t>(levels->size());
  levels->emplace_back();
  const std::span<const InputEdge> edges = lattice.GetEdges(vertex);
  for (size_t i = 0; i < edges.size(); ++i) {
    const InputEdge& edge = edges[i];
    if (edge.input_type != kKeyedInput || edge.text.empty()) continue;
    if (edge.language != static_cast<uint32_t>(kKoreanLanguage) &&
        edge.language != static_cast<uint32_t>(kAnyLanguage)) {
      continue;
    }
    CorrectionEdge copy;
    copy.start = LevelOfVertex(vertex_to_level, edge.start);
    copy.end = level;
    copy.score = edge.score;
    copy.input_vertex = vertex;
    copy.input_ref = static_cast<uint32_t>(i);
    copy.input_type = kKeyedInput;
    copy.language = edge.language;
    copy.category = edge.category;
    copy.text = edge.text;
    copy.edits = edge.confident ? 0 : 1;
    copy.from_input = true;
    (*levels)[static_cast<size_t>(level)].push_back(std::move(copy));
  }
  if ((*levels)[static_cast<size_t>(level)].empty()) return;
  CorrectionLevel& insertions = levels->emplace_back();
  insertions.reserve(insertable_.size() + 1);
  insertions.push_back(Insertion(level, 0.0f, "", 0));
  for (const std::string& character : insertable_) {
    insertions.push_back(Insertion(level, insertion_score_, character, 1));
  }
}

bool KoreanCorrectionModel::GetInputPath(const InputLattice& /*lattice*/,
                                         const SeparatorManager& /*separators*/,
                                         const CorrectionEdge& correction,
                                         InputPathPairs* out) const {
  out->clear();
  if (correction.input_ref == kNoInput) return false;
  out->emplace_back(correction.input_vertex, correction.input_ref);
  return true;
}

}  // namespace i18n_input::engine::hmm
