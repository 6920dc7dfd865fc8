/*
 * Finds dictionary words by walking the generation model's tries breadth first along the token
 * edges, one vertex at a time. Decode rolls the walk back to the vertex, expands it by the
 * admitted edges ending there and collects the entries reached. Complete words go to the context
 * at once; incomplete ones, when bounded, wait in a buffer that is emptied into the state lattice
 * at the end of the level. The iterator calls back into this object as pruner and completion
 * filter, so collect_boundary_ must be set before the iterator moves to a level.
 */
#include "decoder/state/bfs_dictionary_state_decoder.h"

#include <algorithm>
#include <limits>
#include <new>

#include "base/logging.h"
#include "decoder/state/sub_state_decoder_registry.h"
#include "lattice/lattice.h"

namespace i18n_input::engine::hmm {
namespace {

using SubSetting = proto::SubStateDecoderSetting;

constexpr char kNoBeamMemory[] = "Out of memory keeping the beam of a breadth-first iterator";

// The count of one token edge in a prefix arbiter's packed count: one edge, plus one confident
// edge in the high half.
constexpr uint32_t kOneEdge = 1;
// Packed counts add like plain integers: two confident edges and one other give 0x00020003, which
// is two in the high half over three in the low.
constexpr uint32_t kOneConfidentEdge = (1u << 16) | 1u;

// Prunes a path with more edits than its length allows: none for one input edge, one for up to
// four, two for five or more.
class LatinPathBasedStatePruner : public BFSDictionaryStateDecoder::PathBasedStatePruner {
 public:
  static constexpr char kName[] = "LatinPathBasedStatePruner";

