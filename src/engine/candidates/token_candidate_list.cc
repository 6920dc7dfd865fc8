/*
 * Gathers the alternative tokens for a range and ranks them as entries by text.
 * TokenEdgeStartIterator finds the edges leaving the range start, and Fill then filters them,
 * removes repeats, scores and sorts them, and groups equal texts. The order of these steps
 * matters: grouping after the sort makes an entry rank by its best edge. The new entries are built
 * aside and replace entries_ at the end, and the getters read from there.
 */
#include "engine/candidates/token_candidate_list.h"

#include <algorithm>
#include <map>
#include <new>
#include <tuple>

#include "base/logging.h"
#include "lattice/scored_edge_comparator.h"

namespace i18n_input::engine::hmm {

TokenEdgeStartIterator::TokenEdgeStartIterator(const TokenLattice* lattice, int32_t start)
    : lattice_(lattice),
      start_(start),
      last_(lattice != nullptr ? lattice->GetLastVertex() : 0),
      end_(std::max(start + 1, 1)) {
  Find();
}

void TokenEdgeStartIterator::Next() {
  if (edge_ == nullptr) return;
  ++position_;
  Find();
}

// Edges are stored by end vertex, so finding those with a given start means scanning each later
// vertex. position_ goes back to 0 whenever end_ advances, also past an unconnected vertex. Next
// steps position_ first, or the same edge would be found again.
void TokenEdgeStartIterator::Find() {
  edge_ = nullptr;
  if (lattice_ == nullptr) return;
  for (; end_ <= last_; ++end_, position_ = 0) {
    if (!lattice_->IsConnected(end_, last_)) continue;
    const std::span<const TokenEdge> edges = lattice_->GetEdges(end_);
    for (; position_ < static_cast<int64_t>(edges.size()); ++position_) {
      if (edges[position_].start == start_) {
        edge_ = &edges[position_];
        return;
      }
    }
  }
}

TokenCandidateList::TokenCandidateList(
    const TokenLattice* token_lattice,
    const LatticePathIteratorFactory<TokenEdge, InputEdge>* token_decoder,
    TokenStringProviderInterface* string_provider,
    lib::lattice::LatticeBestPathToEndRecorder* recorder,
    const TokenCandidateStrategyScoreProvider* score_provider)
    : token_lattice_(token_lattice),
      token_decoder_(token_decoder),
      string_provider_(string_provider),
      recorder_(recorder),
      score_provider_(score_provider) {}

// If the copy fails, no language is excluded, so more tokens are offered rather than fewer.
void TokenCandidateList::SetLanguages(const std::vector<int32_t>& languages) {
  try {
    excluded_languages_ = languages;
  } catch (const std::bad_alloc&) {
    excluded_languages_.clear();
    LOG(ERROR) << "Out of memory setting the excluded token candidate languages";
  }
}

// The first edge with text that the path iterator yields decides; edges without text are passed
// over. With no such edge, or no token decoder, the answer is false and Fill keeps the token.
bool TokenCandidateList::IsFromBulkTokenInput(const TokenEdge& edge) const {
  if (token_decoder_ == nullptr) return false;
  for (LatticePathIterator<InputEdge> it = token_decoder_->GetPathIterator(edge); !it.Done();
       it.Next()) {
    if (!it.edge().text.empty()) return it.edge().input_type == kBulkTokenInput;
  }
  return false;
}

bool TokenCandidateList::Fill(const Range& range) {
  if (token_lattice_ == nullptr || range.end > token_lattice_->GetLastVertex()) return false;
  try {
    // Collect the edges from the range start that end within the range.
    std::vector<const TokenEdge*> edges;
    for (TokenEdgeStartIterator it(token_lattice_, range.start); !it.Done(); it.Next()) {
      const TokenEdge& edge = it.edge();
      if (edge.end > range.end) continue;
      const bool excluded = std::find(excluded_languages_.begin(), excluded_languages_.end(),
                                      edge.output.language) != excluded_languages_.end();
      if (excluded && IsFromBulkTokenInput(edge)) continue;
      edges.push_back(&edge);
    }

    // One edge for each end vertex and source token.
    const auto repeat_key = [](const TokenEdge* e) {
      return std::make_tuple(e->end, e->source.language, e->source.id, e->source.flag);
    };
    // std::unique removes only adjacent repeats, hence the sort by the same key. Being stable, it
    // lets the edge met first in the lattice survive, whatever its scores.
    std::stable_sort(edges.begin(), edges.end(), [&](const TokenEdge* a, const TokenEdge* b) {
      return repeat_key(a) < repeat_key(b);
    });
    edges.erase(std::unique(edges.begin(), edges.end(),
                            [&](const TokenEdge* a, const TokenEdge* b) {
                              return repeat_key(a) == repeat_key(b);
                            }),
                edges.end());

    // Best first: the strategy's bonus, then the best path through the edge, then the longer
    // text, then the smaller text.
    CachedTokenStringProvider texts(string_provider_);
    struct Keyed {
      float bonus;
      float path_score;
      const std::string* text;
      const TokenEdge* edge;
    };
    // Scores and texts are looked up once per edge, ahead of the sort. The text pointers lead into
    // `texts`, which must therefore outlive `keyed`.
    std::vector<Keyed> keyed;
    keyed.reserve(edges.size());
    for (const TokenEdge* edge : edges) {
      const float bonus = score_provider_ != nullptr ? score_provider_->GetScore(*edge) : 0.0f;
      const float best = recorder_ != nullptr ? recorder_->GetBestScore(edge->end) : 0.0f;
      keyed.push_back({bonus, best + edge->second_score, &texts.Get(*edge), edge});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
      if (a.bonus != b.bonus) return ScoreRanksAbove(a.bonus, b.bonus);
      if (a.path_score != b.path_score) return ScoreRanksAbove(a.path_score, b.path_score);
      if (a.text->size() != b.text->size()) return a.text->size() > b.text->size();
      return *a.text < *b.text;
    });

    // One entry per text.
    std::vector<Entry> entries;
    std::map<std::string, size_t> by_text;
    for (const Keyed& k : keyed) {
      // The map holds positions, which stay right while `entries` grows. An edge whose text is
      // known joins that entry only if it spans the same vertices: after "ab" from 0 to 2, another
      // "ab" from 0 to 3 is logged and left out.
      const auto [it, added] = by_text.emplace(*k.text, entries.size());
      if (added) {
        entries.push_back({*k.text, {*k.edge}});
        continue;
      }
      const TokenEdge& first = entries[it->second].edges.front();
      if (first.start == k.edge->start && first.end == k.edge->end) {
        entries[it->second].edges.push_back(*k.edge);
      } else {
        LOG(ERROR) << "Different range is not expected";
      }
    }
    entries_ = std::move(entries);
  } catch (const std::bad_alloc&) {
    entries_.clear();
    LOG(ERROR) << "Out of memory filling the token candidate list up to vertex " << range.end;
  }
  return !entries_.empty();
}

std::string TokenCandidateList::GetString(int32_t index) const {
  if (index < 0 || index >= GetCount()) return "";
  return entries_[index].text;
}

// Source pointers are appended without clearing the vector, and they point into entries_, so they
// last only until the next successful Fill or Clear.
bool TokenCandidateList::GetEntry(int32_t index, Range* range,
                                  std::vector<const TokenValue*>* sources) const {
  if (index < 0 || index >= GetCount() || entries_[index].edges.empty()) return false;
  const Entry& entry = entries_[index];
  if (range != nullptr) *range = {entry.edges.front().start, entry.edges.front().end};
  if (sources != nullptr) {
    for (const TokenEdge& edge : entry.edges) sources->push_back(&edge.source);
  }
  return true;
}

}  // namespace i18n_input::engine::hmm
