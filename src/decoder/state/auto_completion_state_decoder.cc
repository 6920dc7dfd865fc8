/*
 * Turns the text typed since the last character token into whole-word proposals once the best
 * paths are known. FinishDecoding runs the steps in a fixed order: find the range of the open
 * word, gather prefixes from the best paths, look up longer words, merge and rank them, then add
 * the survivors as states. The steps pass their results through scratch members. A completion
 * names its prefix by index and its word by offset, so prefixes_, path_states_ and words_ must
 * stay unchanged until the states are added.
 */
#include "decoder/state/auto_completion_state_decoder.h"

#include <algorithm>
#include <new>
#include <span>

#include "base/logging.h"
#include "base/utf8.h"
#include "decoder/state/sub_state_decoder_registry.h"
#include "lattice/scored_edge_comparator.h"
#include "token/dictionary/token_dictionary_interface.h"

namespace i18n_input::engine::hmm {
namespace {

using lib::lattice::kNoVertex;

// Counts the bytes that start a character, so that the shortest prefix is measured in characters:
// a single three-byte character counts 1.
size_t CharacterCount(std::string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return !IsUTF8ContinuationByte(static_cast<uint8_t>(c));
  }));
}

// Clamps before the cast, since -1 cast directly would become 4294967295, a practically unlimited
// count.
uint32_t NonNegative(int32_t value) { return static_cast<uint32_t>(std::max(value, 0)); }

}  // namespace

AutoCompletionStateDecoder::AutoCompletionStateDecoder(
    const StateDecodingContext& context, const GenerationModelInterface* completion_model,
    lib::viterbi::ViterbiDecoder<DecodingState>* viterbi_decoder,
    const StateDecoderOptions& options, const proto::SubStateDecoderSetting& setting)
    : WordStateDecoder(context, options),
      viterbi_decoder_(viterbi_decoder),
      min_prefix_length_(NonNegative(setting.min_prefix_length())),
      max_prefixes_(NonNegative(setting.max_prefixes())) {
  // The completion model answers for the states; the first model is never bound here.
  generation_model_ = completion_model;
}

AutoCompletionStateDecoder::~AutoCompletionStateDecoder() = default;

void AutoCompletionStateDecoder::Decode(int vertex) { Truncate(vertex); }

void AutoCompletionStateDecoder::Truncate(int /*vertex*/) {}

void AutoCompletionStateDecoder::SetGenerationModel(const GenerationModelInterface* /*model*/) {
  words_iterator_.reset();
}

// Replaces the whole list. It stays empty for a null dictionary or one whose iterator refuses the
// key, and FindTriggerEdge then finds no edge.
void AutoCompletionStateDecoder::SetTokenDictionary(const TokenDictionaryInterface* dictionary) {
  trigger_tokens_.clear();
  if (dictionary == nullptr) return;
  try {
    const TokenDictionaryIteratorPtr iterator = dictionary->NewIterator();
    if (!iterator || !iterator->Push(kAnyCategory, kAnyLanguage, TextSpan(kTriggerKey)) ||
        !iterator->Flush()) {
      return;
    }
    for (; !iterator->Done(); iterator->Next()) {
      TokenValue value;
      if (iterator->GetTokenValue(&value)) trigger_tokens_.push_back(value.id);
    }
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory collecting the completion trigger tokens";
  }
  // FindTriggerEdge searches the ids by bisection, so they must be ascending.
  std::sort(trigger_tokens_.begin(), trigger_tokens_.end());
  trigger_tokens_.erase(std::unique(trigger_tokens_.begin(), trigger_tokens_.end()),
                        trigger_tokens_.end());
}

// A negative max_completions counts as on, because SelectCompletions takes it as no limit.
bool AutoCompletionStateDecoder::IsOn() const {
  return options_.max_completions != 0 && max_prefixes_ != 0 && generation_model_ != nullptr &&
         viterbi_decoder_ != nullptr;
}

