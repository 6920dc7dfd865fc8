/*
 * Runs one correction pass per input vertex and leaves its results in the token lattice. CorrectAt
 * cuts the state back to the vertex, has the model append levels, feeds them to the dictionary
 * walk, then turns the walk's nodes at the last level into scratch edges, which are sorted and
 * added. The levels, the walk and the two maps between vertices and levels share one numbering. A
 * pass looks up what earlier vertices left there, so vertices go in ascending order.
 */
#include "decoder/correction/auto_corrector.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numeric>
#include <string_view>
#include <utility>

#include "base/logging.h"

namespace i18n_input::engine::hmm {

// Vertex 0 and level 0 map to each other from the start, level 0 holds no corrections and vertex 0
// costs 0 edits; Truncate keeps these first entries. A negative threshold becomes 0, which
// CorrectAt treats as off.
AutoCorrector::AutoCorrector(const InputLattice& input_lattice, const SeparatorManager& separators,
                             const TokenDictionaryInterface* dictionary, EdgePathStore* path_store,
                             TokenLattice* token_lattice, const std::string& model_name,
                             const proto::CorrectionModelSetting& model_setting, int32_t threshold,
                             bool fewest_edits)
    : input_lattice_(input_lattice),
      path_store_(path_store),
      token_lattice_(token_lattice),
      separators_(separators),
      threshold_(std::max(threshold, 0)),
      fewest_edits_(fewest_edits),
      vertex_to_level_{0},
      level_to_vertex_{0},
      levels_(1),
      fewest_{0},
      model_(CorrectionModelRegisterer::Create(model_name, model_setting)) {
  SetTokenDictionary(dictionary);
}

AutoCorrector::AutoCorrector(const InputLattice& input_lattice, const SeparatorManager& separators,
                             const TokenDictionaryInterface* dictionary, EdgePathStore* path_store,
                             TokenLattice* token_lattice, const proto::CorrectorSetting& setting)
    : AutoCorrector(input_lattice, separators, dictionary, path_store, token_lattice,
                    setting.correction_model(), setting.correction_model_setting(),
                    setting.max_correction_cost(), setting.track_correction_counts()) {}

AutoCorrector::~AutoCorrector() = default;

// The old walk is dropped before the dictionary is swapped, since that dictionary created it.
// Without a dictionary or an iterator, CorrectAt returns at once.
void AutoCorrector::SetTokenDictionary(const TokenDictionaryInterface* dictionary) {
  iterator_.reset();
  status_.reset();
  dictionary_ = dictionary;
  if (dictionary == nullptr) return;
  iterator_ = dictionary->NewBFSIterator();
  if (iterator_ != nullptr) iterator_->SetPruner(this);
}

// The comparison is strict: with a threshold of 2, a path of 2 edits goes on and one of 3 is cut.
bool AutoCorrector::ShouldPrune(int32_t /*start_level*/, int32_t /*end_level*/, float cost) {
  return cost > static_cast<float>(threshold_);
}

int32_t AutoCorrector::VertexOfLevel(int64_t level) const {
  return LevelOfVertex(level_to_vertex_, level);
}

// With vertex_to_level_ {0, 2, 4}, Truncate(2) finds vertex 1 at level 2, cuts the maps to 2
// vertices and 3 levels, and keeps levels 0 to 2 of the walk.
void AutoCorrector::Truncate(int32_t vertex) {
  vertex = std::max(vertex, 0);
  if (vertex == 0) {
    vertex_to_level_.resize(1);
    level_to_vertex_.resize(1);
  } else if (vertex_to_level_.size() > static_cast<size_t>(vertex)) {
    int32_t u = vertex - 1;
    while (u > 0 && vertex_to_level_[static_cast<size_t>(u)] == -1) --u;
    const int32_t level = std::max(vertex_to_level_[static_cast<size_t>(u)], 0);
    level_to_vertex_.resize(std::min(level_to_vertex_.size(), static_cast<size_t>(level) + 1));
    vertex_to_level_.resize(static_cast<size_t>(u) + 1);
  }
  size_t keep = 1;
  if (vertex > 0) {
    const int32_t level = LevelOf(vertex - 1);
    if (level < 0) return;
    keep = static_cast<size_t>(level) + 1;
  }
  // The walk and levels_ are cut to the same count, as a node's path names its corrections by
  // level and position. The cached status goes too, since its node may be among those dropped.
  if (iterator_ != nullptr) iterator_->Rollback(static_cast<int32_t>(keep));
  status_.reset();
  if (levels_.size() > keep) levels_.resize(keep);
  // The table is per input vertex: what lies at `vertex` and after is gone with the input.
  const size_t table_keep = std::max<size_t>(std::min(keep, static_cast<size_t>(vertex)), 1);
  if (fewest_.size() > table_keep) fewest_.resize(table_keep);
}

// Gaps are filled with -1: if a vertex adds levels 3 and 4, level 4 maps to it and level 3 to no
// vertex.
void AutoCorrector::MapVertex(int32_t vertex, int32_t level) {
  vertex_to_level_.resize(static_cast<size_t>(vertex) + 1, -1);
  vertex_to_level_[static_cast<size_t>(vertex)] = level;
  level_to_vertex_.resize(static_cast<size_t>(level) + 1, -1);
  level_to_vertex_[static_cast<size_t>(level)] = vertex;
}

void AutoCorrector::CorrectAt(int32_t vertex) {
  if (model_ == nullptr || threshold_ <= 0 || iterator_ == nullptr || vertex <= 0 ||
      vertex > input_lattice_.GetLastVertex()) {
    return;
  }
  try {
    Truncate(vertex);
    const size_t first_new = levels_.size();
    model_->GenerateCorrections(input_lattice_, separators_, vertex_to_level_, vertex, &levels_);
    if (levels_.size() <= first_new || levels_.size() > kMaxLevels) {
      // The walk cannot number more levels; the vertex gets none.
      levels_.resize(first_new);
      return;
    }
    const int32_t last = static_cast<int32_t>(levels_.size()) - 1;
    MapVertex(vertex, last);
    bool any = false;
    for (size_t level = first_new; level < levels_.size(); ++level) {
      // The call stands before `|| any` so that it runs for every new level; the other way round,
      // levels after the first non-empty one would never reach the walk.
      any = ExpandLevel(static_cast<int32_t>(level)) || any;
    }
    if (!any) return;
    if (fewest_edits_) {
      fewest_.resize(static_cast<size_t>(vertex) + 1, kUnknownEdits);
      fewest_[static_cast<size_t>(vertex)] = FewestEditsAt(vertex);
    }
    iterator_->MoveToLevel(static_cast<uint32_t>(last));
    status_.reset();
    collected_.clear();
    for (; !iterator_->Done(); iterator_->Next()) {
      uint64_t node = 0;
      float node_score = 0.0f;
      std::pair<uint32_t, uint32_t> info{0, 0};
      // A NaN score would pass through the clamp and make the cast to an integer undefined, so
      // scores that are not finite are skipped here.
      if (!iterator_->GetCurrentNode(&node) || !iterator_->GetNodeScore(node, &node_score) ||
          !iterator_->GetNodeInfo(node, &info) || !std::isfinite(node_score)) {
        continue;
      }
      const int32_t edits =
          static_cast<int32_t>(std::clamp(node_score, 0.0f, static_cast<float>(kUnknownEdits)));
      const int32_t start = VertexOfLevel(info.first);
      // A score below 1 is cast to 0 edits and gives no correction edge. A start level that maps
      // to no vertex can't give the edge its start.
      if (edits == 0 || start < 0) continue;
      if (fewest_edits_) {
        if (static_cast<size_t>(start) >= fewest_.size()) continue;
        // A start that no path reaches holds 32767, so even 1 edit makes 32768, above any bound,
        // and the token is dropped. Equal totals pass.
        if (edits + fewest_[static_cast<size_t>(start)] > fewest_[static_cast<size_t>(vertex)]) {
          continue;
        }
      }
      TokenValue token;
      if (!iterator_->GetTokenValue(&token) || (token.id & kCorrectableTokenBit) == 0) continue;
      // The path is resolved before the bound is lowered, so a token without a usable path doesn't
      // throw out the edges collected so far.
      const PathStatus* status = CurrentPathStatus();
      if (status == nullptr) continue;
      if (fewest_edits_) {
        const int32_t total = edits + fewest_[static_cast<size_t>(start)];
        // A cheaper total voids what was collected: with a bound of 3, 1 edit from a start at 1
        // gives 2 and clears the dearer edges; later totals of 3 are skipped above.
        if (total < fewest_[static_cast<size_t>(vertex)]) {
          collected_.clear();
          fewest_[static_cast<size_t>(vertex)] = total;
        }
      }
      TokenEdge& edge = collected_.emplace_back();
      edge.start = static_cast<int16_t>(start);
      edge.end = static_cast<int16_t>(vertex);
      edge.score = status->score + iterator_->GetScore();
      edge.output = token;
      edge.source = token;
      edge.path_offset = status->path_offset;
      edge.path_length = static_cast<uint8_t>(status->path_length);
      edge.second_score = status->second_score;
      edge.correction = static_cast<uint16_t>(edits);
      edge.confident = false;
      edge.corrected = true;
    }
    AddCollectedEdges();
  } catch (const std::bad_alloc&) {
    // The vertex keeps the correction edges added before memory ran out.
    LOG(ERROR) << "Out of memory correcting the input ending at " << vertex;
  }
}

bool AutoCorrector::ExpandLevel(int32_t level) {
  const CorrectionLevel& corrections = levels_[static_cast<size_t>(level)];
  const size_t count = std::min(corrections.size(), kMaxCorrectionsPerLevel);
  int32_t previous_start = -1;
  bool open = true;
  for (size_t position = 0; position < count; ++position) {
    const CorrectionEdge& correction = corrections[position];
    const bool same_start = correction.start == previous_start;
    previous_start = correction.start;
    // An open start is looked up once for a run of corrections. After a separator `open` is false,
    // so each further correction from that start comes back here and has its text checked.
    if (!(same_start && open)) {
      const int32_t start_vertex = VertexOfLevel(correction.start);
      if (start_vertex < 0 || static_cast<size_t>(start_vertex) >= separators_.size() ||
          !separators_.IsSeparator(start_vertex)) {
        open = true;
      } else {
        // After a separator only corrections with text start a new path.
        open = false;
        if (correction.text.empty()) continue;
      }
    }
    BFSExpandEdge expansion;
    expansion.source_level = static_cast<uint32_t>(correction.start);
    expansion.target_level = static_cast<uint32_t>(level);
    // The walk is given edits as its score, so that ShouldPrune and CorrectAt can read costs as
    // edits; CurrentPathStatus adds up the corrections' own scores.
    expansion.score = static_cast<float>(correction.edits);
    expansion.text = correction.text;
    expansion.input_count = 1;
    // The position counts skipped corrections too, because CurrentPathStatus uses it to find the
    // correction in levels_ again.
    expansion.edge_id = static_cast<uint32_t>(position);
    expansion.start_at_root = correction.from_input;
    expansion.carry_over_empty_text = open;
    expansion.carry_flag = true;
    expansion.input_type = correction.input_type;
    expansion.category = static_cast<uint32_t>(correction.category);
    expansion.language = correction.language;
    iterator_->Expand(expansion);
  }
  return !corrections.empty();
}

// Edges starting at vertices 1 and 3, whose fewest edits are 2 and 1, give 1; with no usable edge
// the result is kUnknownEdits.
int32_t AutoCorrector::FewestEditsAt(int32_t vertex) const {
  int32_t fewest = kUnknownEdits;
  for (const TokenEdge& edge : token_lattice_->GetEdges(vertex)) {
    if ((edge.output.id & kCorrectableTokenBit) == 0 || edge.start < 0 ||
        static_cast<size_t>(edge.start) >= fewest_.size()) {
      continue;
    }
    fewest = std::min(fewest, fewest_[static_cast<size_t>(edge.start)]);
  }
  return fewest;
}

const AutoCorrector::PathStatus* AutoCorrector::CurrentPathStatus() {
  uint64_t node = 0;
  if (!iterator_->GetCurrentNode(&node)) {
    LOG(ERROR) << "Can't get bfs status id.";
    return nullptr;
  }
  // Tokens completed at the same node share one path, so it is appended to the store once.
  if (status_.has_value() && status_->node == node) return &*status_;
  status_.reset();
  if (!iterator_->GetEdgePath(node, &correction_path_) || correction_path_.empty()) {
    return nullptr;
  }
  const int32_t row_vertex = VertexOfLevel(correction_path_.front().first);
  if (row_vertex < 0) return nullptr;
  PathStatus status;
  status.node = node;
  positions_.clear();
  for (const auto& [level, position] : correction_path_) {
    if (level >= levels_.size() || position >= levels_[level].size()) return nullptr;
    const CorrectionEdge& correction = levels_[level][position];
    status.score += correction.score;
    // A correction without an input path still adds its score, but no positions.
    if (!model_->GetInputPath(input_lattice_, separators_, correction, &input_path_)) continue;
    for (const auto& [input_vertex, input_position] : input_path_) {
      const InputEdge* edge = input_lattice_.GetEdge(input_vertex, input_position);
      if (edge == nullptr) return nullptr;
      positions_.push_back(static_cast<int16_t>(input_position));
      status.second_score += edge->second_score;
    }
  }
  // Appending comes after every lookup has succeeded, so a failed lookup leaves nothing in the
  // store.
  const std::optional<uint32_t> offset = path_store_->Append(row_vertex, positions_);
  if (!offset.has_value()) return nullptr;
  status.path_offset = *offset;
  status.path_length = static_cast<uint32_t>(positions_.size());
  status_ = status;
  return &*status_;
}

void AutoCorrector::AddCollectedEdges() {
  // The edges are visited by start vertex, best first, through an order of their positions:
  // sorting the edges themselves would move every token text around.
  order_.resize(collected_.size());
  std::iota(order_.begin(), order_.end(), uint32_t{0});
  const TokenEdgeStartThenScore ranks_before;
  // Ties keep their collection order, as a stable sort would, without its buffer.
  std::sort(order_.begin(), order_.end(), [&](uint32_t a, uint32_t b) {
    if (ranks_before(collected_[a], collected_[b])) return true;
    if (ranks_before(collected_[b], collected_[a])) return false;
    return a < b;
  });
  // The texts already added need only be kept for one start.
  added_.clear();
  int32_t start = -1;
  for (const uint32_t position : order_) {
    const TokenEdge& edge = collected_[position];
    if (edge.start != start) {
      start = edge.start;
      added_.clear();
    }
    // After sorting, the first edge with a text is the best from its start, so later ones with
    // that text are dropped. The same text from another start is kept.
    if (std::find(added_.begin(), added_.end(), edge.output.text) != added_.end()) continue;
    // added_ holds views of the collected texts, so collected_ must not change during the loop.
    added_.push_back(edge.output.text);
    token_lattice_->AddEdge(edge);
  }
}

}  // namespace i18n_input::engine::hmm
