// The composition is what the engine shows as the current conversion of the input: a row of
// segments from vertex 0 on. The composition manager rebuilds that row after each decoding pass
// (from the best Viterbi path, from one state, or from a chosen candidate) and tells its delegate
// every time the row changes.
#ifndef KEYLATTICE_ENGINE_COMPOSITION_MANAGER_H_
#define KEYLATTICE_ENGINE_COMPOSITION_MANAGER_H_

#include <functional>
#include <vector>

#include "decoder/input/input_edge.h"
#include "decoder/input/range.h"
#include "decoder/state/decoding_state.h"
#include "decoder/state/state_decoding_context.h"
#include "decoder/state/state_lattice_tracker.h"
#include "engine/segment.h"
#include "engine/segment_cache.h"
#include "lattice/viterbi_decoder.h"

namespace i18n_input::engine::hmm {

class Candidate;
class CompositionManager;

class CompositionManagerDelegate {
 public:
  virtual ~CompositionManagerDelegate() = default;
  // The manager's segments changed; the delegate may read them until the next call.
  virtual void OnCompositionChanged(const CompositionManager& manager) = 0;
};

class CompositionManager {
 public:
  using StateViterbiDecoder = lib::viterbi::ViterbiDecoder<DecodingState>;

  // Everything is borrowed. The Viterbi decoder and the delegate may be null.
  CompositionManager(const InputLattice* input_lattice, const StateLattice* state_lattice,
                     StateViterbiDecoder* viterbi_decoder, const StateLatticeTracker* tracker,
                     const SegmentBuilder* segment_builder, CompositionManagerDelegate* delegate);
  CompositionManager(const CompositionManager&) = delete;
  CompositionManager& operator=(const CompositionManager&) = delete;

  // Empties the composition and notifies.
  void Clear();
  // The segments of the best Viterbi path to the state lattice's last vertex, or else of a path
  // of states through what is tracked, then the input stretch after them. Always true.
  bool Reset();
  // The one segment of the state (no input stretch). Always true.
  bool SetFromState(const DecodingState& state);
  // The segments of a path through the candidate and what is tracked, then the input stretch.
  // Nothing changes, and nobody is told, when the composition already shows the candidate.
  // Always true.
  bool SetFromCandidate(const Candidate& candidate);

  // (0, end of the last segment); (0, 0) without segments.
  Range GetConvertedRange() const;
  // Whether a segment starts at the candidate's start and the segments from there show its
  // state, or the states of its first sequence, one by one.
  bool IsShowingCandidate(const Candidate& candidate) const;
  // Whether the candidate continues what the tracker holds: it starts at the converted end, or
  // its states up to there are the tracked ones.
  bool IsCandidateCompatibleWithTracked(const Candidate& candidate) const;

  int GetSegmentCount() const { return static_cast<int>(segments_.size()); }
  // Null for an index outside the segments.
  const Segment* GetSegment(int index) const;
  const std::vector<Segment>& segments() const { return segments_; }

 private:
  using StatePath = std::vector<const DecodingState*>;

  // Empties the composition (telling the delegate when `show_empty`), builds the new one and
  // tells the delegate; out of memory, the composition stays empty.
  void Rebuild(bool show_empty, const std::function<void()>& build);
  // A path of states from vertex 0 through what is tracked to the last vertex; empty when the
  // state lattice does not connect them.
  void CollectStatePath(StatePath* path) const;
  void CollectStatePathWithCandidate(const Candidate& candidate, StatePath* path) const;
  // Appends the tracked states over the range, when it is not empty.
  void AppendTrackedStates(int start, int end, StatePath* path) const;
  void AppendStateSegments(const StatePath& path);
  // Appends the segment of the input after the last segment, when there is such input.
  void AppendInputStretch();
  void Notify();

  std::vector<Segment> segments_;
  const InputLattice* input_lattice_;
  const StateLattice* state_lattice_;
  StateViterbiDecoder* viterbi_decoder_;
  const StateLatticeTracker* tracker_;
  const SegmentBuilder* segment_builder_;
  CompositionManagerDelegate* delegate_;
  // Scratch of the rebuilds, kept between keys.
  std::vector<lib::viterbi::NBestPath<DecodingState>> paths_;
  StatePath path_;
  // The segments of the last rebuild, for the next one.
  SegmentCache cache_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_ENGINE_COMPOSITION_MANAGER_H_
