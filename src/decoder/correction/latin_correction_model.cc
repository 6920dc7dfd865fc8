#include "decoder/correction/latin_correction_model.h"

#include <span>
#include <utility>

#include "base/callback.h"
#include "base/string_util.h"
#include "base/utf8.h"
#include "decoder/input/input_decoder.h"

namespace i18n_input::engine::hmm {
namespace {

CorrectionModelInterface* NewLatinCorrectionModel(const proto::CorrectionModelSetting& setting) {
  return new LatinCorrectionModel(setting);
}

const CorrectionModelRegisterer::Registration kRegistration = CorrectionModelRegisterer::Register(
    LatinCorrectionModel::kClassName, "decoder/correction/latin_correction_model.h",
    NewPermanentCallback(&NewLatinCorrectionModel));

// The upper half of a reference without a second edge.
constexpr uint32_t kNoSecondEdge = 1;

uint32_t InputRef(uint32_t last, uint32_t second) {
  return ((last + 2) & 0xFFFFu) | ((second + 2) << 16);
}
uint32_t InputRef(uint32_t last) { return ((last + 2) & 0xFFFFu) | (kNoSecondEdge << 16); }

bool IsTypedEdge(const InputEdge& edge) {
  return edge.input_type == kKeyedInput && edge.confident && !edge.text.empty();
}

bool IsWordStart(const SeparatorManager& separators, int64_t vertex) {
  return vertex == 0 || separators.IsSeparator(vertex);
}

// The confident keyed edge ending at `vertex` and its position, or null.
const InputEdge* ConfidentEdge(const InputLattice& lattice, int32_t vertex, uint32_t* position) {
  if (!FindConfidentInputEdge(lattice, vertex, position)) return nullptr;
  return lattice.GetEdge(vertex, *position);
}

}  // namespace

LatinCorrectionModel::LatinCorrectionModel(const proto::CorrectionModelSetting& setting)
    : edit_score_(setting.correction_cost()),
      case_score_(setting.extra_correction_cost()),
      substitutions_(setting.latin_first_corrections()),
      case_changes_(setting.latin_second_corrections()) {
  const std::string& characters = setting.characters();
  SplitUTF8Chars(characters.data(), static_cast<int32_t>(characters.size()), &alphabet_);
}

CorrectionEdge LatinCorrectionModel::NewCorrection(const Pass& pass, const InputEdge& source,
                                                   int64_t start_vertex, float score,
                                                   uint32_t input_ref, std::string text) const {
  CorrectionEdge correction;
  correction.start = LevelOfVertex(pass.vertex_to_level, start_vertex);
  correction.end = pass.level;
  correction.score = score;
  correction.input_vertex = pass.vertex;
  correction.input_ref = input_ref;
  correction.input_type = source.input_type;
  correction.language = source.language;
  correction.category = source.category;
  correction.text = std::move(text);
  correction.edits = 1;
  correction.from_input = true;
  return correction;
}

void LatinCorrectionModel::GenerateCorrections(const InputLattice& lattice,
                                               const SeparatorManager& separators,
                                               const std::vector<int32_t>& vertex_to_level,
                                               int32_t vertex, CorrectionLevels* levels) {
  const int32_t level = static_cast<int32_t>(levels->size());
  CorrectionLevel& out = levels->emplace_back();
  const Pass pass{lattice, separators, vertex_to_level, vertex, level, out};
  seen_texts_.clear();

  // The pass continues the word record of the vertex before it.
  if (vertex < 1) return;
  word_records_.resize(static_cast<size_t>(vertex) + 1);
  word_records_[static_cast<size_t>(vertex)] = word_records_[static_cast<size_t>(vertex) - 1];

  const std::span<const InputEdge> edges = lattice.GetEdges(vertex);
  std::optional<uint32_t> last_typed;
  for (size_t i = 0; i < edges.size(); ++i) {
    const InputEdge& edge = edges[i];
    const uint32_t position = static_cast<uint32_t>(i);
    seen_texts_.insert(edge.text);
    if (!IsTypedEdge(edge)) continue;
    // Removal: the typed character was one too many.
    const std::span<const InputEdge> before = lattice.GetEdges(edge.start);
    for (size_t k = 0; k < before.size(); ++k) {
      const InputEdge& previous = before[k];
      if (previous.input_type != kKeyedInput) continue;
      out.push_back(NewCorrection(pass, previous, previous.start, previous.score + edit_score_,
                                  InputRef(position, static_cast<uint32_t>(k)), previous.text));
    }
    // Swap: the last two characters were typed in the wrong order.
    uint32_t k = 0;
    const InputEdge* previous = ConfidentEdge(lattice, edge.start, &k);
    if (previous != nullptr && previous->text != edge.text) {
      out.push_back(NewCorrection(pass, edge, previous->start,
                                  edge.score + previous->score + edit_score_, InputRef(position, k),
                                  edge.text + previous->text));
    }
    // Insertion: a character was left out before the typed one.
    for (const std::string& character : alphabet_) {
      out.push_back(NewCorrection(pass, edge, edge.start, edge.score + edit_score_,
                                  InputRef(position), character + edge.text));
    }
    last_typed = position;
  }
  if (!last_typed.has_value()) return;
  const InputEdge& typed = edges[*last_typed];
  if (substitutions_) AddSubstitutions(pass, typed, *last_typed);
  if (case_changes_) UpdateCase(pass, typed, *last_typed);
}

void LatinCorrectionModel::AddSubstitutions(const Pass& pass, const InputEdge& edge,
                                            uint32_t position) {
  if (IsWordStart(pass.separators, edge.start)) {
    for (const std::string& character : alphabet_) {
      if (seen_texts_.contains(character)) continue;
      pass.out.push_back(NewCorrection(pass, edge, edge.start, edge.score + edit_score_,
                                       InputRef(position), character));
    }
    return;
  }
  uint32_t k = 0;
  const InputEdge* previous = ConfidentEdge(pass.lattice, edge.start, &k);
  if (previous == nullptr) return;
  for (const std::string& character : alphabet_) {
    if (seen_texts_.contains(character)) continue;
    pass.out.push_back(NewCorrection(pass, edge, previous->start,
                                     edge.score + previous->score + edit_score_,
                                     InputRef(position, k), previous->text + character));
  }
}

void LatinCorrectionModel::UpdateCase(const Pass& pass, const InputEdge& edge, uint32_t position) {
  std::string upper = edge.text;
  UpperString(&upper);
  const bool changed = upper != edge.text;
  std::optional<CorrectionEdge>& record = word_records_[static_cast<size_t>(pass.vertex)];
  if (IsWordStart(pass.separators, edge.start)) {
    if (edge.text.size() == 1 && edge.text[0] >= 'A' && edge.text[0] <= 'Z') {
      std::string lower = edge.text;
      LowerString(&lower);
      pass.out.push_back(
          NewCorrection(pass, edge, edge.start, edge.score, InputRef(position), lower));
    }
    record = NewCorrection(pass, edge, edge.start, edge.score + (changed ? case_score_ : 0.0f),
                           kWordRecordRef, upper);
    record->edits = changed ? 1 : 0;
    if (changed) pass.out.push_back(*record);
    return;
  }
  if (record.has_value()) {
    record->end = pass.level;
    record->score += edge.score + (changed && record->edits == 0 ? case_score_ : 0.0f);
    record->input_vertex = pass.vertex;
    record->text += upper;
    if (changed) record->edits = 1;
    if (record->edits == 1) pass.out.push_back(*record);
  }
  if (changed) {
    pass.out.push_back(
        NewCorrection(pass, edge, edge.start, edge.score + case_score_, InputRef(position), upper));
  }
}

bool LatinCorrectionModel::GetInputPath(const InputLattice& lattice,
                                        const SeparatorManager& separators,
                                        const CorrectionEdge& correction,
                                        InputPathPairs* out) const {
  out->clear();
  if (correction.input_ref == kWordRecordRef) {
    int32_t vertex = correction.input_vertex;
    uint32_t position = 0;
    while (const InputEdge* edge = ConfidentEdge(lattice, vertex, &position)) {
      out->emplace_back(vertex, position);
      // Edges run forwards, so the walk ends; a malformed edge ends it too.
      if (edge->start >= vertex) break;
      vertex = edge->start;
      if (IsWordStart(separators, vertex)) break;
    }
    return true;
  }
  const uint32_t low = correction.input_ref & 0xFFFFu;
  const uint32_t high = correction.input_ref >> 16;
  if (low < 2) return true;
  out->emplace_back(correction.input_vertex, low - 2);
  if (high == kNoSecondEdge || high < 2) return true;
  const InputEdge* last = lattice.GetEdge(correction.input_vertex, low - 2);
  if (last == nullptr) return true;
  out->emplace_back(last->start, high - 2);
  return true;
}

}  // namespace i18n_input::engine::hmm
