/*
 * Collects possible continuations of the typed input into one scored list and cuts it to the best
 * few. Fill first checks that the input is committed, which the later walks back through the
 * lattice rely on. Next words and completions then both go through AddPrediction, which keeps one
 * entry per text with the help of text_index_. context_flag_ decides whether the contexts of next
 * words come from the Viterbi search or from the typed text, and how freely completions may start.
 * The getters read what the last Fill left.
 */
#include "engine/candidates/prediction_candidate_list.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "base/fast_log.h"
#include "base/logging.h"
#include "engine/candidates/character_count.h"
#include "lattice/scored_edge_comparator.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr size_t kTextIndexBuckets = 100;
// Most successors asked of the language model per context.
constexpr int kMaxSuccessors = 20;
// A next word's score mixes 0.1 of its dictionary probability with 0.9 of the model's.
constexpr float kLogDictionaryShare = -2.3025851f;
constexpr float kLogModelShare = -0.105360545f;
// A completion is at most this many characters longer than what it completes, less one.
constexpr int32_t kMaxCompletionGrowth = 6;
// Bit 0 of an entry's flags keeps the word out of predictions.
constexpr uint32_t kNotPredictedFlag = 0x1;

}  // namespace

PredictionCandidateList::PredictionCandidateList(
    const InputLattice* input_lattice, StateViterbiDecoder* viterbi_decoder,
    const GenerationModelInterface* generation_model, const SeparatorManager* separators,
    const lib::lattice::LatticeBestPathFromStartRecorder* recorder)
    : input_lattice_(input_lattice),
      viterbi_decoder_(viterbi_decoder),
      generation_model_(generation_model),
      separators_(separators),
      recorder_(recorder),
      text_index_(kTextIndexBuckets) {}

void PredictionCandidateList::ApplySetting(const proto::DecoderSetting& setting) {
  context_flag_ = setting.predict_without_separator();
  Clear();
}

void PredictionCandidateList::Clear() {
  predictions_.clear();
  text_index_.clear();
}

// True means that the input was fit for predicting, not that anything was found: the list may be
// empty, also after running out of memory.
bool PredictionCandidateList::Fill() {
  Clear();
  if (!IsCommittedInput()) return false;
  try {
    PredictNextWords();
    PredictCompletions();
    const size_t kept = std::min<size_t>(predictions_.size(), kMaxPredictions);
    std::partial_sort(
        predictions_.begin(), predictions_.begin() + kept, predictions_.end(),
        [](const Prediction& a, const Prediction& b) { return ScoreRanksAbove(a.score, b.score); });
    predictions_.resize(kept);
  } catch (const std::bad_alloc&) {
    predictions_.clear();
    LOG(ERROR) << "Out of memory filling the prediction list";
  }
  // Sorting has moved the entries, so the positions held in text_index_ no longer match. The index
  // serves only while predictions are being added.
  text_index_.clear();
  return true;
}

std::string PredictionCandidateList::GetString(int32_t index) const {
  if (index < 0 || index >= GetCount()) return "";
  return predictions_[index].text;
}

bool PredictionCandidateList::CommittedEdgeAt(int vertex, const InputEdge** edge) const {
  if (input_lattice_->GetEdgeCount(vertex) != 1) return false;
  const InputEdge* e = input_lattice_->GetEdge(vertex, 0);
  if (e == nullptr || e->input_type != kTargetTokenInput) return false;
  *edge = e;
  return true;
}

// Each vertex from 1 to the last needs exactly one incoming edge, of the committed type. Input
// whose last vertex is 0 passes too, with nothing to check.
bool PredictionCandidateList::IsCommittedInput() const {
  if (input_lattice_ == nullptr || separators_ == nullptr) return false;
  const int last = input_lattice_->GetLastVertex();
  const InputEdge* edge = nullptr;
  for (int v = 1; v <= last; ++v) {
    if (!CommittedEdgeAt(v, &edge)) return false;
  }
  return true;
}