// kNoVertex is written first, so that each early return reports no change. A pass that gets
// through the selection reports the last vertex, even when no completion was found or no path
// could be stored.
void AutoCompletionStateDecoder::FinishDecoding(int vertex, int* first_changed_vertex) {
  if (first_changed_vertex != nullptr) *first_changed_vertex = kNoVertex;
  if (!IsOn()) return;
  // Each prefix resets the iterator, so one made at an earlier pass serves as a new one would.
  if (!words_iterator_) words_iterator_ = generation_model_->NewWordIterator(true);
  if (!words_iterator_) return;
  const int token_vertices = context_.token_lattice->vertex_count();
  const int last = token_vertices - 1;
  if (vertex > last || token_vertices != context_.state_lattice->vertex_count()) return;
  int lo = 0;
  int hi = 0;
  if (!FindCompletionRange(&lo, &hi)) return;
  // These three steps add no states, so running out of memory in them does not leave half a set of
  // completions in the lattice.
  try {
    CollectPrefixes(lo, hi);
    CollectCompletions(words_iterator_.get());
    SelectCompletions();
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory completing the word that ends at vertex " << last;
    return;
  }
  AddCompletionStates(last);
  if (first_changed_vertex != nullptr) *first_changed_vertex = last;
}

// With the last vertex at 6 and a character token first among the edges ending at 2, lo is 2. If
// the first state at 6 has a text ending in the trigger key, hi is 5, and the prefix is what was
// typed between 2 and 5.
bool AutoCompletionStateDecoder::FindCompletionRange(int* lo, int* hi) {
  const TokenLattice& tokens = *context_.token_lattice;
  const StateLattice& states = *context_.state_lattice;
  const int last = states.GetLastVertex();
  if (tokens.GetLastVertex() != last) return false;
  // The word being typed begins after the last character token; a vertex where no token ends
  // (inside a token of several keys) tells nothing.
  *lo = 0;
  for (int u = last; u >= 1; --u) {
    const TokenEdge* first = tokens.GetEdge(u, 0);
    if (first != nullptr && IsCodePointToken(first->output.id)) {
      *lo = u;
      break;
    }
  }
  if (*lo == last) return false;
  // A trigger typed last ends the prefix one vertex earlier; so does a first state at the last
  // vertex that shows no text.
  *hi = last;
  const DecodingState* first_state = states.GetEdge(last, 0);
  if (first_state == nullptr || !first_state->GetOutputString(&text_) ||
      text_.ends_with(kTriggerKey)) {
    *hi = last - 1;
  }
  return *lo != *hi;
}

// Joins, for each best path to hi, the texts and edge scores of the states after lo.
void AutoCompletionStateDecoder::CollectPrefixes(int lo, int hi) {
  prefixes_.clear();
  path_states_.clear();
  prefix_texts_.clear();
  viterbi_decoder_->GetNBest(hi, &best_paths_);
  for (const lib::viterbi::NBestPath<DecodingState>& path : best_paths_) {
    const std::vector<const DecodingState*>& states = path.states;
    // States ending at or before lo are skipped. With lo = 3 and states over 0-2, 2-3 and 3-6,
    // first is 2. A state over 2-5 is kept whole, so a prefix can start before lo.
    size_t first = 0;
    while (first < states.size() && states[first]->end <= lo) ++first;
    if (first == states.size()) continue;
    text_.clear();
    float score = 0.0f;
    bool has_text = true;
    for (size_t i = first; i < states.size() && has_text; ++i) {
      piece_.clear();
      has_text = states[i]->GetOutputString(&piece_);
      text_ += piece_;
      score += states[i]->edge_score;
    }
    if (!has_text || CharacterCount(text_) < min_prefix_length_) continue;
    const auto same_text =
        std::find_if(prefixes_.begin(), prefixes_.end(),
                     [&](const Prefix& prefix) { return TextOf(prefix) == text_; });
    // Paths that spell the same text share one prefix. The first path's states stay with it and
    // only the score can improve, which saves looking the text up twice.
    if (same_text != prefixes_.end()) {
      same_text->score = BetterScore(same_text->score, score);
      continue;
    }
    // The loop goes on at the limit, because a later path may still improve the score of a prefix
    // already kept.
    if (prefixes_.size() >= max_prefixes_) continue;
    Prefix prefix;
    // Offsets are the buffer sizes before this prefix is appended: after a first prefix "the", the
    // second has text_offset 3.
    prefix.first_state = static_cast<uint32_t>(path_states_.size());
    prefix.state_count = static_cast<uint32_t>(states.size() - first);
    prefix.text_offset = static_cast<uint32_t>(prefix_texts_.size());
    prefix.text_length = static_cast<uint32_t>(text_.size());
    prefix.score = score;
    prefix.start = states[first]->start;
    for (size_t i = first; i < states.size(); ++i) path_states_.push_back(*states[i]);
    prefix_texts_ += text_;
    prefixes_.push_back(prefix);
  }
}

