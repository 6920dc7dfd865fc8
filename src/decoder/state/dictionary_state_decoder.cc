/*
 * Searches the token lattice backward from an end vertex for words of the generation model and
 * turns them into scored states. While the matcher walks the edges, the arbiter decides whether an
 * edge may join the path and keeps the model's iterator at the same depth as its own stack of
 * steps. Matched paths go to the delegate, which sums their edges, stores the path and adds one
 * state per word. Arbiter and matcher are bound to one model, so a change of model rebuilds both.
 * A second decoder works the same way but removes a mark character from the text it gives out.
 */
#include "decoder/state/dictionary_state_decoder.h"

#include <algorithm>
#include <new>

#include "base/logging.h"
#include "decoder/state/sub_state_decoder_registry.h"
#include "lattice/scored_edge_comparator.h"
#include "model/generation/contribution.h"
#include "model/generation/entry_data.h"

namespace i18n_input::engine::hmm {
namespace {

// What the best table holds for a vertex that no matched path reached.
constexpr float kNoBestScore = -10000.0f;

}  // namespace

// ---------------------------------------------------------------------------------------------
// StateArbiter

StateArbiter::StateArbiter(const GenerationModelInterface* model,
                           const SeparatorManager* separators,
                           const ConfidentPathTracker* confident_path_tracker,
                           uint32_t max_corrected_tokens, float beam)
    : iterator_(model != nullptr ? model->NewTokenIterator(0) : nullptr),
      separators_(separators),
      confident_path_tracker_(confident_path_tracker),
      max_corrected_tokens_(max_corrected_tokens),
      beam_(beam) {}

// Returns to the empty path. The best scores go too, so paths tried before a reset no longer prune
// those tried after it.
void StateArbiter::Reset() {
  if (iterator_) iterator_->Reset();
  corrected_count_ = 0;
  boundary_ = 0;
  matched_depth_ = 0;
  steps_.clear();
  best_.clear();
  next_bytes_.clear();
  next_bytes_here_ = nullptr;
  may_extend_ = true;
}

// Tests come before the iterator's Extend, since a refusal after a successful Extend would need a
// Pop to keep iterator and steps level. Only Accept can still fail then, and it does that Pop
// itself.
bool StateArbiter::ExtendBy(const TokenEdge& edge) {
  if (IsCorrectedToken(edge) && corrected_count_ >= max_corrected_tokens_) return false;
  if (beam_ != 0.0f) {
    if (best_.size() <= static_cast<size_t>(edge.end) && !GrowBest(edge.end)) return false;
    // Drops a path that falls more than the beam below the best matched one reaching the same
    // start. With a beam of 5 and a best of -3, a path at -9 is refused (-4 < -3) and one at -8
    // stays. A beam of 0 turns pruning off.
    if (PathScoreWith(edge) + beam_ < best_[edge.start]) return false;
  }
  // Edges are taken from the word's end backward, so a bulk start token can only be the last token
  // of a word, never one added in front of others.
  if (IsBulkStartToken(edge) && !steps_.empty()) return false;
  if (confident_path_tracker_ != nullptr && !confident_path_tracker_->IsEdgeCompatible(edge)) {
    return false;
  }
  if (!iterator_->Extend(static_cast<uint32_t>(TokenCategoryOf(edge.output.id)),
                         edge.output.text.data(), edge.output.text.size())) {
    return false;
  }
  return Accept(edge);
}

// Called only when the table is too short, so it never shrinks. Sizing by the edge's end also
// covers its start, which is the lower vertex. Failed memory refuses the edge instead of ending
// the search.
bool StateArbiter::GrowBest(int end) {
  try {
    best_.resize(end + 1, kNoBestScore);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Tells whether the model can go on with `byte` from the current depth, and keeps the answer for
// later edges tried at that depth. An unknown answer counts as yes, so this filter rejects only
// what the model has ruled out.
bool StateArbiter::AskNextBytes(unsigned char byte) {
  const size_t depth = steps_.size();
  if (depth >= next_bytes_.size()) {
    try {
      next_bytes_.resize(depth + 1);
    } catch (const std::bad_alloc&) {
      return true;  // the extension itself tells
    }
  }
  NextBytes& next = next_bytes_[depth];
  next.known = iterator_->GetNextBytes(&next.bytes);
  next.asked = true;
  next_bytes_here_ = &next;
  return !next.known || next.bytes.test(byte);
}

// Records an edge that the iterator has already taken. If the step can't be stored, the iterator
// is popped, or every later Backward would undo the wrong token.
bool StateArbiter::Accept(const TokenEdge& edge) {
  const bool corrected = IsCorrectedToken(edge);
  try {
    steps_.push_back({corrected, PathScoreWith(edge), edge.start});
  } catch (const std::bad_alloc&) {
    iterator_->Pop();
    return false;
  }
  if (corrected) ++corrected_count_;
  // An answer left at this depth belongs to a sibling path with other tokens, so it must be asked
  // for again.
  if (steps_.size() < next_bytes_.size()) next_bytes_[steps_.size()].asked = false;
  next_bytes_here_ = nullptr;
  // A token that begins with bulk input ends the word's key: nothing is read through it.
  may_extend_ = !IsBulkStartToken(edge);
  return true;
}

// Undoes one Accept: iterator, correction count and step go back together.
void StateArbiter::Backward() {
  if (steps_.empty()) return;
  iterator_->Pop();
  const Step& top = steps_.back();
  if (top.corrected) --corrected_count_;
  // Only steps on a path that matched raise the best score of their start. After a match at depth
  // 3, popping steps 3, 2 and 1 credits each in turn as the depth counts down; a sibling at depth
  // 3 that matches nothing meets a count of 2 and is passed over.
  if (beam_ != 0.0f && matched_depth_ >= steps_.size()) {
    best_[top.start] = std::max(best_[top.start], top.score);
    --matched_depth_;
  }
  steps_.pop_back();
  may_extend_ = true;
  // Back at a depth whose answer still holds, if it was asked for.
  const size_t depth = steps_.size();
  next_bytes_here_ =
      depth < next_bytes_.size() && next_bytes_[depth].asked ? &next_bytes_[depth] : nullptr;
}

// Succeeds only when the iterator has records to read at this depth, and marks the depth as
// matched for the best scores that Backward updates.
bool StateArbiter::GetIterator(GenerationModelInterface::TokenIterator** out) {
  if (!iterator_ || iterator_->Done()) return false;
  *out = iterator_.get();
  matched_depth_ = steps_.size();
  return true;
}

// ---------------------------------------------------------------------------------------------
// The delegate: turns the words of a matched path into states.

class DictionaryStateDecoder::TokenLatticeMatcherDelegate : public StateMatcher::Delegate {
 public:
  explicit TokenLatticeMatcherDelegate(DictionaryStateDecoder* decoder) : decoder_(decoder) {}

  // Steps are recognised by vertex and index alone, so a cache kept across a change of the lattice
  // could return the scores of replaced edges.
  void OnBegin() override { cache_.clear(); }
  void OnEnd() override {}
  bool OnMatch(GenerationModelInterface::TokenIterator* iterator,
               const StateMatcher::Path& path) override;

 private:
  // What the path up to one of its edges adds up to.
  struct CachedStep {
    StateMatcher::PathElement element;
    float score = 0.0f;
    // Once set, this and the next flag stay set for all later steps, so the last step speaks for
    // the whole path.
    bool bonus = false;
    bool corrected = false;
  };

  // Brings the cache in line with `path`, reusing the steps it shares with the path seen last.
  bool UpdateCache(const StateMatcher::Path& path);
  bool MayStartAt(int start) const;
  void AddStates(GenerationModelInterface::TokenIterator* iterator, const DecodingState& prototype,
                 float edge_base, bool corrected);

  DictionaryStateDecoder* decoder_;
  std::vector<CachedStep> cache_;
  std::vector<int16_t> run_;
};

// A start that no state reaches is refused, as a word there would have nothing to follow. When
// words must start at boundaries, a missing separator manager refuses every start.
bool DictionaryStateDecoder::TokenLatticeMatcherDelegate::MayStartAt(int start) const {
  const StateDecodingContext& context = decoder_->context_;
  if (!context.IsReachedByStates(start)) return false;
  return !decoder_->options_.words_start_at_boundaries ||
         (context.separators != nullptr && context.separators->IsHardBoundary(start));
}

bool DictionaryStateDecoder::TokenLatticeMatcherDelegate::UpdateCache(
    const StateMatcher::Path& path) {
  // Paths run from the word's end backward, so those of one end vertex often share their first
  // steps. After (5,0),(3,1),(1,2), the path (5,0),(3,1),(1,0) keeps two steps and sums only the
  // third.
  size_t shared = 0;
  while (shared < cache_.size() && shared < path.size() &&
         cache_[shared].element.vertex == path[shared].vertex &&
         cache_[shared].element.index == path[shared].index) {
    ++shared;
  }
  cache_.resize(shared);
  const TokenLattice& lattice = *decoder_->context_.token_lattice;
  try {
    for (size_t k = shared; k < path.size(); ++k) {
      const TokenEdge& edge = *lattice.GetEdge(path[k].vertex, path[k].index);
      const CachedStep* previous = cache_.empty() ? nullptr : &cache_.back();
      CachedStep step;
      step.element = path[k];
      step.score = (previous != nullptr ? previous->score : 0.0f) + edge.score;
      step.bonus =
          (previous != nullptr && previous->bonus) || (edge.source.id & kTokenDecoderBit21) != 0;
      step.corrected = (previous != nullptr && previous->corrected) || edge.corrected;
      cache_.push_back(step);
    }
  } catch (const std::bad_alloc&) {
    cache_.clear();
    return false;
  }
  return true;
}

// Needs a path of at least one edge. Returns true even when the path gives no states.
bool DictionaryStateDecoder::TokenLatticeMatcherDelegate::OnMatch(
    GenerationModelInterface::TokenIterator* iterator, const StateMatcher::Path& path) {
  const TokenLattice& lattice = *decoder_->context_.token_lattice;
  const int end = static_cast<int>(path.front().vertex);
  const int start = lattice.GetEdge(path.back().vertex, path.back().index)->start;
  if (!MayStartAt(start) || !UpdateCache(path)) return true;

  const CachedStep& last = cache_.back();
  // The bonus counts once, however many edges carry the bit. Edges of -1.0 and -2.5 with a bonus
  // of 0.5 give -3.0.
  const float edge_base = last.score + (last.bonus ? decoder_->options_.path_bonus : 0.0f);
  DecodingState prototype;
  prototype.provider = decoder_;
  prototype.start = static_cast<int16_t>(start);
  prototype.end = static_cast<int16_t>(end);
  try {
    run_.clear();
    for (const CachedStep& step : cache_) run_.push_back(static_cast<int16_t>(step.element.index));
  } catch (const std::bad_alloc&) {
    return true;
  }
  // A path too long for a state to name gives no states.
  if (!decoder_->context_.StorePath(run_, &prototype)) return true;
  AddStates(iterator, prototype, edge_base, last.corrected);
  return true;
}

void DictionaryStateDecoder::TokenLatticeMatcherDelegate::AddStates(
    GenerationModelInterface::TokenIterator* iterator, const DecodingState& prototype,
    float edge_base, bool corrected) {
  const StateDecodingContext& context = decoder_->context_;
  const float state_bonus = decoder_->options_.state_bonus;
  const float best_to_start = context.BestScoreTo(prototype.start);
  // The words of one path share its start and end: the recorders hear of the best of them once.
  const bool merge_reports = context.MayMergeReports(prototype.end);
  bool any_state = false;
  float best_own_score = 0.0f;
  // Each word sets every field that is not the prototype's.
  DecodingState state = prototype;
  for (const EntryData* record; (record = iterator->CurrentRecord()) != nullptr; iterator->Next()) {
    const EntryData& entry = *record;
    // A path holding a correction can't yield entries flagged for exact input.
    if (corrected && (entry.flags & kExactInputEntryFlag) != 0) continue;
    state.id = entry.id;
    state.flags = WordFlags(entry) | DecodingState::kViterbi;
    if (corrected) state.flags |= DecodingState::kCorrected;
    state.attribute = entry.attribute;
    state.second_attribute = entry.second_attribute;
    state.edge_score = edge_base + entry.entry_score;
    state.channel_score = entry.score;
    // The own score leaves out the path before the start. An edge base of -3.0, entry score of
    // -0.5 and model score of -4.0 with no state bonus give -7.5; with -10.0 up to the start, the
    // state ranks at -17.5.
    const float own_score = state.edge_score + state.channel_score + state_bonus;
    state.score = best_to_start + own_score;
    state.bonus_score = 0.0f;
    if (!merge_reports) {
      context.AddState(state, own_score);
      continue;
    }
    context.state_lattice->AddEdge(state);
    // The first score is taken as it is, because the initial 0.0 would beat any negative score.
    best_own_score = any_state ? BetterScore(best_own_score, own_score) : own_score;
    any_state = true;
  }
  if (any_state) context.Report(prototype.start, prototype.end, best_own_score);
}

// ---------------------------------------------------------------------------------------------
// DictionaryStateDecoder

DictionaryStateDecoder::DictionaryStateDecoder(const StateDecodingContext& context,
                                               const GenerationModelInterface* generation_model,
                                               const StateDecoderOptions& options)
    : WordStateDecoder(context, options, kDictionaryStateType),
      delegate_(std::make_unique<TokenLatticeMatcherDelegate>(this)) {
  // Must run after the delegate is made, since the new matcher receives its raw pointer.
  SetGenerationModel(generation_model);
}

// Defined here because destroying the delegate needs its full type, which only this source file
// has.
DictionaryStateDecoder::~DictionaryStateDecoder() = default;

void DictionaryStateDecoder::SetGenerationModel(const GenerationModelInterface* model) {
  generation_model_ = model;
  // The matcher borrows the arbiter, so it goes first.
  matcher_.reset();
  arbiter_ =
      std::make_unique<StateArbiter>(model, context_.separators, context_.confident_path_tracker,
                                     options_.max_corrected_tokens, options_.beam);
  matcher_ =
      std::make_unique<StateMatcher>(context_.token_lattice, delegate_.get(), arbiter_.get());
}

// Without a model there is no iterator to extend, so no search starts.
void DictionaryStateDecoder::Decode(int vertex) {
  Truncate(vertex);
  if (generation_model_ != nullptr) matcher_->Search(vertex);
}

// Decoding a vertex changes nothing at earlier ones, hence no vertex to report.
void DictionaryStateDecoder::FinishDecoding(int /*vertex*/, int* first_changed_vertex) {
  if (first_changed_vertex != nullptr) *first_changed_vertex = lib::lattice::kNoVertex;
}

// Nothing to undo here, but Decode calls it virtually, so an override in a subclass runs before
// each search.
void DictionaryStateDecoder::Truncate(int /*vertex*/) {}

// Must agree with the type the constructor passes to the base class, which ranking may use in
// place of this call.
int DictionaryStateDecoder::GetStateType(const DecodingState& /*state*/) {
  return kDictionaryStateType;
}

// ---------------------------------------------------------------------------------------------
// T13nDictionaryStateDecoder

namespace {

constexpr char kTransliterationMark = '%';

}  // namespace

bool T13nDictionaryStateDecoder::GetOutputString(const DecodingState& state, std::string* out) {
  if (!DictionaryStateDecoder::GetOutputString(state, out)) return false;
  std::erase(*out, kTransliterationMark);
  return true;
}

// Takes the key from the text without marks, so it matches what GetOutputString gives: a stored
// "a%b" is keyed as "ab". Words without a mark keep the base decoder's key.
bool T13nDictionaryStateDecoder::GetOutputKey(const DecodingState& state, uint16_t* out) {
  std::string stored;
  if (out == nullptr || !DictionaryStateDecoder::GetOutputString(state, &stored)) return false;
  if (stored.find(kTransliterationMark) == std::string::npos) {
    return DictionaryStateDecoder::GetOutputKey(state, out);
  }
  std::erase(stored, kTransliterationMark);
  *out = WordFingerprint(stored);
  return true;
}

namespace {

template <typename Decoder>
std::unique_ptr<StateDecoderBase> NewDecoder(const SubStateDecoderArgs& args) {
  return std::make_unique<Decoder>(args.context, args.generation_model, args.options);
}

// The constants exist for their initialisers, which register the factories as a side effect.
const bool kDictionaryRegistered = RegisterSubStateDecoder(
    proto::SubStateDecoderSetting::DICTIONARY_DECODER, &NewDecoder<DictionaryStateDecoder>);
const bool kT13nRegistered =
    RegisterSubStateDecoder(proto::SubStateDecoderSetting::T13N_DICTIONARY_DECODER,
                            &NewDecoder<T13nDictionaryStateDecoder>);

}  // namespace

}  // namespace i18n_input::engine::hmm