// text_index_ maps a text to its position in predictions_, taken before the push so that it names
// the new entry. A repeated text can only raise the score: "lo" at -5 and then at -3 stays one
// entry at -3.
void PredictionCandidateList::AddPrediction(const std::string& text, float score) {
  const auto [it, added] = text_index_.emplace(text, static_cast<int32_t>(predictions_.size()));
  if (!added) {
    Prediction& known = predictions_[it->second];
    known.score = std::max(known.score, score);
    return;
  }
  predictions_.push_back({score, text});
}

float PredictionCandidateList::BestScoreTo(int vertex) const {
  return recorder_ != nullptr ? recorder_->GetBestScore(vertex) : 0.0f;
}

void PredictionCandidateList::PredictNextWords() {
  if (language_model_ == nullptr || generation_model_ == nullptr ||
      !language_model_->SupportsNextWords() || language_model_->GetOrder() < 2) {
    return;
  }
  const int last = input_lattice_->GetLastVertex();
  // Without the context flag the input must end at a hard boundary, as otherwise its last word may
  // still be growing.
  if (!context_flag_ && !separators_->IsHardBoundary(last)) return;
  const int max_words = language_model_->GetOrder() - 1;
  const std::vector<Context> contexts =
      context_flag_ ? GetViterbiContexts(max_words) : GetTypedContexts(max_words);
  if (contexts.empty()) return;
  GenerationModelInterface::WordIteratorPtr words = generation_model_->NewWordIterator(false);
  if (!words) return;
  const uint32_t unknown = language_model_->GetUnknownWordId();
  std::vector<uint32_t> ids;
  std::vector<uint32_t> successors;
  std::vector<float> log_probs;
  std::vector<int> match_orders;
  for (const Context& context : contexts) {
    ids.clear();
    for (const std::string& word : context.words) ids.push_back(language_model_->GetWordId(word));
    // A single word unknown to the language model rules out the whole context.
    if (std::find(ids.begin(), ids.end(), unknown) != ids.end()) continue;
    int count = 0;
    successors.clear();
    log_probs.clear();
    match_orders.clear();
    language_model_->LookupNextWords(ids.data(), static_cast<int>(ids.size()), kMaxSuccessors,
                                     &count, &successors, &log_probs, &match_orders);
    // The smallest of the three sizes bounds the loop. A negative count is raised to 0 before the
    // cast, which would otherwise turn it into a huge unsigned number.
    const size_t n =
        std::min({static_cast<size_t>(std::max(count, 0)), successors.size(), log_probs.size()});
    for (size_t i = 0; i < n; ++i) {
      const std::string word = language_model_->GetWord(successors[i]);
      words->Reset();
      if (!words->Extend(word.data(), word.size()) || words->Done()) continue;
      EntryData entry;
      if (!words->GetCurrent(&entry) || (entry.flags & kNotPredictedFlag) != 0) continue;
      // Adding ln 0.1 and ln 0.9 scales the two probabilities before FastLogAdd sums them: a
      // dictionary probability of 0.01 and a model probability of 0.1 give 0.001 + 0.09 = 0.091, a
      // log of about -2.397.
      AddPrediction(word, context.score + FastLogAdd(entry.score + kLogDictionaryShare,
                                                     log_probs[i] + kLogModelShare));
    }
  }
}

// Joins edge texts backwards and closes a word at each hard boundary or at vertex 0. Edges "t",
// "o", "g" with hard boundaries at vertices 2 and 3 yield "g", then "to", and the final reversal
// puts the oldest word first. There is at most one context.
std::vector<PredictionCandidateList::Context> PredictionCandidateList::GetTypedContexts(
    int max_words) const {
  Context context;
  const int last = input_lattice_->GetLastVertex();
  context.score = BestScoreTo(last);
  std::string word;
  for (int v = last; v >= 1 && static_cast<int>(context.words.size()) < max_words;) {
    const InputEdge* edge = nullptr;
    if (!CommittedEdgeAt(v, &edge)) return {};
    word.insert(0, edge->text);
    v = edge->start;
    if (v == 0 || separators_->IsHardBoundary(v)) {
      context.words.push_back(std::move(word));
      word.clear();
    }
  }
  if (context.words.empty()) return {};
  std::reverse(context.words.begin(), context.words.end());
  return {std::move(context)};
}