void AutoCompletionStateDecoder::CollectCompletions(GenerationModelInterface::WordIterator* words) {
  completions_.clear();
  words_.clear();
  for (size_t p = 0; p < prefixes_.size(); ++p) {
    const Prefix& prefix = prefixes_[p];
    const std::string_view text = TextOf(prefix);
    words->Reset();
    if (!words->Extend(text.data(), text.size())) continue;
    for (; !words->Done(); words->Next()) {
      if (!words->GetWord(&piece_) || piece_.size() == text.size()) continue;
      Completion completion;
      if (!words->GetCurrent(&completion.entry)) continue;
      completion.prefix = static_cast<uint32_t>(p);
      completion.word_offset = static_cast<uint32_t>(words_.size());
      completion.word_length = static_cast<uint32_t>(piece_.size());
      // The more characters a completion adds, the less likely it is meant.
      const float ratio = static_cast<float>(text.size()) / static_cast<float>(piece_.size());
      // Three typed bytes of a six-byte word give a ratio of 0.5, and 4.6 * (0.5 - 1) = -2.3 is
      // added to the prefix's score. The ratio is taken in bytes, not characters.
      completion.edge_score = kLengthPenalty * (ratio - 1.0f) + prefix.score;
      completion.total = completion.entry.score + completion.edge_score;
      words_ += piece_;
      completions_.push_back(completion);
    }
  }
}

void AutoCompletionStateDecoder::SelectCompletions() {
  // One completion per word: the first made keeps its prefix, entry and total, and takes the
  // best edge score of them all.
  const auto by_word = [this](const Completion& a, const Completion& b) {
    return WordOf(a) < WordOf(b);
  };
  // The sort must be stable: equal words stay in the order they were made, and the merge below
  // takes the first of each run.
  std::stable_sort(completions_.begin(), completions_.end(), by_word);
  size_t kept = 0;
  for (size_t i = 0; i < completions_.size();) {
    Completion merged = completions_[i];
    for (++i; i < completions_.size() && WordOf(completions_[i]) == WordOf(merged); ++i) {
      merged.edge_score = BetterScore(merged.edge_score, completions_[i].edge_score);
    }
    completions_[kept++] = merged;
  }
  completions_.resize(kept);
  std::stable_sort(
      completions_.begin(), completions_.end(),
      [](const Completion& a, const Completion& b) { return ScoreRanksAbove(a.total, b.total); });
  // A negative limit keeps every word. With a limit of 2, totals of -1, -3 and -2 leave -1 and -2.
  if (options_.max_completions >= 0 &&
      static_cast<size_t>(options_.max_completions) < completions_.size()) {
    completions_.resize(static_cast<size_t>(options_.max_completions));
  }
}

void AutoCompletionStateDecoder::AddCompletionStates(int last) {
  for (const Completion& completion : completions_) {
    Prefix& prefix = prefixes_[completion.prefix];
    if (!StorePrefixPath(last, &prefix)) continue;
    DecodingState state;
    state.id = completion.entry.id;
    state.provider = this;
    // A completion is never the whole key that was typed.
    state.flags = WordFlags(completion.entry) & ~DecodingState::kComplete;
    state.attribute = completion.entry.attribute;
    state.second_attribute = completion.entry.second_attribute;
    state.path_offset = prefix.path_offset;
    state.path_length = prefix.path_length;
    state.start = static_cast<int16_t>(prefix.start);
    state.end = static_cast<int16_t>(last);
    state.edge_score = completion.edge_score;
    state.channel_score = completion.entry.score;
    // The part before the prefix enters only here: with -4 as the best score to prefix.start and a
    // total of -3, the state scores -7.
    state.score = context_.BestScoreTo(prefix.start) + completion.total;
    state.bonus_score = 0.0f;
    context_.AddState(state, completion.total + options_.state_bonus);
  }
}

