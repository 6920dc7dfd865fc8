// The token selections the user made, per span of token-lattice vertices. A selection must
// survive later decoding: no token edge may overlap it without being it, and token edges that
// repeat it are marked selected. The engine writes the selections; the token and state decoders
// ask whether an edge is compatible with them, the token builder whether an edge is selected.
#ifndef KEYLATTICE_DECODER_TOKEN_CONFIDENT_PATH_TRACKER_H_
#define KEYLATTICE_DECODER_TOKEN_CONFIDENT_PATH_TRACKER_H_

#include <cstdint>
#include <vector>

#include "decoder/input/range.h"
#include "decoder/token/token_edge.h"
#include "token/token_value.h"

namespace i18n_input::engine::hmm {

class ConfidentPathTracker {
 public:
  // The token lattice is borrowed and must outlive the tracker.
  explicit ConfidentPathTracker(const TokenLattice* token_lattice)
      : token_lattice_(token_lattice) {}

  // Records `value` as a selection of the range. False when the range ends after the token
  // lattice's last vertex, starts before vertex 0, or overlaps another selection without being
  // it. A value with token id 0 records the span but selects nothing.
  bool SelectTokens(const Range& range, const TokenValue& value);

  // Releases every selection that intersects the range; `redecode_from`, when given, receives
  // one after the start of the first one released. False when none was.
  bool UnselectRange(const Range& range, int32_t* redecode_from = nullptr);

  // The range is exactly a recorded selection.
  bool IsRangeSelected(const Range& range) const;
  // The range is exactly a recorded selection or overlaps none.
  bool IsRangeCompatible(const Range& range) const {
    return records_.empty() || IsRangeCompatibleWithRecords(range);
  }
  // The edge repeats a recorded selection with its source token.
  bool IsEdgeSelected(const TokenEdge& edge) const;
  // The edge repeats a selection with its source token, or overlaps none. The decoders ask this
  // of every edge they try, and mostly nothing is selected.
  bool IsEdgeCompatible(const TokenEdge& edge) const {
    return records_.empty() || IsEdgeCompatibleWithRecords(edge);
  }

  // Forgets the selections that end at `vertex` or after it.
  void Truncate(int32_t vertex);

  // Changes whenever the selections may have changed, so that readers can tell their copies of
  // what an edge's selection was are stale.
  uint64_t revision() const { return revision_; }

 private:
  struct Record {
    int32_t start = 0;
    int32_t end = 0;
    std::vector<TokenValue> values;
  };

  bool IsRangeCompatibleWithRecords(const Range& range) const;
  bool IsEdgeCompatibleWithRecords(const TokenEdge& edge) const;

  // The record at `vertex` holds a selection.
  bool HoldsSelection(int32_t vertex) const;
  // The record at `vertex` holds the value as a selection.
  bool HoldsValue(int32_t vertex, const TokenValue& value) const;

  // By end vertex.
  std::vector<Record> records_;
  const TokenLattice* token_lattice_;
  uint64_t revision_ = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DECODER_TOKEN_CONFIDENT_PATH_TRACKER_H_
