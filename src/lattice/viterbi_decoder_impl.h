// The state behind a ViterbiDecoder: one pair of node tables per vertex and the search over
// them. A table is open while path ends are added to it and is finalized (flushed, pruned and
// sorted) before any path is extended from it, so the nodes that later tables point to never
// move: every list reserves its storage when the table is set up.
#ifndef KEYLATTICE_LATTICE_VITERBI_DECODER_IMPL_H_
#define KEYLATTICE_LATTICE_VITERBI_DECODER_IMPL_H_

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <vector>

#include "base/logging.h"
#include "lattice/bounded_best_list.h"
#include "lattice/lattice.h"
#include "lattice/scored_edge_comparator.h"
#include "lattice/viterbi_decoder_delegate.h"

namespace i18n_input::engine::lib::viterbi {

struct ViterbiDecoderOptions {
  int32_t maximum_vertex = 0;      // tables exist for vertices 0 to this one
  int32_t nbest_size = 0;          // N: path ends kept per joint state, and results; 0: no search
  float transition_bonus = 0.0f;   // added to every transition
  float pruning_threshold = 0.0f;  // above 0: path ends this far below a table's best are dropped
  bool keep_nbest = false;         // pruning leaves at least N path ends in a table
};

// One result: the path's score and its states, first to last.
template <typename Edge>
struct NBestPath {
  float score = 0.0f;
  std::vector<const Edge*> states;
};

template <typename Edge>
class ViterbiDecoderImpl {
 public:
  using Node = ViterbiNode<Edge>;

  // Sets up every table; `options.nbest_size` must be above 0. May throw std::bad_alloc.
  ViterbiDecoderImpl(const ViterbiDecoderOptions& options, ViterbiDecoderDelegate<Edge>* delegate);

  void Reset();
  void Truncate(int32_t vertex);
  void Decode(int32_t start, int32_t end, const Edge* state);
  void FinalizeNodeTables(int32_t vertex);
  // May throw std::bad_alloc.
  void GetNBest(int32_t vertex, std::vector<NBestPath<Edge>>* out);
  bool HasPathAt(int32_t vertex) const;

 private:
  struct NodeRanksAbove {
    bool operator()(const Node& a, const Node& b) const {
      return hmm::ScoreRanksAbove(a.score, b.score);
    }
  };
  using NodeList = lattice::BoundedBestList<Node, NodeRanksAbove>;

  // The path ends of one vertex and kind. `top_n` stages the best N extensions of one joint
  // state; flushing moves them into `nbest`, which keeps the best of the vertex.
  struct NodeTable {
    bool sorted = false;  // finalized: nothing is added any more
    NodeList top_n;
    NodeList nbest;
    // The joint state of the nodes in top_n, while it holds any.
    const Edge* group_state = nullptr;
    const Node* group_prev = nullptr;
    uint64_t group_history = 0;

    void Init(uint32_t top_limit, uint32_t nbest_limit) {
      sorted = false;
      top_n.Reset(top_limit);
      nbest.Reset(nbest_limit);
    }
    void Clear() {
      sorted = false;
      top_n.Clear();
      nbest.Clear();
    }
  };

  static constexpr float kLowestScore = std::numeric_limits<float>::lowest();

  // Whether the first k states along two chains are the same states.
  static bool SameChain(const Node* x, const Node* y, int32_t k) {
    for (int32_t i = 0; i < k; ++i) {
      if (x->state != y->state) return false;
      if (x->state == nullptr) return true;  // both at the root
      x = x->prev;
      y = y->prev;
    }
    return true;
  }

  void PlantRoot(uint64_t history);
  static void Flush(NodeTable* table);
  static float BestScore(NodeTable* table);
  void PruneBelow(NodeTable* table, float bound) const;
  void Prune(NodeTable* table, float* bound) const;
  void Sort(NodeTable* table, bool by_history) const;
  void Insert(NodeTable* table, const Node& node) const;
  // Gives `out` exactly `count` paths, keeping the storage of the paths it drops.
  void ResizeResults(size_t count, std::vector<NBestPath<Edge>>* out);