  bool ShouldPrune(const BFSStatePath& path) const override {
    uint32_t allowance = 1;
    if (path.length == 1) {
      allowance = 0;
    } else if (path.length >= 5) {
      allowance = 2;
    }
    // Three input edges with two edits are pruned; five with two are kept.
    return path.edits > allowance;
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Prefix arbiter and path pruner

std::unique_ptr<BFSDictionaryStateDecoder::PathBasedStatePruner>
BFSDictionaryStateDecoder::PathBasedStatePruner::Create(const std::string& name) {
  if (name == LatinPathBasedStatePruner::kName) {
    return std::make_unique<LatinPathBasedStatePruner>();
  }
  // The null result leaves the decoder without a path pruner, and no path is then pruned for its
  // edits.
  LOG(ERROR) << "Invalid path based pruning arbiter name: " << name;
  return nullptr;
}

bool BFSDictionaryStateDecoder::ConfidentTokenRatioBasedArbiter::IsAccepted(int32_t /*start_level*/,
                                                                            int32_t level,
                                                                            uint32_t /*node*/,
                                                                            uint32_t count) {
  if (level < tokens_->GetLastVertex()) return false;
  // With a ratio of 0.5, 0x00020003 passes since 3 * 0.5 = 1.5 is below 2, and 0x00010003 fails.
  // Equality fails too.
  return static_cast<float>(count & 0xffffu) * ratio_ < static_cast<float>(count >> 16);
}

uint32_t BFSDictionaryStateDecoder::ConfidentTokenRatioBasedArbiter::Accumulate(
    uint32_t count, const BFSExpandEdge& edge) {
  return count + GetInitialCount(edge);
}

uint32_t BFSDictionaryStateDecoder::ConfidentTokenRatioBasedArbiter::GetInitialCount(
    const BFSExpandEdge& edge) {
  const TokenEdge* token = tokens_->GetEdge(static_cast<int>(edge.target_level), edge.edge_id);
  // An edge that cannot be found counts as one that is not confident.
  return token != nullptr && token->confident ? kOneConfidentEdge : kOneEdge;
}

// ---------------------------------------------------------------------------------------------
// BFSDictionaryStateDecoder

BFSDictionaryStateDecoder::BFSDictionaryStateDecoder(
    const StateDecodingContext& context, const GenerationModelInterface* generation_model,
    const StateDecoderOptions& options, const SubSetting& setting)
    : WordStateDecoder(context, options),
      completion_bound_(int64_t{options.max_completions} * 2),
      completion_penalty_(setting.bfs_score_offset()),
      iterator_options_{0, TrieInterface::kExactMatch},
      iterator_kind_(setting.bfs_iterator_kind()),
      path_length_unit_(setting.path_length_unit()),
      accept_corrected_(setting.allow_substituted_start()),
      allowed_languages_(setting.start_languages().begin(), setting.start_languages().end()),
      completion_buffer_(lib::lattice::ClampEdgeLimit(std::max<int64_t>(completion_bound_, 0))) {
  if (setting.bfs_match_type() == SubSetting::PREFIX_MATCH) {
    iterator_options_ = {static_cast<uint32_t>(std::max(setting.min_prefix_length(), 0)),
                         TrieInterface::kPrefixMatch};
  }
  // The arbiter must exist before SetGenerationModel runs below, which hands it to the new
  // iterator.
  if (setting.confident_token_ratio() != 0.0f) {
    prefix_arbiter_ = std::make_unique<ConfidentTokenRatioBasedArbiter>(
        context.token_lattice, setting.confident_token_ratio());
  }
  if (generation_model != nullptr) SetGenerationModel(generation_model);
  if (setting.has_path_pruner()) path_pruner_ = PathBasedStatePruner::Create(setting.path_pruner());
}

BFSDictionaryStateDecoder::~BFSDictionaryStateDecoder() = default;

void BFSDictionaryStateDecoder::SetGenerationModel(const GenerationModelInterface* model) {
  generation_model_ = model;
  iterator_ = NewStateBFSIterator(model, iterator_kind_, iterator_options_);
  if (iterator_ != nullptr) {
    iterator_->SetPruner(this);
    iterator_->SetPrefixArbiter(prefix_arbiter_.get());
    iterator_->SetCompletionFilter(this);
  }
  // The beams were those of the old iterator's members.
  pruning_recorders_.clear();
  // The cached recorder went with the map, and a new iterator could have the old one's address.
  last_pruned_iterator_ = nullptr;
  last_recorder_ = nullptr;
  start_rule_.Reset();
}

void BFSDictionaryStateDecoder::Truncate(int vertex) {
  vertex = std::max(vertex, 0);
  // The walk and its beams go back together, or new paths would be measured against scores of
  // paths that no longer exist.
  if (iterator_ != nullptr) iterator_->Rollback(vertex);
  for (auto& [key, recorder] : pruning_recorders_) recorder->Truncate(vertex);
}

void BFSDictionaryStateDecoder::Decode(int vertex) {
  Truncate(vertex);
  if (!start_rule_.Admits(vertex) || iterator_ == nullptr) return;
  try {
    Expand(vertex);
    Collect(vertex);
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory decoding the words ending at " << vertex;
  }
}

void BFSDictionaryStateDecoder::FinishDecoding(int /*vertex*/, int* first_changed_vertex) {
  if (first_changed_vertex != nullptr) *first_changed_vertex = lib::lattice::kNoVertex;
}

int BFSDictionaryStateDecoder::GetStateType(const DecodingState& state) {
  return state.has_flag(DecodingState::kComplete) ? kDictionaryStateType : kCompletionStateType;
}

void BFSDictionaryStateDecoder::Expand(int vertex) {
  const TokenLattice& tokens = *context_.token_lattice;
  if (vertex >= tokens.vertex_count()) return;
  const std::span<const TokenEdge> edges = tokens.GetEdges(vertex);
  for (size_t i = 0; i < edges.size(); ++i) {
    const TokenEdge& edge = edges[i];
    if (!accept_corrected_ && IsCorrectedToken(edge)) continue;
    if (!allowed_languages_.empty() && !allowed_languages_.contains(edge.output.language)) {
      continue;
    }
    if (context_.confident_path_tracker != nullptr &&
        !context_.confident_path_tracker->IsEdgeCompatible(edge)) {
      continue;
    }
    // The edge's position at this vertex serves as its id, by which GetInitialCount finds the
    // token again.
    BFSExpandEdge expansion = TokenEdgeExpansion(edge, static_cast<uint32_t>(i), vertex);
    expansion.start_at_root = MayStartWith(edge);
    expansion.input_count = InputCountOf(edge);
    iterator_->Expand(ExpansionCategory(iterator_kind_, edge), expansion);
  }
}

// Says whether a new word may begin with the edge. Vertex 0 is open to every edge; elsewhere
// states must already reach the start, or the word would continue no path.
bool BFSDictionaryStateDecoder::MayStartWith(const TokenEdge& edge) const {
  const int start = edge.start;
  if (start == 0) return true;
  if (!context_.IsReachedByStates(start)) return false;
  const bool needs_boundary =
      options_.words_start_at_boundaries ||
      (options_.predict_without_separator && !options_.skip_code_point_start_test &&
       IsCodePointToken(edge.output.id));
  // A hard boundary needs a separator value of 2 or more, so one the user typed (1) does not
  // satisfy this test.
  return !needs_boundary || IsHardBoundary(start);
}

uint32_t BFSDictionaryStateDecoder::InputCountOf(const TokenEdge& edge) const {
  if (iterator_options_.type != TrieInterface::kPrefixMatch) return 0;
  // An edge with a path_length of 2 and a three-byte text counts 1, 2 or 3, depending on the unit.
  switch (path_length_unit_) {
    case SubSetting::ONE_PER_TOKEN_EDGE:
      return 1;
    case SubSetting::INPUT_EDGE_COUNT:
      return edge.path_length;
    case SubSetting::TEXT_BYTE_LENGTH:
      return static_cast<uint32_t>(
          std::min<size_t>(edge.output.text.size(), std::numeric_limits<uint32_t>::max()));
  }
  return 0;
}

bool BFSDictionaryStateDecoder::IsHardBoundary(int vertex) const {
  return context_.separators != nullptr && context_.separators->IsHardBoundary(vertex);
}

bool BFSDictionaryStateDecoder::MayStartRecords(bool read_only, int start) const {
  // A read-only word starts only at the input's start or at a hard boundary, unless words
  // may be predicted without separators.
  if (!options_.predict_without_separator && read_only && start != 0 && !IsHardBoundary(start)) {
    return false;
  }
  // With collect_boundary_ at 4, words starting at 3 are dropped, as they would run across the
  // boundary, and those starting at 4 pass.
  return start >= collect_boundary_;
}

bool BFSDictionaryStateDecoder::MayComplete(uint64_t node, bool read_only, int32_t start_level,
                                            int32_t level) {
  // Records merge only with those of the same start and read-only flag, so a start that drops
  // them drops all the node could give. A pruned path could still merge into a word of a kept
  // path; its completions are left out, so that it does not take that word's place.
  if (!MayStartRecords(read_only, start_level)) return false;
  // filter_path_ is kept apart from path_, which Collect may still be using when the iterator
  // asks. If the walk fails the node is let through, and UpdatePath has the last word.
  return path_pruner_ == nullptr ||
         !filter_path_.Walk(iterator_.get(), node, level, *context_.token_lattice) ||
         !path_pruner_->ShouldPrune(filter_path_);
}

void BFSDictionaryStateDecoder::Collect(int vertex) {
  collect_boundary_ = context_.HardBoundaryBefore(vertex);
  iterator_->MoveToLevel(static_cast<uint32_t>(vertex));
  completion_buffer_.Clear();
  // Only the flags are cleared. Old values in best_reported_ can stay, as they are read only where
  // the flag is set.
  reported_.assign(static_cast<size_t>(vertex) + 1, 0);
  best_reported_.resize(static_cast<size_t>(vertex) + 1);
  bool has_path = false;
  // One record, overwritten by each read: a level holds thousands.
  EntryData entry;
  for (; !iterator_->Done(); iterator_->Next()) {
    if (!iterator_->GetCurrent(&entry)) {
      LOG(ERROR) << "Can't get the entry data.";
      continue;
    }
    // Successive entries of one node share its path, which is rebuilt only when the node changes
    // or the last rebuild failed.
    if (!has_path || entry.node_id != path_.node) {
      has_path = UpdatePath(entry.node_id, vertex);
      if (!has_path) continue;
    }
    if (path_pruned_ || !MayStartRecords(entry.read_only != 0, path_.start)) continue;
    MakeState(entry, vertex);
  }
  // These go straight into the lattice, because MakeState has already reported what their scores
  // contribute.
  for (const DecodingState& state : completion_buffer_.counted()) {
    context_.state_lattice->AddEdge(state);
  }
}

// Prepares path_state_ as the template that MakeState copies, so that successive entries of one
// node share one stored path.
bool BFSDictionaryStateDecoder::UpdatePath(uint64_t node, int vertex) {
  if (!path_.Rebuild(iterator_.get(), node, vertex, *context_.token_lattice)) return false;
  // A pruned path still returns true, so that Collect skips the node's further entries without a
  // rebuild.
  path_pruned_ = path_pruner_ != nullptr && path_pruner_->ShouldPrune(path_);
  path_state_ = DecodingState{};
  path_state_.provider = this;
  path_state_.start = static_cast<int16_t>(path_.start);
  path_state_.end = static_cast<int16_t>(vertex);
  // A path too long for a state to name gives no states.
  if (!context_.StorePath(path_.run, &path_state_)) {
    LOG(ERROR) << "Update token path info fail.";
    return false;
  }
  best_to_path_start_ = context_.BestScoreTo(path_.start);
  return true;
}

void BFSDictionaryStateDecoder::MakeState(const EntryData& entry, int vertex) {
  // An entry with this flag counts for the exact input only: it is dropped as a completion and on
  // a corrected path.
  const bool exact_input_only = (entry.flags & kExactInputEntryFlag) != 0;
  // Say entry_score is -1, the path weight -2 and, for an incomplete word, completion_penalty_ -3:
  // edge_score is -6. A model score of -4 with no bonuses makes own_score -10, and with -5 as the
  // best score to the start the state scores -15.
  float edge_score = entry.entry_score + path_.weight;
  if (entry.complete == 0) {
    if (exact_input_only) return;
    edge_score += completion_penalty_;
  }
  if (path_.corrected && exact_input_only) return;
  if (path_.bonus) edge_score += options_.path_bonus;
  const float own_score = edge_score + entry.score + options_.state_bonus;
  // The bound is twice max_completions, so a negative limit gives a negative bound, and incomplete
  // words then go to the context directly, like complete ones.
  const bool kept_back = entry.complete == 0 && completion_bound_ >= 0;
  // Most completions of a level fall below a full buffer: they are only reported.
  if (kept_back && CompletionRefused(best_to_path_start_ + own_score)) {
    ReportKeptBack(path_state_.start, vertex, own_score);
    return;
  }

  DecodingState state = path_state_;
  state.id = entry.id;
  state.flags = WordFlags(entry) | DecodingState::kViterbi;
  if (path_.corrected) state.flags |= DecodingState::kCorrected;
  state.attribute = entry.attribute;
  state.second_attribute = entry.second_attribute;
  state.edge_score = edge_score;
  state.channel_score = entry.score;
  state.score = best_to_path_start_ + own_score;
  state.bonus_score = 0.0f;
  if (!kept_back) {
    context_.AddState(state, own_score);
    NoteReported(state.start, own_score);
  } else {
    completion_buffer_.Add(state);
    ReportKeptBack(state.start, vertex, own_score);
  }
}

// While the buffer has room there is no worst entry and nothing is refused. In a full one whose
// worst score is -8, -8 and -9 are refused and -7 is admitted.
bool BFSDictionaryStateDecoder::CompletionRefused(float score) const {
  const DecodingState* worst = completion_buffer_.worst_of_full_heap();
  return worst != nullptr && !ScoreRanksAbove(score, worst->score);
}

// Passes on only improvements: own scores of -5, -7 and -4 from one start lead to reports of -5
// and -4.
void BFSDictionaryStateDecoder::ReportKeptBack(int start, int vertex, float own_score) {
  const auto at = static_cast<size_t>(start);
  if (at < reported_.size() && reported_[at] != 0 &&
      !ScoreRanksAbove(own_score, best_reported_[at])) {
    return;
  }
  context_.Report(start, vertex, own_score);
  NoteReported(start, own_score);
}

void BFSDictionaryStateDecoder::NoteReported(int start, float own_score) {
  const auto at = static_cast<size_t>(start);
  if (at >= reported_.size()) return;
  if (reported_[at] == 0 || ScoreRanksAbove(own_score, best_reported_[at])) {
    best_reported_[at] = own_score;
  }
  reported_[at] = 1;
}

// The beams are kept per iterator, and this form does not name one, so it prunes nothing.
bool BFSDictionaryStateDecoder::ShouldPrune(int32_t /*start*/, int32_t /*end*/, float /*cost*/) {
  return false;
}

bool BFSDictionaryStateDecoder::ShouldPrunePacked(TrieInterface::BFSIterator* iterator,
                                                  int32_t start, int32_t end, float cost) {
  const float beam = options_.beam;
  if (!(beam > 0.0f)) return false;
  // An expansion asks once for every node it extends: the last iterator's beam is at hand.
  lib::lattice::LatticeBestPathFromStartRecorder* recorder =
      iterator == last_pruned_iterator_ ? last_recorder_ : nullptr;
  if (recorder == nullptr) {
    recorder = SelectRecorder(iterator);
    if (recorder == nullptr) return false;
  }
  // With -2 as the best score to start, a cost of -9 and a beam of 5, the sum is -6: pruned when
  // the best to end is -4, kept when it is -6 or lower.
  if (recorder->GetBestScore(start) + cost + beam < recorder->GetBestScore(end)) return true;
  try {
    recorder->AddEdge(start, end, cost);
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << kNoBeamMemory;
  }
  return false;
}

lib::lattice::LatticeBestPathFromStartRecorder* BFSDictionaryStateDecoder::SelectRecorder(
    const void* iterator) {
  try {
    std::unique_ptr<lib::lattice::LatticeBestPathFromStartRecorder>& recorder =
        pruning_recorders_[iterator];
    // A slot left empty by a failed allocation is filled at the next call.
    if (recorder == nullptr) {
      recorder = std::make_unique<lib::lattice::LatticeBestPathFromStartRecorder>();
    }
    last_pruned_iterator_ = iterator;
    // The map owns the recorder through a pointer, so this address stays valid as the map grows.
    last_recorder_ = recorder.get();
    return last_recorder_;
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << kNoBeamMemory;
    return nullptr;
  }
}

namespace {

std::unique_ptr<StateDecoderBase> NewBFSDictionaryStateDecoder(const SubStateDecoderArgs& args) {
  return std::make_unique<BFSDictionaryStateDecoder>(args.context, args.generation_model,
                                                     args.options, args.setting);
}

// Static initialisation runs this call, so the factory is known without anyone naming the class.
const bool kRegistered =
    RegisterSubStateDecoder(SubSetting::BFS_DICTIONARY_DECODER, &NewBFSDictionaryStateDecoder);

}  // namespace

}  // namespace i18n_input::engine::hmm