// The stored path runs backwards from the last vertex through the trigger edge, when the prefix
// ends before it, and through the runs of the prefix's states to the prefix's start.
bool AutoCompletionStateDecoder::StorePrefixPath(int last, Prefix* prefix) {
  // Several completions can share a prefix, so the outcome is remembered and the path is stored at
  // most once.
  if (prefix->path_status != Prefix::PathStatus::kNotStored) {
    return prefix->path_status == Prefix::PathStatus::kStored;
  }
  // Refused is the default from here on, so each failure below can simply return, and later
  // completions of this prefix fail at once.
  prefix->path_status = Prefix::PathStatus::kRefused;
  const std::span<const DecodingState> states(path_states_.data() + prefix->first_state,
                                              prefix->state_count);
  try {
    run_.clear();
    if (states.back().end < last) {
      // Without the trigger edge the path would not reach the last vertex.
      const int trigger = FindTriggerEdge(last, states.back());
      if (trigger < 0) return false;
      run_.push_back(static_cast<int16_t>(trigger));
    }
    // Stored runs already go backwards, so only the order of the states is reversed. For states
    // over 0-2 and 2-5 with a trigger ending at 6, run_ holds the trigger, the run of 2-5, then
    // that of 0-2.
    for (auto state = states.rbegin(); state != states.rend(); ++state) {
      const std::span<const int16_t> path =
          context_.path_store->GetPath(state->end, state->path_offset, state->path_length);
      if (path.empty() || path.size() != state->path_length) return false;
      run_.insert(run_.end(), path.begin(), path.end());
    }
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory storing the path of a completion prefix";
    return false;
  }
  DecodingState carrier;
  carrier.end = static_cast<int16_t>(last);
  if (!context_.StorePath(run_, &carrier)) return false;
  prefix->path_offset = carrier.path_offset;
  prefix->path_length = carrier.path_length;
  prefix->path_status = Prefix::PathStatus::kStored;
  return true;
}

int AutoCompletionStateDecoder::FindTriggerEdge(int last, const DecodingState& state) const {
  if (trigger_tokens_.empty()) return -1;
  const TokenLattice& tokens = *context_.token_lattice;
  const std::span<const int16_t> run =
      context_.path_store->GetPath(state.end, state.path_offset, state.path_length);
  // Runs go backwards, so front() is the position of the word's last token among the edges ending
  // at state.end.
  const TokenEdge* word_end = run.empty() ? nullptr : tokens.GetEdge(state.end, run.front());
  if (word_end == nullptr) return -1;
  const int32_t category = TokenCategoryOf(word_end->output.id);
  const std::span<const TokenEdge> edges = tokens.GetEdges(last);
  for (size_t i = 0; i < edges.size(); ++i) {
    const TokenEdge& edge = edges[i];
    // The edge must continue directly from the word, be a trigger and share the category of the
    // word's last token. The first match wins.
    if (edge.start == state.end &&
        std::binary_search(trigger_tokens_.begin(), trigger_tokens_.end(), edge.output.id) &&
        TokenCategoryOf(edge.output.id) == category) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

int AutoCompletionStateDecoder::GetDataSourceIndex(const DecodingState& /*state*/) {
  return kCompletionDataSource;
}

int AutoCompletionStateDecoder::GetStateType(const DecodingState& /*state*/) {
  return kCompletionStateType;
}

namespace {

std::unique_ptr<StateDecoderBase> NewAutoCompletionDecoder(const SubStateDecoderArgs& args) {
  return std::make_unique<AutoCompletionStateDecoder>(
      args.context, args.completion_model, args.viterbi_decoder, args.options, args.setting);
}

// Registration happens while static objects are initialised, which ties the setting's decoder type
// to the factory above.
const bool kRegistered = RegisterSubStateDecoder(
    proto::SubStateDecoderSetting::AUTO_COMPLETION_DECODER, &NewAutoCompletionDecoder);

}  // namespace

}  // namespace i18n_input::engine::hmm
