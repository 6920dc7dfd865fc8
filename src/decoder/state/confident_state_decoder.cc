/*
 * Builds at most one confident state per decoded vertex, reaching from the last hard boundary
 * before the vertex to the vertex itself. Confident token edges can feed two structures: the
 * breadth-first iterator, whose best word is preferred, and a table of best edge chains, which
 * serves as the fallback. Both are cut back together before a vertex is decoded again, so vertices
 * must be decoded in rising order. Truncation can also decode the tail again and overwrite the
 * confident states there. A state carries no text: it is spelled on request from the token edges
 * of its path.
 */
#include "decoder/state/confident_state_decoder.h"

#include <algorithm>
#include <new>

#include "base/logging.h"
#include "decoder/state/sub_state_decoder_registry.h"
#include "decoder/state/word_state_decoder.h"
#include "decoder/token/token.h"
#include "decoder/token/token_builder.h"
#include "lattice/lattice.h"
#include "lattice/scored_edge_comparator.h"

namespace i18n_input::engine::hmm {
namespace {

using SubSetting = proto::SubStateDecoderSetting;

// Confident state ids: the data source in the low 14 bits, above it a running number that is
// never 0.
constexpr int kIdSourceBits = 14;
constexpr uint64_t kIdSourceMask = (uint64_t{1} << kIdSourceBits) - 1;
// One less than 2^50, so that the number still fits the 50 bits above the source after 1 is added
// to keep it from being 0.
constexpr uint64_t kIdCounterModulus = (uint64_t{1} << 50) - 1;
// What the chain table holds for a vertex that a chain may still reach.
constexpr uint32_t kUnreachedMarks = 1000;

uint32_t Category(const TokenEdge& edge) {
  return static_cast<uint32_t>(TokenCategoryOf(edge.output.id));
}

}  // namespace

ConfidentStateDecoder::ConfidentStateDecoder(const StateDecodingContext& context,
                                             const GenerationModelInterface* generation_model,
                                             TokenBuilder* token_builder, const SubSetting& setting)
    : StateDecoderBase(kConfidentStateType),
      context_(context),
      token_builder_(token_builder),
      iterator_kind_(setting.bfs_iterator_kind()),
      input_fallback_(setting.confident_second_test()),
      input_text_output_(setting.confident_no_fallback()),
      use_model_(setting.confident_first_stage()),
      rebuild_(setting.confident_redecode_on_truncate()),
      allowed_languages_(setting.start_languages().begin(), setting.start_languages().end()),
      chains_(1),
      boundaries_{0} {
  if (generation_model != nullptr) SetGenerationModel(generation_model);
}

ConfidentStateDecoder::~ConfidentStateDecoder() = default;

void ConfidentStateDecoder::SetGenerationModel(const GenerationModelInterface* model) {
  generation_model_ = model;
  token_iterator_ = model != nullptr ? model->NewTokenIterator(TrieInterface::kExactMatch)
                                     : GenerationModelInterface::TokenIteratorPtr();
  if (!SubSetting::IteratorKind_IsValid(iterator_kind_)) {
    LOG(ERROR) << "Unknown iterator type : " << iterator_kind_;
    return;
  }
  bfs_iterator_ = NewStateBFSIterator(model, iterator_kind_, {0, TrieInterface::kExactMatch});
  start_rule_.Reset();
}

void ConfidentStateDecoder::SetTokenDictionary(const TokenDictionaryInterface* dictionary) {
  token_dictionary_ = dictionary;
}

void ConfidentStateDecoder::FinishDecoding(int /*vertex*/, int* first_changed_vertex) {
  if (first_changed_vertex != nullptr) *first_changed_vertex = lib::lattice::kNoVertex;
}

void ConfidentStateDecoder::Decode(int vertex) {
  try {
    DecodeAt(vertex, Mode::kNormal);
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory decoding the confident state ending at " << vertex;
  }
}

void ConfidentStateDecoder::Truncate(int vertex) {
  try {
    Forget(vertex);
    if (!rebuild_) return;
    // The tail after the last boundary is decoded again, as far as there are tokens.
    const int last_boundary = boundaries_.back();
    // `last_boundary` is a copy because the decoding below can replace `boundaries_` through
    // `TakeBoundaries`. With boundaries 0 and 3 and `vertex` 6, the iterator is rolled back to 4,
    // and vertices 4 and 5 are decoded again.
    if (bfs_iterator_ != nullptr) bfs_iterator_->Rollback(last_boundary + 1);
    const int end = std::min(vertex, context_.token_lattice->vertex_count());
    for (int w = last_boundary + 1; w < end; ++w) DecodeAt(w, Mode::kRebuild);
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory rebuilding the confident states before " << vertex;
  }
}

void ConfidentStateDecoder::DecodeAt(int vertex, Mode mode) {
  Forget(vertex);
  // The start rule is asked before the zero check, because a call for vertex 0 must still lift it.
  if (!start_rule_.Admits(vertex) || vertex <= 0) return;
  const int boundary = context_.HardBoundaryBefore(vertex);
  Expand(vertex, boundary, mode);
  AddState(vertex, boundary, mode);
}

void ConfidentStateDecoder::Forget(int vertex) {
  // Entry 0 of the chain table is where chains begin, so it survives even a full reset.
  const int kept = std::max(vertex, 1);
  if (rebuild_) {
    while (!boundaries_.empty() && boundaries_.back() >= kept) boundaries_.pop_back();
    // `Truncate` and `Expand` read `back()` without a check, so the list must not stay empty.
    if (boundaries_.empty()) boundaries_.push_back(0);
  }
  // Entries past the tokens are made anew when a vertex is expanded.
  if (static_cast<size_t>(kept) < chains_.size()) chains_.resize(kept);
  if (bfs_iterator_ != nullptr) bfs_iterator_->Rollback(kept);
}

void ConfidentStateDecoder::Expand(int vertex, int boundary, Mode mode) {
  const TokenLattice& tokens = *context_.token_lattice;
  if (vertex >= tokens.vertex_count()) return;
  // Vertices that were skipped get entries without an edge, so no chain passes through them. The
  // references into the table taken below stay valid because nothing resizes it again in this
  // call.
  chains_.resize(vertex + 1, ChainEnd{ChainEnd::kNoEdge, 0.0f, kUnreachedMarks});
  ChainEnd& best = chains_[vertex];
  best.edge = ChainEnd::kNoEdge;
  const std::span<const TokenEdge> edges = tokens.GetEdges(vertex);
  for (size_t i = 0; i < edges.size(); ++i) {
    const TokenEdge& edge = edges[i];
    const int start = edge.start;
    if (!edge.confident || IsBulkStartToken(edge)) continue;
    if (!allowed_languages_.empty() && !allowed_languages_.contains(edge.output.language)) {
      continue;
    }
    if (context_.confident_path_tracker != nullptr &&
        !context_.confident_path_tracker->IsEdgeCompatible(edge)) {
      continue;
    }
    // An edge that crosses the hard boundary can't belong to a state that starts there. In a
    // rebuild the last token boundary limits the edges as well, and it moves on as rebuilt states
    // replace `boundaries_`.
    if (start < boundary || (mode == Mode::kRebuild && start < boundaries_.back())) continue;

    // Without input text output, each edge of a chain must be a word by itself, because
    // `OutputOfSingleTokens` spells the chain edge by edge. A start other than 0 must already be
    // the end of a chain.
    if (input_fallback_ && (input_text_output_ || FormsWord(edge, nullptr)) &&
        (start == 0 || chains_[start].edge != ChainEnd::kNoEdge)) {
      const ChainEnd& before = chains_[start];
      // Counts the chain's edges that have bit 21 set. A chain with none beats a chain with one
      // whatever their scores; the score decides only between equal counts.
      const uint32_t marked = before.marked + ((edge.source.id & kTokenDecoderBit21) != 0 ? 1 : 0);
      const float score = before.score + edge.score;
      if (best.edge == ChainEnd::kNoEdge || marked < best.marked ||
          (marked == best.marked && ScoreRanksAbove(score, best.score))) {
        best = {static_cast<uint32_t>(i), score, marked};
      }
    }
    // Without the model only the first confident edge counts.
    if (!use_model_) break;
    if (bfs_iterator_ == nullptr) continue;
    BFSExpandEdge expansion = TokenEdgeExpansion(edge, static_cast<uint32_t>(i), vertex);
    // Words may begin only at the boundary; edges from later vertices just continue nodes that
    // already exist.
    expansion.start_at_root = start == boundary;
    bfs_iterator_->Expand(ExpansionCategory(iterator_kind_, edge), expansion);
  }
}

// Succeeds when the edge's text is a whole word in the edge's own category. A caller that only
// wants the test passes null for `word`. The iterator is shared with `OutputOfJoinedTokens`, so
// each lookup starts with a reset.
bool ConfidentStateDecoder::FormsWord(const TokenEdge& edge, std::string* word) {
  if (token_iterator_ == nullptr) return false;
  token_iterator_->Reset();
  return token_iterator_->Extend(Category(edge), edge.output.text.data(),
                                 edge.output.text.size()) &&
         !token_iterator_->Done() && token_iterator_->GetWord(word);
}

void ConfidentStateDecoder::AddState(int vertex, int boundary, Mode mode) {
  DecodingState state;
  state.provider = this;
  state.start = static_cast<int16_t>(boundary);
  state.end = static_cast<int16_t>(vertex);
  // The fallback runs only when the model gives no state, so one call never makes two.
  if (!MakeModelState(vertex, boundary, &state) &&
      !(input_fallback_ && MakeInputState(vertex, boundary, &state))) {
    return;
  }
  if (mode == Mode::kNormal) {
    context_.state_lattice->AddEdge(state);
    context_.Report(state.start, state.end, kConfidentScore);
    return;
  }
  // A rebuild puts the new state into the slot of the old confident one, which keeps the number
  // and order of the vertex's states. If there was none, the new state is dropped.
  const std::span<const DecodingState> states = context_.state_lattice->GetEdges(vertex);
  const auto found = std::find_if(states.begin(), states.end(),
                                  [](const DecodingState& s) { return s.IsConfident(); });
  if (found != states.end()) {
    context_.state_lattice->ReorderEdges(vertex)[static_cast<size_t>(found - states.begin())] =
        state;
  }
}

bool ConfidentStateDecoder::MakeModelState(int vertex, int boundary, DecodingState* state) {
  if (!use_model_ || bfs_iterator_ == nullptr) return false;
  bfs_iterator_->MoveToLevel(static_cast<uint32_t>(vertex));
  bool has_path = false;
  bool found = false;
  EntryData best;
  float best_total = 0.0f;
  for (; !bfs_iterator_->Done(); bfs_iterator_->Next()) {
    EntryData entry;
    if (!bfs_iterator_->GetCurrent(&entry)) {
      LOG(ERROR) << "Can't get the entry data.";
      continue;
    }
    // Successive records can share a node, so the path is rebuilt only when the node changes.
    // `has_path` is needed as well, since after a failed rebuild `path_` already names the failed
    // node.
    if (!has_path || entry.node_id != path_.node) {
      has_path = path_.Rebuild(bfs_iterator_.get(), entry.node_id, vertex, *context_.token_lattice);
      if (!has_path) continue;
    }
    // Edges leaving the boundary can also continue words begun before it, so such paths have to be
    // sorted out here.
    if (path_.start != boundary) continue;
    const float total = entry.entry_score + path_.weight + entry.score;
    if (!found || ScoreRanksAbove(total, best_total)) {
      found = true;
      best = entry;
      best_total = total;
      best_path_ = path_;
    }
  }
  // When storing fails, the caller can still try the chain. The path must be stored before
  // `TakeBoundaries`, which reads it back through the state.
  if (!found || !context_.StorePath(best_path_.run, state)) return false;
  if (rebuild_) TakeBoundaries(*state);
  const uint8_t source = generation_model_ != nullptr
                             ? generation_model_->GetDictionaryIndexOfId(best.id)
                             : GenerationModelInterface::MemberOf(best.id);
  state->id = NextId(source);
  state->flags = WordStateDecoder::WordFlags(best);
  if (!best_path_.word_token) state->flags |= DecodingState::kViterbi;
  state->attribute = best.attribute;
  state->second_attribute = best.second_attribute;
  // Splits the total so that the two parts add up to it again: an entry score of -1, a path weight
  // of -2 and a record score of -3 give a total of -6, an edge score of -3 and a channel score of
  // -3.
  state->edge_score = best_total - best.score;
  state->channel_score = best.score;
  state->score = best_total;
  state->bonus_score = 0.0f;
  return true;
}

// Follows the best edges back from `vertex`, so the run has the last edge first, as the path store
// keeps it. A vertex without a chain edge on the way ends the attempt before boundaries or the id
// counter change.
bool ConfidentStateDecoder::MakeInputState(int vertex, int boundary, DecodingState* state) {
  const TokenLattice& tokens = *context_.token_lattice;
  run_.clear();
  bool word_token = false;
  int at = vertex;
  while (at > boundary) {
    if (static_cast<size_t>(at) >= chains_.size() || chains_[at].edge == ChainEnd::kNoEdge) {
      return false;
    }
    const TokenEdge* edge = tokens.GetEdge(at, chains_[at].edge);
    if (edge == nullptr) return false;
    run_.push_back(static_cast<int16_t>(chains_[at].edge));
    word_token = word_token || !IsCodePointToken(edge->output.id);
    at = edge->start;
  }
  // The chain must end at the boundary where the state starts.
  if (at != boundary || !context_.StorePath(run_, state)) return false;
  if (rebuild_) TakeBoundaries(*state);
  state->id = NextId(kInputDataSource);
  state->flags = DecodingState::kComplete;
  if (!word_token) state->flags |= DecodingState::kViterbi;
  state->attribute = 0;
  state->second_attribute = 0;
  state->edge_score = chains_[vertex].score;
  state->channel_score = kConfidentScore;
  state->score = chains_[vertex].score + kConfidentScore;
  state->bonus_score = 0.0f;
  return true;
}

// Replaces the list with the starts of the state's token edges in rising order: a path over
// vertices 0, 2 and 5 leaves 0 and 2. `Truncate` resumes after the last of them that lies before
// its cut.
void ConfidentStateDecoder::TakeBoundaries(const DecodingState& state) {
  boundaries_.clear();
  for (LatticePathIterator<TokenEdge> it = context_.PathOf(state); !it.Done(); it.Next()) {
    boundaries_.push_front(it.edge().start);
  }
  if (boundaries_.empty()) boundaries_.push_back(0);
}

uint64_t ConfidentStateDecoder::NextId(uint32_t data_source) {
  // Source 3 with the counter at 0 gives number 1 and the id 1 * 16384 + 3 = 16387. Numbers repeat
  // only after 2^50 - 1 ids.
  const uint64_t number = state_counter_ % kIdCounterModulus + 1;
  ++state_counter_;
  return (data_source & kIdSourceMask) | number << kIdSourceBits;
}

// ---------------------------------------------------------------------------------------------
// Provider

bool ConfidentStateDecoder::GetOutputString(const DecodingState& state, std::string* out) {
  if (out == nullptr) return false;
  try {
    std::vector<const TokenEdge*> edges;
    for (LatticePathIterator<TokenEdge> it = context_.PathOf(state); !it.Done(); it.Next()) {
      edges.push_back(&it.edge());
    }
    if (edges.empty()) return false;
    std::reverse(edges.begin(), edges.end());  // text order
    // Tried for fallback states too, since the path decides here and not the state's id. A failed
    // attempt leaves `out` untouched for the next one.
    if (use_model_ && OutputOfJoinedTokens(edges, out)) return true;
    return input_text_output_ ? OutputOfInput(edges, out) : OutputOfSingleTokens(edges, out);
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory spelling a confident state";
    return false;
  }
}

bool ConfidentStateDecoder::OutputOfJoinedTokens(const std::vector<const TokenEdge*>& edges,
                                                 std::string* out) {
  if (token_iterator_ == nullptr) return false;
  const uint32_t category = Category(*edges.front());
  std::string text;
  for (const TokenEdge* edge : edges) {
    // The lookup runs in a single category, so tokens of mixed categories can't be joined.
    if (Category(*edge) != category) return false;
    text += edge->output.text;
  }
  if (text.empty()) return false;
  token_iterator_->Reset();
  if (!token_iterator_->Extend(category, text.data(), text.size())) return false;
  bool found = false;
  float best_score = 0.0f;
  std::string word;
  for (; !token_iterator_->Done(); token_iterator_->Next()) {
    EntryData entry;
    if (!token_iterator_->GetCurrent(&entry)) continue;
    if (found && !ScoreRanksAbove(entry.score, best_score)) continue;
    // A record whose word can't be read must not set the best score, or it would hide a
    // lower-ranked one that can be spelled.
    if (!token_iterator_->GetWord(&word)) continue;
    found = true;
    best_score = entry.score;
    *out = word;
  }
  return found;
}

// One edge that isn't a word fails the whole spelling. `out` is assigned only at the end, so it
// never holds part of a text.
bool ConfidentStateDecoder::OutputOfSingleTokens(const std::vector<const TokenEdge*>& edges,
                                                 std::string* out) {
  std::string text;
  std::string word;
  for (const TokenEdge* edge : edges) {
    if (!FormsWord(*edge, &word)) return false;
    text += word;
  }
  *out = std::move(text);
  return true;
}

bool ConfidentStateDecoder::OutputOfInput(const std::vector<const TokenEdge*>& edges,
                                          std::string* out) const {
  if (token_dictionary_ == nullptr || token_builder_ == nullptr) return false;
  std::string text;
  for (const TokenEdge* edge : edges) {
    Token token;
    token_builder_->BuildToken(*edge, &token);
    text += token.GetInputString(/*confident=*/true);
  }
  *out = std::move(text);
  return true;
}

bool ConfidentStateDecoder::GetOutputKey(const DecodingState& /*state*/, uint16_t* /*out*/) {
  return false;
}

// The low 14 bits of the id hold the dictionary index; states spelled from a chain have no
// dictionary and give -1.
int ConfidentStateDecoder::GetDataSourceIndex(const DecodingState& state) {
  const uint32_t source = static_cast<uint32_t>(state.id & kIdSourceMask);
  return source == kInputDataSource ? -1 : static_cast<int>(source);
}

int ConfidentStateDecoder::GetStateType(const DecodingState& /*state*/) {
  return kConfidentStateType;
}

namespace {

std::unique_ptr<StateDecoderBase> NewConfidentStateDecoder(const SubStateDecoderArgs& args) {
  return std::make_unique<ConfidentStateDecoder>(args.context, args.generation_model,
                                                 args.token_builder, args.setting);
}

// Initializing this constant is what registers the factory, during static initialization.
const bool kRegistered =
    RegisterSubStateDecoder(SubSetting::CONFIDENT_DECODER, &NewConfidentStateDecoder);

}  // namespace

}  // namespace i18n_input::engine::hmm
