// Collecting the candidates of a fill: paths of the Viterbi search, then states of the lattice,
// each merged with the candidates of its duplicate key.
#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <span>
#include <utility>

#include "base/logging.h"
#include "config/twiddler.h"
#include "engine/candidates/candidate_list.h"
#include "model/generation/contribution.h"

namespace i18n_input::engine::hmm {
namespace {

// A candidate this long from the range start has its token-start bit computed whatever its
// score.
constexpr int32_t kLongCandidateVertices = 4;

// Compares states by address, and only a sequence of exactly one state counts. A candidate without
// a sequence list gives false, so two candidates that each wrap a plain state are compared by text
// instead.
bool HoldsOneStateSequenceOf(const Candidate& candidate, const DecodingState* state) {
  const TokenSequenceList* list = candidate.GetTokenSequences();
  if (list == nullptr) return false;
  return std::any_of(list->sequences().begin(), list->sequences().end(),
                     [state](const TokenSequence& q) { return q.size() == 1 && q[0] == state; });
}

}  // namespace

// Cuts each path down to the part that reaches past the range start. With a range start of 3 and
// states 0-2, 2-5 and 5-7, the sequence begins at 2-5, which starts before 3 and so needs both the
// earlier-start setting and the filter's consent.
void CandidateList::AddViterbiCandidates() {
  viterbi_decoder_->GetNBest(range_.end, &viterbi_paths_);
  for (const lib::viterbi::NBestPath<DecodingState>& path : viterbi_paths_) {
    const auto first = std::find_if(
        path.states.begin(), path.states.end(),
        [this](const DecodingState* s) { return s != nullptr && s->end > range_.start; });
    if (first == path.states.end()) continue;
    const DecodingState& state = **first;
    const bool admitted = state.start == range_.start ||
                          (settings_.compatible_earlier_start && state.start < range_.start &&
                           filter_ != nullptr && filter_->IsCompatible(state));
    if (!admitted) continue;
    const std::span<const DecodingState* const> sequence(first, path.states.end());
    // The search above skips nulls only ahead of the first state; a null further on discards the
    // whole path.
    if (std::find(sequence.begin(), sequence.end(), nullptr) != sequence.end()) continue;
    Candidate candidate(NewSequenceList());
    candidate.AddTokenSequence(sequence, path.score);
    ComputeTokenStart(&candidate,
                      candidate.GetEndVertex() - range_.start >= kLongCandidateVertices);
    // False means the list kept its own candidate, so the sequence list made for this one can be
    // recycled. It must still be the last in `sequence_lists_`, so no other may be requested in
    // between.
    if (!AddCandidate(std::move(candidate), path.score)) DropLastSequenceList();
  }
}

// Ownership stays in `sequence_lists_`; the caller borrows the pointer, which survives growth of
// the vector because each list is allocated on its own.
TokenSequenceList* CandidateList::NewSequenceList() {
  if (spare_sequence_lists_.empty()) {
    sequence_lists_.push_back(std::make_unique<TokenSequenceList>());
  } else {
    sequence_lists_.push_back(std::move(spare_sequence_lists_.back()));
    spare_sequence_lists_.pop_back();
  }
  return sequence_lists_.back().get();
}

// Needs a non-empty `sequence_lists_` and a last list that no stored candidate uses. It is cleared
// before it becomes a spare, so `NewSequenceList` can hand it out as it is.
void CandidateList::DropLastSequenceList() {
  std::unique_ptr<TokenSequenceList> list = std::move(sequence_lists_.back());
  sequence_lists_.pop_back();
  list->Clear();
  try {
    spare_sequence_lists_.push_back(std::move(list));
  } catch (const std::bad_alloc&) {
    // Not kept, then: the list is freed.
  }
}

void CandidateList::AddLatticeCandidates() {
  // Sized before the first vertex is read: candidates borrow the texts kept there, and the list
  // keeps where the texts of its vertices go.
  if (output_cache_ != nullptr && collected_.size() <= static_cast<size_t>(range_.end)) {
    collected_.resize(static_cast<size_t>(range_.end) + 1);
  }
  // For a range of 2 to 5, early ends visit vertices 3, 4 and 5; otherwise only 5 is visited.
  const int32_t first = settings_.early_end ? range_.start + 1 : range_.end;
  for (int32_t v = std::max(first, 1); v <= range_.end; ++v) {
    if (state_lattice_->GetSmallestStart(v) > range_.start ||
        !state_lattice_->IsConnected(v, range_.end)) {
      continue;
    }
    // Without earlier starts only the states at the range start count, and what makes them
    // candidates can be kept: their duplicate keys come from the output cache.
    if (output_cache_ != nullptr && !settings_.compatible_earlier_start) {
      AddCollectedCandidates(v);
      continue;
    }
    for (const DecodingState& state : state_lattice_->GetEdges(v)) {
      // Most states start elsewhere: they are passed over before their type is asked.
      const bool earlier = state.start != range_.start;
      if (earlier && (state.start > range_.start || !settings_.compatible_earlier_start)) continue;
      const int type = state.provider != nullptr ? state.GetStateType() : kDictionaryStateType;
      // Completions count only at the end of the range, even when early ends are allowed.
      if (type == kCompletionStateType && v != range_.end) continue;
      if (earlier && (filter_ == nullptr || !filter_->IsCompatible(state))) continue;
      Candidate candidate(static_cast<uint32_t>(type), &state);
      ComputeTokenStart(&candidate,
                        candidate.GetEndVertex() - range_.start >= kLongCandidateVertices);
      // The score matters only when a sequence is merged into another, so a state candidate passes
      // zero.
      AddCandidate(std::move(candidate), 0.0f);
    }
  }
}

// Keeps, per end vertex, the states at the range start with their type and key, so that a later
// fill can skip the scan. Needs an output cache and a `collected_` already sized to hold `v`.
void CandidateList::AddCollectedCandidates(int32_t v) {
  CollectedVertex& collected = collected_[static_cast<size_t>(v)];
  const std::span<const DecodingState> states = state_lattice_->GetEdges(v);
  const uint64_t stamp = state_lattice_->GetChangeStamp(v);
  const uint64_t output_revision = filter_ != nullptr ? filter_->OutputRevision() : 0;
  // The kept states are reused only if the vertex, the range start, the cache's reset count and
  // the filter's revision are all unchanged. A vertex whose own stamp is `kNoStamp` is collected
  // again on each call, as that value also marks unfinished entries.
  if (collected.stamp != stamp || stamp == lib::lattice::kNoStamp ||
      collected.start != range_.start || collected.cache_resets != output_cache_->reset_count() ||
      collected.output_revision != output_revision) {
    collected.states.clear();
    // Marked stale until it is complete, should memory run out on the way.
    collected.stamp = lib::lattice::kNoStamp;
    for (size_t i = 0; i < states.size(); ++i) {
      const DecodingState& state = states[i];
      if (state.start != range_.start) continue;
      CollectedState c;
      // An index rather than a pointer is kept, and it is resolved against the span fetched anew
      // by each call.
      c.index = static_cast<uint32_t>(i);
      c.type = static_cast<uint32_t>(state.provider != nullptr ? state.GetStateType()
                                                               : kDictionaryStateType);
      c.keyed = output_cache_->GetOutputKey(state, &c.key);
      collected.states.push_back(c);
    }
    collected.stamp = stamp;
    collected.start = range_.start;
    collected.cache_resets = output_cache_->reset_count();
    collected.output_revision = output_revision;
  }
  // Taken by reference: the address of `c.text` goes into `learnt_texts_`, so a text spelt during
  // merging lands in the kept entry.
  for (CollectedState& c : collected.states) {
    // Tested here and not while collecting, because the range end is not among the reuse
    // conditions: the same kept vertex may end one fill's range and lie inside another's.
    if (c.type == kCompletionStateType && v != range_.end) continue;
    Candidate candidate(c.type, &states[c.index]);
    ComputeTokenStart(&candidate,
                      candidate.GetEndVertex() - range_.start >= kLongCandidateVertices);
    if (c.keyed) {
      // A text spelt at an earlier fill is what spelling the unchanged state gives again.
      if (c.text) candidate.set_text(&*c.text);
      AddCandidate(std::move(candidate), 0.0f, c.key, &c.text);
    } else {
      AddCandidate(std::move(candidate), 0.0f);
    }
  }
}

void CandidateList::ComputeTokenStart(Candidate* candidate, bool long_enough) {
  if (!settings_.token_start || token_builder_ == nullptr) return;
  // A score equal to the threshold is not enough. With a range start of 2, a candidate ending at 6
  // covers 4 vertices and is computed whatever its score.
  if (!long_enough && !(candidate->ranking_score() > settings_.token_start_threshold)) return;
  const bool start = candidate->IsSequence()
                         ? token_builder_->IsTokenStartOnPath(range_.start, candidate->GetStates())
                         : token_builder_->IsTokenStart(range_.start, *candidate->GetState());
  candidate->set_flag(Candidate::kTokenStart, start);
}

// The state's own key is used only if it starts at the range start; otherwise the text has to be
// spelt and fingerprinted. Keys have 16 bits, so different texts can share one, and
// `MergeOrAppend` compares the texts as well.
uint16_t CandidateList::GetCandidateKey(Candidate* candidate) {
  const DecodingState* state = candidate->GetState();
  uint16_t key = 0;
  if (state != nullptr && state->start == range_.start &&
      (output_cache_ != nullptr ? output_cache_->GetOutputKey(*state, &key)
                                : state->GetOutputKey(&key))) {
    return key;
  }
  return WordFingerprint(TextOf(candidate));
}

bool CandidateList::AddCandidate(Candidate&& candidate, float score) {
  const uint16_t key = GetCandidateKey(&candidate);
  return AddCandidate(std::move(candidate), score, key);
}

bool CandidateList::AddCandidate(Candidate&& candidate, float score, uint16_t key) {
  return AddCandidate(std::move(candidate), score, key, nullptr);
}

// Returns true if the candidate now stands in the list, appended or in place of another, and false
// if it was dropped or absorbed. `learnt` may be null; otherwise it must stay valid as long as
// `learnt_texts_` holds it.
bool CandidateList::AddCandidate(Candidate&& candidate, float score, uint16_t key,
                                 std::optional<std::string>* learnt) {
  // Most keys are new to the list: there is nothing to merge with.
  if (key_index_.First(key) == CandidateKeyIndex::kNone) {
    Append(std::move(candidate), key, learnt);
    return true;
  }
  return MergeOrAppend(std::move(candidate), score, key, learnt);
}

void CandidateList::Append(Candidate&& candidate, uint16_t key,
                           std::optional<std::string>* learnt) {
  // The index numbers its entries as the list does (a fill that runs out of memory clears both).
  key_index_.Add(key);
  // Runs parallel to `candidates_`: the same position must refer to the same candidate in both.
  learnt_texts_.push_back(learnt);
  candidates_.push_back(std::move(candidate));
}

// Walks the entries sharing the key and settles on the first whose text is equal, by end vertex
// and then sort class. If none settles it, the candidate is appended.
bool CandidateList::MergeOrAppend(Candidate&& candidate, float score, uint16_t key,
                                  std::optional<std::string>* learnt) {
  std::vector<int32_t> duplicates;
  // Oldest first, then from the newest back.
  for (int32_t index = key_index_.First(key); index != CandidateKeyIndex::kNone;
       index = key_index_.Next(key, index)) {
    Candidate& existing = candidates_[static_cast<size_t>(index)];
    // Checked before any text is spelt: a state already present as a path of its own adds nothing.
    if (!candidate.IsSequence() && HoldsOneStateSequenceOf(existing, candidate.GetState())) {
      return false;
    }
    const std::string& text = TextOf(&candidate);
    // A value already there is left alone, since candidates may be borrowing that string.
    if (learnt != nullptr && !learnt->has_value()) *learnt = text;
    if (!existing.has_text()) {
      std::optional<std::string>* existing_learnt = learnt_texts_[static_cast<size_t>(index)];
      if (existing_learnt != nullptr && !existing_learnt->has_value()) {
        *existing_learnt = TextOf(&existing);
      }
    }
    if (text != TextOf(&existing)) continue;
    // Negative when the newcomer has the higher sort class: 1 against 3 gives -2, and the newcomer
    // replaces the entry.
    const int d = existing.GetSortClass() - candidate.GetSortClass();
    const auto confident_partial = [](const Candidate& c) {
      return c.type() == kConfidentStateType && !c.has_flag(Candidate::kFullMatchSingleToken);
    };
    if (candidate.GetEndVertex() == existing.GetEndVertex()) {
      if (d < 0) {
        // Both flags are read before the overwrite, which replaces the old entry and moves from
        // the new one.
        const bool full_match = existing.has_flag(Candidate::kFullMatchSingleToken);
        const bool keep_full_match = confident_partial(candidate);
        Overwrite(&existing, std::move(candidate));
        // The slot has to follow the new occupant, or a text spelt later would be stored with the
        // wrong state.
        learnt_texts_[static_cast<size_t>(index)] = learnt;
        if (keep_full_match) existing.set_flag(Candidate::kFullMatchSingleToken, full_match);
        return true;
      }
      if (d == 0) {
        if (!MergeCandidate(&existing, std::move(candidate), score)) return false;
        learnt_texts_[static_cast<size_t>(index)] = learnt;
        return true;
      }
      // The mirror case: the entry stays, but takes over the full-match flag of the candidate
      // being dropped.
      if (confident_partial(existing)) {
        existing.set_flag(Candidate::kFullMatchSingleToken,
                          candidate.has_flag(Candidate::kFullMatchSingleToken));
      }
      return false;
    }
    if (settings_.duplicate_marking) {
      // Marking waits until the walk is over, because a later entry may still absorb or reject the
      // candidate, and then none of these are marked.
      duplicates.push_back(index);
      continue;
    }
    if (d < 0 || (d == 0 && CompareCandidates(candidate, existing, settings_.single_token_bonus))) {
      Overwrite(&existing, std::move(candidate));
      learnt_texts_[static_cast<size_t>(index)] = learnt;
      return true;
    }
    return false;
  }
  for (int32_t index : duplicates) candidates_[index].set_duplicated(true);
  if (!duplicates.empty()) candidate.set_duplicated(true);
  Append(std::move(candidate), key, learnt);
  return true;
}

// The duplicate mark outlives the replacement, since it reflects other entries with the same text
// that remain in the list.
void CandidateList::Overwrite(Candidate* existing, Candidate&& candidate) {
  const bool duplicated = existing->duplicated();
  *existing = std::move(candidate);
  if (duplicated) existing->set_duplicated(true);
}

// Returns true only if the candidate took the entry's place. An existing sequence candidate
// gathers the newcomer's path or state and gives false; otherwise the higher ranking score wins,
// and a tie keeps the entry.
bool CandidateList::MergeCandidate(Candidate* existing, Candidate&& candidate, float score) {
  if (existing->IsSequence()) {
    if (candidate.IsSequence()) {
      const std::span<const DecodingState* const> states = candidate.GetStates();
      existing->AddTokenSequence(states, score);
    } else {
      existing->AddState(*candidate.GetState());
    }
    return false;
  }
  if (candidate.ranking_score() > existing->ranking_score()) {
    Overwrite(existing, std::move(candidate));
    return true;
  }
  return false;
}

// Needs at least one candidate, as the input string is built from the tokens of the first. All
// texts are spelt before the twiddler sees the list.
void CandidateList::HandToTwiddler() {
  for (Candidate& candidate : candidates_) TextOf(&candidate);
  std::vector<Token> tokens;
  BuildCandidateTokens(candidates_.front(), &tokens);
  std::string input;
  for (const Token& token : tokens) input += token.GetInputString(true);
  // The twiddler receives the list itself, so the range is put back afterwards, also when it fails
  // with a standard exception.
  const Range range = range_;
  try {
    twiddler_->Twiddle(input, this);
  } catch (const std::exception& e) {
    LOG(ERROR) << "The twiddler failed: " << e.what();
  }
  range_ = range;
  // The twiddler may have reordered or edited the list: index it anew, and drop whatever it had
  // built, which the candidates still to come may change.
  token_cache_.clear();
  segment_cache_.clear();
  key_index_.clear();
  // The old slots may no longer match the positions, so each becomes null, with one per candidate
  // to stay in step.
  learnt_texts_.assign(candidates_.size(), nullptr);
  for (size_t i = 0; i < candidates_.size(); ++i) {
    // Keys are added in list order, because the index identifies an entry by its position.
    key_index_.Add(GetCandidateKey(&candidates_[i]));
  }
}

}  // namespace i18n_input::engine::hmm