// Gives one context per usable n-best path that ends at the last vertex. Only the last max_words
// states are looked at, and one among them that is null, not read-only or without output drops the
// path. The score is still that of the whole path.
std::vector<PredictionCandidateList::Context> PredictionCandidateList::GetViterbiContexts(
    int max_words) const {
  std::vector<Context> contexts;
  if (viterbi_decoder_ == nullptr) return contexts;
  const int last = input_lattice_->GetLastVertex();
  std::vector<lib::viterbi::NBestPath<DecodingState>> paths;
  viterbi_decoder_->GetNBest(last, &paths);
  for (const lib::viterbi::NBestPath<DecodingState>& path : paths) {
    if (path.states.empty() || path.states.back() == nullptr) continue;
    const DecodingState& final_state = *path.states.back();
    if (final_state.end != last || final_state.IsAutoCompletion()) continue;
    Context context;
    context.score = path.score;
    bool kept = true;
    for (auto it = path.states.rbegin();
         it != path.states.rend() && static_cast<int>(context.words.size()) < max_words; ++it) {
      std::string output;
      if (*it == nullptr || !(*it)->has_flag(DecodingState::kReadOnly) ||
          !(*it)->GetOutputString(&output)) {
        kept = false;
        break;
      }
      context.words.push_back(std::move(output));
    }
    if (!kept) continue;
    std::reverse(context.words.begin(), context.words.end());
    contexts.push_back(std::move(context));
  }
  return contexts;
}

void PredictionCandidateList::PredictCompletions() {
  if (generation_model_ == nullptr) return;
  GenerationModelInterface::WordIteratorPtr words = generation_model_->NewWordIterator(true);
  if (!words) return;
  const int last = input_lattice_->GetLastVertex();
  int boundary = 0;
  for (int v = last; v >= 1; --v) {
    if (separators_->Get(v) > 1) {
      boundary = v;
      break;
    }
  }
  std::string suffix;
  std::string word;
  // Walks back from the end, so the suffix gains one edge text per round: after "h", "e", "l" it
  // is "l", then "el", then "hel". Without the context flag the short ones are only steps towards
  // the suffix that starts at vertex 0.
  for (int v = last; v > boundary; --v) {
    const InputEdge* edge = nullptr;
    if (!CommittedEdgeAt(v, &edge)) return;
    suffix.insert(0, edge->text);
    const int start = v - 1;
    if (!context_flag_ && (start != 0 || !separators_->IsHardBoundary(0))) continue;
    // An empty suffix completes nothing.
    if (suffix.empty()) continue;
    words->Reset();
    if (!words->Extend(suffix.data(), suffix.size())) continue;
    const int32_t n = CountCharacters(suffix);
    const float base = BestScoreTo(start);
    for (; !words->Done(); words->Next()) {
      EntryData entry;
      if (!words->GetCurrent(&entry) || (entry.flags & kNotPredictedFlag) != 0) continue;
      if (!words->GetWord(&word) || word.size() <= suffix.size()) continue;
      const int32_t m = CountCharacters(word);
      if (m >= n + kMaxCompletionGrowth) continue;
      // Completions that add more are penalised more: 3 typed characters of a 6-character word
      // cost ln(3/6) = -0.693, while 3 of 4 cost only -0.288.
      const double length_score = std::log(static_cast<double>(n) / m);
      // Only the part still to be typed is offered: "hel" with the word "hello" gives "lo". The
      // cut is in bytes, so it counts on the iterator yielding words that begin with the suffix.
      AddPrediction(word.substr(suffix.size()),
                    static_cast<float>(entry.score + base + length_score));
    }
    words->Reset();
  }
}

}  // namespace i18n_input::engine::hmm
