#include "decoder/state/state_decoder.h"

#include <algorithm>
#include <new>
#include <span>
#include <utility>

#include "base/logging.h"
#include "decoder/state/sub_state_decoder_registry.h"
#include "lattice/scored_edge_comparator.h"

namespace i18n_input::engine::hmm {
namespace {

using lib::lattice::kNoVertex;
using SubSetting = proto::SubStateDecoderSetting;

}  // namespace

StateDecoder::StateDecoder(const TokenLattice* token_lattice,
                           const GenerationModelInterface* generation_model,
                           const GenerationModelInterface* completion_model,
                           const SeparatorManager* separators, StateViterbiDecoder* viterbi_decoder,
                           const ConfidentPathTracker* confident_path_tracker,
                           lib::lattice::LatticeBestPathFromStartRecorder* from_start_recorder,
                           lib::lattice::LatticeBestPathToEndRecorder* to_end_recorder)
    : generation_model_(generation_model),
      completion_model_(completion_model),
      viterbi_decoder_(viterbi_decoder) {
  context_.token_lattice = token_lattice;
  context_.separators = separators;
  context_.confident_path_tracker = confident_path_tracker;
  context_.from_start_recorder = from_start_recorder;
  context_.to_end_recorder = to_end_recorder;
  context_.state_lattice = &state_lattice_;
  context_.path_store = &path_store_;
}

StateDecoder::~StateDecoder() = default;

void StateDecoder::ApplyDecoderSetting(const proto::DecoderSetting& setting) {
  state_lattice_.Truncate(0);
  state_lattice_.set_edge_limit(setting.max_state_edges_per_vertex());
  options_ = StateDecoderOptions::FromSetting(setting);
  sub_decoders_.clear();
  for (const SubSetting& sub_setting : setting.sub_state_decoder()) {
    std::unique_ptr<StateDecoderBase> decoder = CreateSubDecoder(sub_setting);
    if (!decoder) continue;
    try {
      sub_decoders_.push_back(std::move(decoder));
    } catch (const std::bad_alloc&) {
      LOG(ERROR) << "Out of memory keeping a sub-state decoder";
    }
  }
  if (token_dictionary_ != nullptr) {
    for (const auto& decoder : sub_decoders_) decoder->SetTokenDictionary(token_dictionary_);
  }
}

std::unique_ptr<StateDecoderBase> StateDecoder::CreateSubDecoder(const SubSetting& setting) {
  // The current model goes to the new decoder, which then needs no SetGenerationModel.
  const SubStateDecoderArgs args{context_,         generation_model_, completion_model_,
                                 viterbi_decoder_, token_builder_,    options_,
                                 setting};
  std::unique_ptr<StateDecoderBase> decoder;
  try {
    decoder = CreateSubStateDecoder(args);
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory creating a sub-state decoder of type " << setting.type();
    return nullptr;
  }
  if (!decoder) LOG(ERROR) << "Unkown decoder type : " << setting.type();
  return decoder;
}

void StateDecoder::SetGenerationModel(const GenerationModelInterface* model) {
  generation_model_ = model;
  for (const auto& decoder : sub_decoders_) decoder->SetGenerationModel(model);
}

void StateDecoder::SetTokenDictionary(const TokenDictionaryInterface* dictionary) {
  token_dictionary_ = dictionary;
  for (const auto& decoder : sub_decoders_) decoder->SetTokenDictionary(dictionary);
}

void StateDecoder::DecodeFrom(int vertex) {
  vertex = std::clamp(vertex, 0, kNoVertex - 1);
  // The pass rebuilds the lattice from `vertex` on, so the lattice ends where the states kept
  // before it end, as it would had the input been typed up to here: a cut that leaves vertices
  // without states at its end would give the composition and the Viterbi search a last vertex
  // that nothing reaches.
  CutBack(vertex);
  CutBack(EndOfKeptStates());
  // The token pass reports where the token lattice ended, so a pass never starts past a vertex
  // that the sub-state decoders have not seen.
  const int last = context_.token_lattice->GetLastVertex();
  for (int w = vertex; w <= last; ++w) {
    for (const auto& decoder : sub_decoders_) decoder->Decode(w);
  }
  ReorderFrom(vertex);
}

void StateDecoder::FinishDecoding(int vertex, int* first_changed_vertex) {
  int first = kNoVertex;
  for (const auto& decoder : sub_decoders_) {
    int changed = kNoVertex;
    decoder->FinishDecoding(vertex, &changed);
    first = std::min(first, changed);
  }
  ReorderFrom(first);
  if (first_changed_vertex != nullptr) *first_changed_vertex = first;
}

void StateDecoder::Truncate(int vertex) {
  CutBack(vertex);
  for (const auto& decoder : sub_decoders_) decoder->Truncate(vertex);
}

void StateDecoder::CutBack(int vertex) {
  if (vertex < 0 || vertex >= state_lattice_.vertex_count()) return;
  state_lattice_.Truncate(vertex);
  path_store_.Truncate(vertex);
}

int StateDecoder::EndOfKeptStates() const {
  int end = state_lattice_.vertex_count();
  while (end > 0 && state_lattice_.GetEdgeCount(end - 1) == 0) --end;
  return end;
}

bool StateDecoder::PruneRange(const Range& range) {
  if (range.end != state_lattice_.GetLastVertex()) return false;
  state_lattice_.PruneRange(range.start, range.end);
  return true;
}

LatticePathIterator<TokenEdge> StateDecoder::GetPathIterator(const DecodingState& state) const {
  return context_.PathOf(state);
}

void StateDecoder::ReorderFrom(int vertex) {
  const size_t best = options_.best_states_per_vertex;
  if (best == 0) return;
  const int end = std::min(context_.token_lattice->vertex_count(), state_lattice_.vertex_count());
  for (int w = std::max(vertex, 0); w < end; ++w) {
    if (state_lattice_.GetEdgeCount(w) > best) {
      MoveBestStatesToFront(state_lattice_.ReorderEdges(w), best);
    }
  }
}

// A partial selection in place: the first `count` positions become a heap of the best states,
// its top the worst of them; every later state that ranks above the top takes the top's place
// in the heap, and the top moves behind the heap.
void MoveBestStatesToFront(std::span<DecodingState> states, size_t count) {
  if (count == 0 || states.size() <= count) return;
  const ScoredEdgeComparator ranks_above;
  const auto heap = states.begin();
  std::make_heap(heap, heap + count, ranks_above);
  for (size_t j = count; j < states.size(); ++j) {
    if (!ranks_above(states[j], states[0])) continue;
    std::swap(states[j], states[count]);
    std::pop_heap(heap, heap + count, ranks_above);
    std::swap(states[count - 1], states[count]);
    std::push_heap(heap, heap + count, ranks_above);
  }
}

}  // namespace i18n_input::engine::hmm