  int32_t maximum_vertex_;
  int32_t history_length_ = 1;
  uint32_t nbest_size_;
  float transition_bonus_;
  float pruning_threshold_;
  uint32_t minimum_kept_;
  bool history_mode_ = false;
  ViterbiDecoderDelegate<Edge>* delegate_;  // not owned
  std::vector<NodeTable> regular_;          // by vertex
  std::vector<NodeTable> completion_;       // by vertex; vertex 0's is never used
  int32_t last_vertex_ = 0;
  NodeList results_;  // scratch of GetNBest
  // State lists of paths that a caller's result no longer holds, kept for the next results.
  std::vector<std::vector<const Edge*>> spare_states_;
};

template <typename Edge>
ViterbiDecoderImpl<Edge>::ViterbiDecoderImpl(const ViterbiDecoderOptions& options,
                                             ViterbiDecoderDelegate<Edge>* delegate)
    : maximum_vertex_(std::clamp(options.maximum_vertex, 0, lattice::kNoVertex - 1)),
      nbest_size_(lattice::ClampEdgeLimit(options.nbest_size)),
      transition_bonus_(options.transition_bonus),
      pruning_threshold_(options.pruning_threshold),
      minimum_kept_(options.keep_nbest ? nbest_size_ : 0),
      delegate_(delegate) {
  regular_.resize(static_cast<size_t>(maximum_vertex_) + 1);
  completion_.resize(static_cast<size_t>(maximum_vertex_) + 1);
  regular_[0].Init(1, 1);
  PlantRoot(0);
  for (int32_t v = 1; v <= maximum_vertex_; ++v) {
    regular_[v].Init(nbest_size_, lattice::ClampEdgeLimit(delegate_->GetBeamSize(v)));
    completion_[v].Init(nbest_size_, nbest_size_);
  }
  results_.Reset(nbest_size_);
  Reset();
}

template <typename Edge>
void ViterbiDecoderImpl<Edge>::PlantRoot(uint64_t history) {
  NodeTable& root = regular_[0];
  root.Clear();
  root.top_n.Add(Node{nullptr, nullptr, 0.0f, history});
  Sort(&root, false);
}

template <typename Edge>
void ViterbiDecoderImpl<Edge>::Reset() {
  history_length_ = delegate_->GetHistoryLength();
  const bool history_mode = delegate_->SupportsHistoryState();
  const uint64_t root_history = history_mode ? delegate_->GetInitialHistoryState() : 0;
  // A model bound in place of another may start from another history: the root follows it.
  if (history_mode != history_mode_ || regular_[0].nbest.counted()[0].history != root_history) {
    history_mode_ = history_mode;
    PlantRoot(root_history);
  }
}

template <typename Edge>
void ViterbiDecoderImpl<Edge>::Truncate(int32_t vertex) {
  for (int32_t t = std::max(vertex, 1); t <= last_vertex_; ++t) {
    regular_[t].Clear();
    completion_[t].Clear();
  }
  last_vertex_ = std::min(last_vertex_, std::max(vertex - 1, 0));
}

template <typename Edge>
void ViterbiDecoderImpl<Edge>::Flush(NodeTable* table) {
  for (const Node& node : table->top_n.counted()) table->nbest.Add(node);
  table->top_n.Clear();
}

template <typename Edge>
float ViterbiDecoderImpl<Edge>::BestScore(NodeTable* table) {
  Flush(table);
  float best = kLowestScore;
  for (const Node& node : table->nbest.counted()) best = hmm::BetterScore(best, node.score);
  return best;
}

template <typename Edge>
void ViterbiDecoderImpl<Edge>::PruneBelow(NodeTable* table, float bound) const {
  table->nbest.RemoveWorstWhile(minimum_kept_, [bound](const Node& worst) {
    return hmm::ScoreRanksAbove(bound, worst.score);
  });
}

// With a pruning threshold, drops the path ends below the table's best minus the threshold, or
// below *bound when that is higher; *bound becomes the bound used.
template <typename Edge>
void ViterbiDecoderImpl<Edge>::Prune(NodeTable* table, float* bound) const {
  if (!(pruning_threshold_ > 0.0f)) return;
  *bound = hmm::BetterScore(*bound, BestScore(table) - pruning_threshold_);
  PruneBelow(table, *bound);
}

template <typename Edge>
void ViterbiDecoderImpl<Edge>::Sort(NodeTable* table, bool by_history) const {
  Flush(table);
  const std::span<Node> nodes = table->nbest.ReorderCounted();
  if (by_history) {
    std::sort(nodes.begin(), nodes.end(), [](const Node& a, const Node& b) {
      if (a.history != b.history) return a.history < b.history;
      return hmm::ScoreRanksAbove(a.score, b.score);
    });
  } else {
    // Path ends that share their last n - 1 states become neighbours, the best first.
    const int32_t depth = history_length_ - 1;
    std::sort(nodes.begin(), nodes.end(), [depth](const Node& a, const Node& b) {
      const Node* x = &a;
      const Node* y = &b;
      for (int32_t i = 0; i < depth; ++i) {
        if (x->state != y->state) return std::less<const Edge*>()(x->state, y->state);
        if (x->state == nullptr) break;
        x = x->prev;
        y = y->prev;
      }
      return hmm::ScoreRanksAbove(a.score, b.score);
    });
  }
  table->sorted = true;
}

// Stages a new path end; the staged ends of another joint state are flushed first, so that the
// staging list only ever ranks path ends whose futures score alike.
template <typename Edge>
void ViterbiDecoderImpl<Edge>::Insert(NodeTable* table, const Node& node) const {
  const bool same_group =
      table->top_n.count() > 0 &&
      (history_mode_ ? node.history == table->group_history
                     : node.state == table->group_state &&
                           SameChain(node.prev, table->group_prev, history_length_ - 2));
  if (!same_group) {
    Flush(table);
    table->group_state = node.state;
    table->group_prev = node.prev;
    table->group_history = node.history;
  }
  table->top_n.Add(node);
}

template <typename Edge>
void ViterbiDecoderImpl<Edge>::Decode(int32_t start, int32_t end, const Edge* state) {
  if (start >= end || start < 0) {
    LOG(ERROR) << "Invalid vertex range: " << start << ", " << end;
    return;
  }
  if (end > maximum_vertex_) {
    LOG(WARNING) << "Ignore vertex range: " << start << ", " << end;
    return;
  }
  if (state == nullptr) {
    LOG(ERROR) << "No state to decode over " << start << ", " << end;
    return;
  }
  NodeTable& from = regular_[start];
  if (!from.sorted) {
    float bound = kLowestScore;
    Prune(&from, &bound);
    Sort(&from, false);
  }
  if (from.nbest.count() == 0) return;
  NodeTable& to = delegate_->IsAutoCompletionState(*state) ? completion_[end] : regular_[end];
  if (to.sorted) return;

  // A transition score depends on the new state and the last n - 1 states before it (or on the
  // history value), so consecutive start nodes that share those reuse it.
  const Node* scored = nullptr;
  bool valid = false;
  float transition = 0.0f;
  uint64_t next_history = 0;
  for (const Node& prev : from.nbest.counted()) {
    Node node{state, &prev, prev.score, 0};
    const bool rescore = scored == nullptr || nbest_size_ == 1 ||
                         (history_mode_ ? prev.history != scored->history
                                        : !SameChain(&prev, scored, history_length_ - 1));
    if (rescore) {
      const ViterbiPath<Edge> path{history_length_, &node, history_mode_ ? prev.history : 0};
      valid = delegate_->IsValidState(path);
      if (valid) {
        next_history = 0;
        transition = delegate_->GetTransitionScore(path, history_mode_ ? &next_history : nullptr);
      }
      scored = &prev;
    }
    if (!valid) continue;
    node.score = prev.score + transition + transition_bonus_;
    node.history = history_mode_ ? next_history : 0;
    Insert(&to, node);
  }
  last_vertex_ = std::max(last_vertex_, end);
}

template <typename Edge>
void ViterbiDecoderImpl<Edge>::FinalizeNodeTables(int32_t vertex) {
  const int32_t last = std::min(vertex, last_vertex_);
  for (int32_t t = 1; t <= last; ++t) {
    // The completions of a vertex are pruned against the better bound of its two tables when
    // both are finalized together.
    float bound = kLowestScore;
    if (!regular_[t].sorted) {
      Prune(&regular_[t], &bound);
      Sort(&regular_[t], history_mode_);
    }
    if (!completion_[t].sorted) {
      Prune(&completion_[t], &bound);
      Sort(&completion_[t], history_mode_);
    }
  }
}

template <typename Edge>
void ViterbiDecoderImpl<Edge>::GetNBest(int32_t vertex, std::vector<NBestPath<Edge>>* out) {
  if (vertex <= 0 || vertex > last_vertex_) {
    ResizeResults(0, out);
    return;
  }
  const NodeTable& regular = regular_[vertex];
  const NodeTable& completion = completion_[vertex];
  uint32_t count = regular.sorted ? std::min(nbest_size_, regular.nbest.count()) : 0;
  if (completion.sorted) count = std::min(nbest_size_, count + completion.nbest.count());
  if (count == 0) {
    ResizeResults(0, out);
    return;
  }
  results_.Reset(count);
  if (regular.sorted) {
    for (const Node& node : regular.nbest.counted()) results_.Add(node);
  }
  if (completion.sorted) {
    for (const Node& node : completion.nbest.counted()) results_.Add(node);
  }
  const std::span<Node> best = results_.ReorderCounted();
  std::sort(best.begin(), best.end(), NodeRanksAbove());
  ResizeResults(best.size(), out);
  for (size_t i = 0; i < best.size(); ++i) {
    NBestPath<Edge>& path = (*out)[i];
    path.score = best[i].score;
    size_t length = 0;
    for (const Node* node = &best[i]; node->state != nullptr; node = node->prev) ++length;
    path.states.resize(length);
    for (const Node* node = &best[i]; node->state != nullptr; node = node->prev) {
      path.states[--length] = node->state;
    }
  }
}

// The paths of an earlier call keep their memory: a caller that reuses `out` allocates nothing,
// and each path allocates once. Paths beyond this call's count lend their storage to the spare
// lists, from which a later call of more paths takes it back.
template <typename Edge>
void ViterbiDecoderImpl<Edge>::ResizeResults(size_t count, std::vector<NBestPath<Edge>>* out) {
  while (out->size() > count) {
    spare_states_.push_back(std::move(out->back().states));
    out->pop_back();
  }
  while (out->size() < count) {
    out->emplace_back();
    if (!spare_states_.empty()) {
      out->back().states = std::move(spare_states_.back());
      spare_states_.pop_back();
    }
  }
}

template <typename Edge>
bool ViterbiDecoderImpl<Edge>::HasPathAt(int32_t vertex) const {
  if (vertex <= 0 || vertex > last_vertex_) return false;
  return regular_[vertex].nbest.count() > 0 || completion_[vertex].nbest.count() > 0;
}

}  // namespace i18n_input::engine::lib::viterbi

#endif  // KEYLATTICE_LATTICE_VITERBI_DECODER_IMPL_H_
