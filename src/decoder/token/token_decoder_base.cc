/*
 * Keeps a token lattice, the store of input paths behind its edges, and the optional recorders,
 * filter and corrector cut back to the same vertex. A decoding pass begins with BeginDecoding,
 * which cuts them through the virtual Truncate. Edges then enter through AddTokenEdge or
 * AddTokenEdges, and the recorders hear of an edge only once the lattice has accepted it.
 * ExpandTokenEdge turns one matched edge into a list of edges but adds none itself.
 * ApplyDecoderSetting empties this state before it replaces the filter and the corrector.
 */
#include "decoder/token/token_decoder_base.h"

#include <algorithm>
#include <new>

#include "base/logging.h"
#include "proto/token_expander_metadata.pb.h"

namespace i18n_input::engine::hmm {

TokenDecoderBase::TokenDecoderBase(const InputLattice& input_lattice,
                                   const SeparatorManager& separators,
                                   LatticeBestPathToEndRecorder* first_recorder,
                                   LatticeBestPathToEndRecorder* second_recorder)
    : input_lattice_(input_lattice),
      separators_(separators),
      first_recorder_(first_recorder),
      second_recorder_(second_recorder) {}

TokenDecoderBase::~TokenDecoderBase() = default;

LatticePathIterator<InputEdge> TokenDecoderBase::GetPathIterator(const TokenEdge& edge) const {
  return LatticePathIterator<InputEdge>(
      edge.end, path_store_.GetPath(edge.end, edge.path_offset, edge.path_length), &input_lattice_);
}

void TokenDecoderBase::Truncate(int32_t vertex) {
  if (vertex < token_lattice_.vertex_count()) token_lattice_.Truncate(vertex);
  // The rows go even past the lattice's end: a path may be stored for edges that were refused.
  path_store_.Truncate(vertex);
  if (second_recorder_ != nullptr) second_recorder_->Truncate(vertex);
  if (first_recorder_ != nullptr) first_recorder_->Truncate(vertex);
  if (filter_ != nullptr) filter_->Truncate(vertex);
  if (corrector_ != nullptr) corrector_->Truncate(vertex);
}

int32_t TokenDecoderBase::BeginDecoding(int32_t vertex) {
  // A negative vertex counts as 0. With a lattice of 4 vertices, a request for 7 leaves the
  // lattice alone, cuts the other stores at 7 and returns 4.
  vertex = std::max(vertex, 0);
  Truncate(vertex);
  // Past the token lattice's end nothing was decoded into states either.
  return std::min(vertex, token_lattice_.vertex_count());
}

void TokenDecoderBase::SetCorrectorTokenDictionary(const TokenDictionaryInterface* dictionary) {
  // Kept even while there is no corrector, because ApplyDecoderSetting hands it to the one it
  // makes later.
  corrector_token_dictionary_ = dictionary;
  if (corrector_ != nullptr) corrector_->SetTokenDictionary(dictionary);
}

void TokenDecoderBase::SetTokenExpanderManager(const TokenExpanderManager* manager) {
  // Dropped first, so a null manager or a failed allocation leaves no expander, and
  // ExpandTokenEdge then passes edges through unchanged.
  expander_.reset();
  if (manager == nullptr) return;
  try {
    expander_ = manager->NewIterator({proto::TokenExpanderMetaData::PRIMARY_DECODING_EXPANDER,
                                      proto::TokenExpanderMetaData::SECONDARY_DECODING_EXPANDER});
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory taking the token expanders";
  }
}

void TokenDecoderBase::ApplyDecoderSetting(const proto::DecoderSetting& setting) {
  // Runs while the old filter and corrector still exist, so they and the recorders are cut back
  // with the lattice.
  Truncate(0);
  token_lattice_.Clear();
  token_lattice_.set_edge_limit(setting.max_token_edges_per_vertex());
  filter_.reset();
  corrector_.reset();
  try {
    if (setting.least_initial_filtering()) {
      filter_ = std::make_unique<LeastInitialFilter>(
          static_cast<uint32_t>(setting.least_initial_parameter()));
    }
    keep_marked_expansions_ = setting.max_substituted_tokens();
    // A beam of 0 or less keeps edges out of the second recorder; AddTokenEdge tests this flag.
    record_score_ = setting.state_beam() > 0.0f;
    const proto::CorrectorSetting& corrector = setting.corrector();
    if (setting.has_corrector() && corrector.has_correction_model() &&
        corrector.has_correction_model_setting()) {
      corrector_ = std::make_unique<AutoCorrector>(
          input_lattice_, separators_, corrector_token_dictionary_, &path_store_, &token_lattice_,
          corrector.correction_model(), corrector.correction_model_setting(),
          corrector.max_correction_cost(), corrector.track_correction_counts());
    }
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory applying the token decoder setting";
  }
}

bool TokenDecoderBase::PruneRange(const Range& range) {
  if (range.end != token_lattice_.GetLastVertex()) return false;
  token_lattice_.PruneRange(range.start, range.end);
  return true;
}

void TokenDecoderBase::AddTokenEdge(const TokenEdge& edge) {
  if (!token_lattice_.AddEdge(edge)) return;
  if (first_recorder_ != nullptr) {
    first_recorder_->AddEdge(edge.start, edge.end, edge.second_score);
  }
  if (record_score_ && second_recorder_ != nullptr) second_recorder_->AddEdge(edge);
}

void TokenDecoderBase::AddTokenEdges(std::span<const TokenEdge> edges) {
  if (filter_ == nullptr) {
    for (const TokenEdge& edge : edges) AddTokenEdge(edge);
    return;
  }
  filter_->Filter(edges, &keep_);
  // An edge without an answer is dropped: with 3 edges and 2 answers, the third is not added.
  for (size_t i = 0; i < edges.size() && i < keep_.size(); ++i) {
    if (keep_[i]) AddTokenEdge(edges[i]);
  }
}

// `edge` must not be an element of `out`, which is cleared before the edge is read.
void TokenDecoderBase::ExpandTokenEdge(const TokenEdge& edge, std::vector<TokenEdge>* out) {
  out->clear();
  if (expander_ == nullptr) {
    out->push_back(edge);
    return;
  }
  // With an expander, the matched edge itself survives only if its own token comes back as an
  // expansion; a refused token leaves `out` empty.
  if (!expander_->Expand(edge.output)) return;
  for (; !expander_->Done(); expander_->Next()) {
    TokenValue expansion;
    float expansion_score = 0.0f;
    if (!expander_->GetValue(&expansion, &expansion_score)) continue;
    if (expansion.id & kNoExpansionTokenBit) continue;
    // This tests the incoming edge, not the expansion. A freshly matched edge has equal output and
    // source ids, so it is not affected.
    if (!edge.confident && edge.output.id != edge.source.id &&
        (edge.output.id & kTokenDecoderBit21) && keep_marked_expansions_ == 0) {
      continue;
    }
    // A token that expands to itself keeps the text at hand and saves a lookup; another token's
    // text stays empty when no dictionary is bound.
    if (expansion.id == edge.output.id) {
      expansion.text = edge.output.text;
    } else {
      expansion.text.clear();
      if (token_dictionary_ != nullptr) token_dictionary_->GetTokenKey(&expansion);
    }
    expansion.flag = edge.output.flag;
    TokenEdge& expanded = out->emplace_back(edge);
    // The scores add up: an edge at -1.5 with an expansion at -0.5 gives -2.0. The path, vertices,
    // second score and confidence come from the copied edge.
    expanded.score = expansion_score + edge.score;
    // The source is the token just expanded, so a second expansion names the first one's output
    // and not the token matched originally.
    expanded.source = edge.output;
    expanded.output = std::move(expansion);
    expanded.correction = 0;
    expanded.corrected = false;
  }
}

}  // namespace i18n_input::engine::hmm
