// Once the user has converted part of the input, a new state that starts inside the converted
// range is useful only when it agrees with what was converted. The state filter decides this
// and tells how much of a state's text is new. It reads the converted paths from the
// state-lattice tracker and caches their text by start vertex.
//
// It also remembers the output texts of the states it was asked about (StateOutputCache). The
// engine resets the filter whenever it cuts the state lattice back, which is when states may
// change.
#ifndef KEYLATTICE_DECODER_STATE_STATE_COMPATIBLE_FILTER_H_
#define KEYLATTICE_DECODER_STATE_STATE_COMPATIBLE_FILTER_H_

#include <cstdint>
#include <map>
#include <string>

#include "decoder/input/range.h"
#include "decoder/state/decoding_state.h"
#include "decoder/state/state_lattice_tracker.h"
#include "decoder/state/state_output_cache.h"

namespace i18n_input::engine::hmm {

class StateCompatibleFilterInterface {
 public:
  virtual ~StateCompatibleFilterInterface() = default;
  // Whether the state may join the converted input: it starts at the converted end, or it
  // starts inside the converted range, could be tracked, and its text extends what was
  // converted over its span.
  virtual bool IsCompatible(const DecodingState& state) = 0;
  // The part of the state's text beyond what was converted over its span; empty when its text
  // does not begin with that.
  virtual std::string GetUncommittedOutput(const DecodingState& state) = 0;
  // Changes whenever what `GetUncommittedOutput` answers for an unchanged state may have
  // changed since the last call, resets of the filter aside (its output cache counts those).
  virtual uint64_t OutputRevision() = 0;
};

class StateCompatibleFilter : public StateCompatibleFilterInterface {
 public:
  // The tracker is borrowed; without one no state is compatible.
  explicit StateCompatibleFilter(const StateLatticeTracker* tracker)
      : tracker_(tracker), outputs_(tracker != nullptr ? tracker->state_lattice() : nullptr) {}

  // Forgets the cached converted texts and state outputs; the engine calls it whenever it cuts
  // its lattices back.
  void Reset();

  bool IsCompatible(const DecodingState& state) override;
  std::string GetUncommittedOutput(const DecodingState& state) override;
  uint64_t OutputRevision() override;

  // What the filter remembers of the states' texts and keys; the candidate list reads its keys
  // there too. Reset with the filter.
  StateOutputCache* output_cache() { return &outputs_; }

 private:
  // The end of the converted range; 0 without a tracker.
  int ConvertedEnd() const;
  // The converted text over the range, cached under its start vertex: ranges with the same
  // start share the text of the first one asked for, until the cache is reset or the tracker
  // changes what it tracks.
  const std::string& ConvertedText(const Range& range);
  const StateLatticeTracker* tracker_;
  std::map<int32_t, std::string> converted_;
  // The tracker's revision that the cache was filled under.
  uint64_t cached_revision_ = 0;
  // What `OutputRevision` last saw of the tracker, and its count of the changes.
  int seen_converted_end_ = 0;
  uint64_t seen_tracker_revision_ = 0;
  uint64_t output_revision_ = 0;
  StateOutputCache outputs_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DECODER_STATE_STATE_COMPATIBLE_FILTER_H_
