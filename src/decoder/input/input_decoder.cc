#include "decoder/input/input_decoder.h"

#include <algorithm>
#include <new>

#include "base/logging.h"

namespace i18n_input::engine::hmm {
namespace {

// Below every score an alternative may have and still be the best of its position.
constexpr float kNoBestScore = -10000.0f;

}  // namespace

InputDecoder::InputDecoder() : builder_(this) {}

int32_t InputDecoder::Append(std::span<const ScoredInput> inputs, uint32_t input_type) {
  ResetBulkInput();
  const int last = lattice_.GetLastVertex();
  const ScoredInput* best = nullptr;
  float best_score = kNoBestScore;
  for (const ScoredInput& input : inputs) {
    if (input.score > best_score) {
      best_score = input.score;
      best = &input;
    }
  }
  try {
    for (const ScoredInput& input : inputs) {
      const bool confident = best != nullptr && input.score == best_score;
      const std::string& confident_text = confident         ? input.input_string
                                          : best != nullptr ? best->input_string
                                                            : std::string();
      lattice_.AddEdge(InputEdge(confident, input_type, input.input_string, confident_text, last,
                                 last + 1, input.score, input.score));
    }
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory appending input at vertex " << last + 1;
  }
  return lattice_.GetLastVertex();
}

int32_t InputDecoder::AddInputEdge(int32_t start, int32_t end, const ScoredInput& input,
                                   uint32_t input_type) {
  const int last = lattice_.GetLastVertex();
  if (start < 0 || start >= end || (end != last && end != last + 1)) {
    LOG(ERROR) << "Invalid input edge start_vertex: " << start << " end_vertex: " << end
               << " largest: " << last;
    return -1;
  }
  ResetBulkInput();
  try {
    lattice_.AddEdge(
        InputEdge(input_type, input.input_string, start, end, input.score, input.score));
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory adding an input edge ending at " << end;
  }
  return lattice_.GetLastVertex();
}

bool InputDecoder::BulkInput(std::span<const SourceTokenSequence> sequences, Range* range,
                             int32_t* first_changed) {
  if (range == nullptr) return false;
  const int last = lattice_.GetLastVertex();
  const bool fresh = range->start == last && range->end == last;
  const bool pending =
      bulk_start_ != kNoBulkInput && range->start == bulk_start_ && range->end == last;
  if (!fresh && !pending) return false;
  if (range->start != bulk_start_) {
    ResetBulkInput();
    bulk_start_ = range->start;
  }
  try {
    return LayOutBulkInput(sequences, range, first_changed);
  } catch (const std::bad_alloc&) {
    // What was laid out so far is dropped with the whole bulk input.
    LOG(ERROR) << "Out of memory laying out bulk input at vertex " << bulk_start_;
    const int start = bulk_start_;
    ResetBulkInput();
    Truncate(start + 1);
    return false;
  }
}

bool InputDecoder::LayOutBulkInput(std::span<const SourceTokenSequence> sequences, Range* range,
                                   int32_t* first_changed) {
  const int64_t capacity = int64_t{max_vertex_count_} - int64_t{lattice_.GetLastVertex()} - 1;
  if (!builder_.Append(sequences, capacity)) return false;
  *range = Range{bulk_start_, lattice_.GetLastVertex()};
  if (first_changed != nullptr) *first_changed = first_changed_vertex_;
  first_changed_vertex_ = 0;
  return true;
}

void InputDecoder::AddBulkEdge(const SourceToken& token, int32_t parent, int32_t child) {
  lattice_.AddEdge(InputEdge(true, kBulkTokenInput, token.text, token.text, bulk_start_ + parent,
                             bulk_start_ + child, 0.0f, 0.0f, kAnyCategory, token.language));
}

void InputDecoder::AppendBulkColumn(std::span<const ColumnEntry> entries, int32_t kept_nodes) {
  first_changed_vertex_ = bulk_start_ + kept_nodes;
  const int final_vertex = lattice_.GetLastVertex() + 1;
  for (const ColumnEntry& entry : entries) {
    lattice_.AddEdge(InputEdge(kKeyedInput, "", bulk_start_ + entry.end_node, final_vertex,
                               entry.score, entry.second_score));
  }
}

void InputDecoder::TruncateNodes(int32_t node_count) {
  const int v = bulk_start_ + node_count;
  if (v < lattice_.vertex_count()) lattice_.Truncate(v);
}

bool InputDecoder::PruneRange(const Range& range) {
  if (range.end != lattice_.GetLastVertex()) return false;
  lattice_.PruneRange(range.start, range.end);
  return true;
}

void InputDecoder::Truncate(int32_t vertex) {
  ResetBulkInput();
  if (vertex < lattice_.vertex_count()) lattice_.Truncate(vertex);
}

void InputDecoder::ApplyDecoderSetting(const proto::DecoderSetting& setting) {
  Truncate(0);
  lattice_.Clear();
  lattice_.set_edge_limit(setting.max_input_edges_per_vertex());
  builder_.set_trim_tail(setting.input_decoder_flag());
  // The last vertex must stay below the one that stands for no vertex.
  max_vertex_count_ = std::clamp(setting.max_input_vertices(), 0, lib::lattice::kNoVertex - 1);
}

void InputDecoder::ResetBulkInput() {
  bulk_start_ = kNoBulkInput;
  builder_.Reset();
}

bool FindConfidentInputEdge(const InputLattice& lattice, int32_t vertex, uint32_t* index) {
  if (index == nullptr || vertex < 1 || vertex > lattice.GetLastVertex()) return false;
  const std::span<const InputEdge> edges = lattice.GetEdges(vertex);
  for (size_t i = 0; i < edges.size(); ++i) {
    if (edges[i].confident && edges[i].input_type == kKeyedInput) {
      *index = static_cast<uint32_t>(i);
      return true;
    }
  }
  return false;
}

}  // namespace i18n_input::engine::hmm
