// What the Viterbi search asks of its scoring model. The search keeps path ends (`ViterbiNode`)
// and hands the delegate one candidate extension at a time (`ViterbiPath`); the delegate scores
// it, may reject it, and says how much of a path's past its scores depend on.
#ifndef KEYLATTICE_LATTICE_VITERBI_DECODER_DELEGATE_H_
#define KEYLATTICE_LATTICE_VITERBI_DECODER_DELEGATE_H_

#include <cstdint>

namespace i18n_input::engine::lib::viterbi {

// One scored path end. A path is read by following `prev` back to the root, whose state and
// prev are null. Nodes that others point to never move.
template <typename Edge>
struct ViterbiNode {
  const Edge* state = nullptr;  // the last state of the path
  const ViterbiNode* prev = nullptr;
  float score = 0.0f;
  uint64_t history = 0;  // the model's packed history after this path, in history mode
};

// A candidate extension: `node` holds the new state, with `prev` the path end it extends.
template <typename Edge>
struct ViterbiPath {
  int32_t length = 0;  // the delegate's history length
  const ViterbiNode<Edge>* node = nullptr;
  uint64_t history = 0;  // in history mode the history of node->prev; else 0
};

template <typename Edge>
class ViterbiDecoderDelegate {
 public:
  virtual ~ViterbiDecoderDelegate() = default;

  // The score of appending path.node's state to the path ending at path.node->prev. In history
  // mode `next_history` receives the history after the new state; in chain mode it is null.
  virtual float GetTransitionScore(const ViterbiPath<Edge>& path, uint64_t* next_history) = 0;
  // How many path ends the table of a vertex keeps; asked once per vertex when the search is
  // set up.
  virtual int32_t GetBeamSize(int32_t vertex) = 0;
  // False: the candidate extension is not kept.
  virtual bool IsValidState(const ViterbiPath<Edge>& path) = 0;
  // The history of the root, in history mode.
  virtual uint64_t GetInitialHistoryState() = 0;
  // True: path ends that share a history value are scored alike (history mode); otherwise
  // those that share their last GetHistoryLength() - 1 states (chain mode).
  virtual bool SupportsHistoryState() = 0;
  // The number of states a transition score depends on, the new one included.
  virtual int32_t GetHistoryLength() = 0;
  // True: the state ends paths in the auto-completion table of its end vertex and is never
  // extended.
  virtual bool IsAutoCompletionState(const Edge& state) = 0;
};

}  // namespace i18n_input::engine::lib::viterbi

#endif  // KEYLATTICE_LATTICE_VITERBI_DECODER_DELEGATE_H_
