// Turns what the user enters into the input lattice: a position's worth of scored alternatives
// appended after the last vertex, a single explicit edge, or a bulk input of token sequences laid
// out by the `BulkInputLatticeBuilder`. The token decoders, the correction models and the token
// builder read the lattice; only the input decoder writes it.
#ifndef KEYLATTICE_DECODER_INPUT_INPUT_DECODER_H_
#define KEYLATTICE_DECODER_INPUT_INPUT_DECODER_H_

#include <cstdint>
#include <span>

#include "decoder/input/bulk_input_lattice_builder.h"
#include "decoder/input/input_edge.h"
#include "decoder/input/range.h"
#include "proto/decoder_setting.pb.h"

namespace i18n_input::engine::hmm {

class InputDecoder : public BulkInputLatticeBuilderDelegate {
 public:
  InputDecoder();
  InputDecoder(const InputDecoder&) = delete;
  InputDecoder& operator=(const InputDecoder&) = delete;

  // Adds one edge per alternative from the last vertex to the next and returns the new last
  // vertex (the old one for an empty array). Every alternative of the best score is confident;
  // the others carry the first best one's text as their confident text. Closes a pending bulk
  // input.
  int32_t Append(std::span<const ScoredInput> inputs, uint32_t input_type);

  // Adds one confident edge from `start` to `end`, which must be the last vertex or the next
  // one. Returns the last vertex, or -1 with an ERROR line when the edge is not valid. Closes a
  // pending bulk input.
  int32_t AddInputEdge(int32_t start, int32_t end, const ScoredInput& input, uint32_t input_type);

  // Lays out a bulk input. `range` must be (last, last) for a new bulk input, or (bulk start,
  // last) to replace the final vertex of the pending one; it becomes (bulk start, new last).
  // `first_changed`, when given, receives the first vertex that changed. False when the range is
  // not acceptable or the input exceeds the capacity left by the maximum vertex.
  bool BulkInput(std::span<const SourceTokenSequence> sequences, Range* range,
                 int32_t* first_changed = nullptr);

  // Prunes the dead ends of a finished bulk input; only when `range` ends at the last vertex.
  bool PruneRange(const Range& range);

  // Keeps the vertices before `vertex`; closes a pending bulk input.
  void Truncate(int32_t vertex);

  // Clears the lattice and takes the maximum vertex, the per-vertex edge limit and the trimming
  // switch of the bulk input.
  void ApplyDecoderSetting(const proto::DecoderSetting& setting);

  // Closes a pending bulk input.
  void ResetBulkInput();

  const InputLattice& lattice() const { return lattice_; }
  int32_t max_vertex_count() const { return max_vertex_count_; }

  // Called by the builder only.
  void AddBulkEdge(const SourceToken& token, int32_t parent, int32_t child) override;
  void AppendBulkColumn(std::span<const ColumnEntry> entries, int32_t kept_nodes) override;
  void TruncateNodes(int32_t node_count) override;

 private:
  bool LayOutBulkInput(std::span<const SourceTokenSequence> sequences, Range* range,
                       int32_t* first_changed);

  // The bulk start of no pending bulk input.
  static constexpr int32_t kNoBulkInput = -1;

  InputLattice lattice_;
  BulkInputLatticeBuilder builder_;
  // The vertex at which the pending bulk input began.
  int32_t bulk_start_ = kNoBulkInput;
  int32_t max_vertex_count_ = 0;
  int32_t first_changed_vertex_ = 0;
};

// The position of the first visible edge ending at `vertex` that is confident and keyed; false
// when there is none or the vertex is not in 1 .. last vertex.
bool FindConfidentInputEdge(const InputLattice& lattice, int32_t vertex, uint32_t* index);

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DECODER_INPUT_INPUT_DECODER_H_
