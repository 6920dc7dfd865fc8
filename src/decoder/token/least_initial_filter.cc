/*
 * Thins the token edges that end at one vertex by comparing the count each would give that vertex,
 * using counts kept from earlier calls. Filter runs Select twice, each pass scoring edges against
 * one advisor and lowering its counts as better edges turn up. Truncate has to run before a vertex
 * is filtered afresh, or its old count makes new, costlier edges lose.
 */
#include "decoder/token/least_initial_filter.h"

#include <algorithm>
#include <cstddef>

namespace i18n_input::engine::hmm {
namespace {

constexpr uint8_t kUndecided = 0;
constexpr uint8_t kKept = 2;

int64_t Penalty(uint32_t token_id, int64_t penalty) {
  return (token_id & kTokenDecoderBit21) != 0 ? penalty : 0;
}

// Counts stay small: a vertex's count is at most the number of input edges before it.
int32_t ClampCount(int64_t count) {
  return static_cast<int32_t>(std::clamp<int64_t>(count, -LeastInitialTokenizeAdvisor::kUnknown,
                                                  LeastInitialTokenizeAdvisor::kUnknown));
}

}  // namespace

int32_t LeastInitialTokenizeAdvisor::CountAt(int64_t vertex) const {
  if (vertex < 0 || static_cast<uint64_t>(vertex) >= counts_.size() ||
      counts_[static_cast<size_t>(vertex)] == kUnknown) {
    // An unset vertex reads as vertex + 1, so a first way to it can win: vertex 3 reads as 4, and
    // a marked token from 0 over 3 input edges gives 0 + 3, a cost of 1.
    return ClampCount(vertex + 1);
  }
  return counts_[static_cast<size_t>(vertex)];
}

int32_t LeastInitialTokenizeAdvisor::GetCost(uint32_t token_id, int32_t start, int32_t end,
                                             uint32_t penalty) {
  return ClampCount(int64_t{CountAt(end)} - (CountAt(start) + Penalty(token_id, penalty)));
}

bool LeastInitialTokenizeAdvisor::Update(uint32_t token_id, int32_t start, int32_t end,
                                         int32_t penalty) {
  if (end < 0) return false;
  if (counts_.size() <= static_cast<size_t>(end)) {
    counts_.resize(static_cast<size_t>(end) + 1, kUnknown);
  }
  // Taken after the resize, which may move the storage; CountAt below only reads.
  int32_t& count = counts_[static_cast<size_t>(end)];
  count = std::min(count, ClampCount(CountAt(start) + Penalty(token_id, penalty)));
  return true;
}

void LeastInitialTokenizeAdvisor::Truncate(int32_t vertex) {
  counts_.resize(static_cast<size_t>(std::max(vertex, 1)), kUnknown);
}

void LeastInitialFilter::Filter(std::span<const TokenEdge> edges, std::vector<bool>* keep) {
  marks_.assign(edges.size(), kUndecided);
  for (size_t i = 0; i < edges.size(); ++i) {
    if (static_cast<uint32_t>(edges[i].output.language) != language_) marks_[i] = kKept;
  }
  // Confident winners also enter second_, so the other edges have to equal or beat them. A
  // confident edge that loses stays undecided and is judged again in the second pass.
  Select(edges, /*confident_only=*/true, &first_, &second_);
  Select(edges, /*confident_only=*/false, &second_, nullptr);
  keep->assign(edges.size(), false);
  for (size_t i = 0; i < edges.size(); ++i) (*keep)[i] = marks_[i] == kKept;
}

void LeastInitialFilter::Select(std::span<const TokenEdge> edges, bool confident_only,
                                LeastInitialTokenizeAdvisor* advisor,
                                LeastInitialTokenizeAdvisor* second) {
  chosen_.clear();
  for (size_t i = 0; i < edges.size(); ++i) {
    const TokenEdge& edge = edges[i];
    if (marks_[i] != kUndecided || (confident_only && !edge.confident)) continue;
    const int32_t cost = advisor->GetCost(edge.source.id, edge.start, edge.end, edge.path_length);
    if (cost < 0) continue;
    // A better edge drops the earlier choices and an equal one joins them: with counts 2, 2 and 1,
    // the third clears the first two and stays alone.
    if (cost > 0) chosen_.clear();
    chosen_.push_back(i);
    advisor->Update(edge.source.id, edge.start, edge.end, edge.path_length);
  }
  for (const size_t i : chosen_) {
    marks_[i] = kKept;
    if (second != nullptr) {
      second->Update(edges[i].source.id, edges[i].start, edges[i].end, edges[i].path_length);
    }
  }
}

void LeastInitialFilter::Truncate(int32_t vertex) {
  first_.Truncate(vertex);
  second_.Truncate(vertex);
}

}  // namespace i18n_input::engine::hmm
