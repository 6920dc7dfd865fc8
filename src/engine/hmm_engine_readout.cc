// The read-only operations of the engine: ranges, the composition's segments and their tokens,
// input units, and the three candidate lists. Nothing here decodes.
//
// A null handle (which the engine itself returns for an index out of range) reads as the
// operation's default: false, 0, "", (-1, -1), the unknown language or category -1.
#include <new>
#include <string>

#include "base/logging.h"
#include "base/utf8.h"
#include "decoder/input/input_edge.h"
#include "decoder/state/decoding_state.h"
#include "decoder/state/state_decoder.h"
#include "decoder/state/state_lattice_tracker.h"
#include "decoder/token/token.h"
#include "decoder/token/token_decoder_base.h"
#include "engine/candidates/candidate.h"
#include "engine/candidates/candidate_list.h"
#include "engine/candidates/prediction_candidate_list.h"
#include "engine/candidates/token_candidate_list.h"
#include "engine/composition_manager.h"
#include "engine/hmm_engine.h"
#include "engine/segment.h"
#include "model/generation/generation_model.h"
#include "token/dictionary/token_dictionary_manager.h"
#include "token/token_value.h"

namespace i18n_input::engine::hmm {
namespace {

const InputEdge* EdgeOf(InputUnit unit) { return unit == nullptr ? nullptr : *unit; }

// The result of a read-out, or `failure` when memory runs out while it copies or builds; what
// the engine holds stays as it was.
template <typename Result, typename ReadOut>
Result UnlessOutOfMemory(const char* what, Result failure, ReadOut read_out) {
  try {
    return read_out();
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory reading " << what;
    return failure;
  }
}

template <typename Score>
float SumOverFirstSequence(const Candidate& candidate, Score score) {
  float sum = 0.0f;
  const TokenSequenceList* sequences = candidate.GetTokenSequences();
  if (sequences == nullptr || sequences->empty()) return sum;
  for (const DecodingState* state : sequences->sequences().front()) sum += score(*state);
  return sum;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Ranges and segments

Range HmmEngine::GetDecodingRange() { return Range{0, GetLastVertex()}; }

Range HmmEngine::GetConvertedSegmentsRange() {
  if (!initialized_) return kFailedRange;
  return state_tracker_->GetRange();
}

int32_t HmmEngine::GetSegmentCount() {
  // While input waits for its state pass the composition reads as empty.
  if (!initialized_ || GetLastVertex() >= pending_state_vertex_) return 0;
  return composition_manager_->GetSegmentCount();
}

const Segment* HmmEngine::GetSegment(int32_t index) {
  if (index < 0 || index >= GetSegmentCount()) return nullptr;
  return composition_manager_->GetSegment(index);
}

bool HmmEngine::IsSegmentConverted(const Segment* segment) {
  return segment != nullptr && segment->converted;
}

bool HmmEngine::IsSegmentConvertible(const Segment* segment) {
  return segment != nullptr && segment->convertible;
}

bool HmmEngine::IsSegmentTargeted(const Segment* segment) {
  return segment != nullptr && segment->targeted;
}

bool HmmEngine::IsSegmentTokenFullyMatched(const Segment* segment) {
  return segment != nullptr && segment->IsTokenFullyMatched();
}

Range HmmEngine::GetSegmentRange(const Segment* segment) {
  return segment == nullptr ? kFailedRange : segment->range();
}

std::string HmmEngine::GetSegmentConvertedString(const Segment* segment) {
  if (segment == nullptr) return std::string();
  return UnlessOutOfMemory("a segment's string", std::string(),
                           [&] { return segment->converted_string; });
}

int32_t HmmEngine::GetSegmentTokenCount(const Segment* segment) {
  return segment == nullptr ? 0 : static_cast<int32_t>(segment->tokens.size());
}

const Token* HmmEngine::GetSegmentToken(const Segment* segment, int32_t index) {
  if (index < 0 || index >= GetSegmentTokenCount(segment)) return nullptr;
  return &segment->tokens[index];
}

// ---------------------------------------------------------------------------------------------
// Tokens and input units

bool HmmEngine::IsTokenSelected(const Token* token) { return token != nullptr && token->selected; }

Range HmmEngine::GetTokenRange(const Token* token) {
  return token == nullptr ? kFailedRange : Range{token->start, token->end};
}

std::string HmmEngine::GetTokenString(const Token* token) {
  if (token == nullptr) return std::string();
  return UnlessOutOfMemory("a token's string", std::string(),
                           [&] { return token->GetInputString(/*confident=*/false); });
}

int32_t HmmEngine::GetTokenInputType(const Token* token) {
  return token == nullptr ? 0 : static_cast<int32_t>(token->GetInputType());
}

std::string HmmEngine::GetTokenConfidentString(const Token* token) {
  if (token == nullptr) return std::string();
  return UnlessOutOfMemory("a token's string", std::string(),
                           [&] { return token->GetInputString(/*confident=*/true); });
}

bool HmmEngine::IsTokenConfident(const Token* token) {
  return token != nullptr && token->confident;
}

std::string HmmEngine::GetTokenNormalizedString(const Token* token) {
  if (token == nullptr) return std::string();
  return UnlessOutOfMemory("a token's normalized string", std::string(), [&] {
    std::string text;
    if (!token_dictionary_manager_->GetTokenString(token->output, &text)) return std::string();
    if (!token_dictionary_manager_->IsUsingReversedToken()) return text;
    return ReverseUTF8(text.data(), static_cast<int32_t>(text.size()));
  });
}

int32_t HmmEngine::GetTokenCategory(const Token* token) {
  if (token == nullptr || !token->has_token) return -1;
  return TokenCategoryOf(token->output.id);
}

int32_t HmmEngine::GetTokenLanguage(const Token* token) {
  if (token == nullptr) return static_cast<int32_t>(kAnyLanguage);
  return static_cast<int16_t>(token->output.language);
}

int32_t HmmEngine::GetTokenInputUnitCount(const Token* token) {
  return token == nullptr ? 0 : static_cast<int32_t>(token->input_units.size());
}

InputUnit HmmEngine::GetTokenInputUnit(const Token* token, int32_t index) {
  if (index < 0 || index >= GetTokenInputUnitCount(token)) return nullptr;
  return &token->input_units[index];
}

Range HmmEngine::GetInputUnitRange(InputUnit unit) {
  const InputEdge* edge = EdgeOf(unit);
  return edge == nullptr ? kFailedRange : Range{edge->start, edge->end};
}

std::string HmmEngine::GetInputUnitString(InputUnit unit) {
  const InputEdge* edge = EdgeOf(unit);
  if (edge == nullptr) return std::string();
  return UnlessOutOfMemory("an input unit's string", std::string(), [&] { return edge->text; });
}

std::string HmmEngine::GetInputUnitConfidentString(InputUnit unit) {
  const InputEdge* edge = EdgeOf(unit);
  if (edge == nullptr) return std::string();
  return UnlessOutOfMemory("an input unit's string", std::string(),
                           [&] { return edge->confident_text; });
}

bool HmmEngine::IsInputUnitConfident(InputUnit unit) {
  const InputEdge* edge = EdgeOf(unit);
  return edge != nullptr && edge->confident;
}

bool HmmEngine::IsInputUnitEmpty(InputUnit unit) {
  const InputEdge* edge = EdgeOf(unit);
  return edge == nullptr || edge->text.empty();
}

// ---------------------------------------------------------------------------------------------
// Token candidates

bool HmmEngine::FillTokenCandidateList(Range range) {
  if (!initialized_) return false;
  const int32_t last_token = GetLastTokenVertex();
  range = ResolveRange(range, last_token);
  range.end = std::min(range.end, last_token);
  if (!IsValidRange(range) || range.start == range.end) return false;
  return UnlessOutOfMemory("the token candidates", false,
                           [&] { return token_candidate_list_->Fill(range); });
}

int32_t HmmEngine::GetTokenCandidateCount() {
  return initialized_ ? token_candidate_list_->GetCount() : 0;
}

std::string HmmEngine::GetTokenCandidateString(int32_t index) {
  if (!initialized_) return std::string();
  return UnlessOutOfMemory("a token candidate", std::string(),
                           [&] { return token_candidate_list_->GetString(index); });
}

Range HmmEngine::GetTokenCandidateRange(int32_t index) {
  Range range;
  if (!initialized_ || !token_candidate_list_->GetEntry(index, &range, nullptr)) {
    return kFailedRange;
  }
  return range;
}

// ---------------------------------------------------------------------------------------------
// Conversion candidates

int32_t HmmEngine::GetCandidateCount() {
  return initialized_ ? candidate_list_->GetCandidateCount() : 0;
}

int32_t HmmEngine::GetHighlightedCandidate() {
  return initialized_ ? candidate_list_->GetHighlightedIndex() : 0;
}

std::string HmmEngine::GetCandidateString(int32_t index) {
  if (!initialized_ || !IsCandidateIndexValid(index)) return std::string();
  return UnlessOutOfMemory("a candidate's text", std::string(),
                           [&] { return candidate_list_->GetCandidateString(index); });
}

int32_t HmmEngine::GetCandidateSegmentCount(int32_t index) {
  if (!initialized_ || !IsCandidateIndexValid(index)) return 0;
  return UnlessOutOfMemory("a candidate's segments", 0,
                           [&] { return candidate_list_->GetCandidateSegmentCount(index); });
}

const Segment* HmmEngine::GetCandidateSegment(int32_t index, int32_t segment) {
  if (!initialized_ || !IsCandidateIndexValid(index)) return nullptr;
  return UnlessOutOfMemory("a candidate's segments", static_cast<const Segment*>(nullptr),
                           [&] { return candidate_list_->GetCandidateSegment(index, segment); });
}

Range HmmEngine::GetCandidateRange(int32_t index) {
  if (!initialized_ || !IsCandidateIndexValid(index)) return kFailedRange;
  return candidate_list_->GetCandidateRange(index);
}

int32_t HmmEngine::GetCandidateType(int32_t index) {
  if (!initialized_ || !IsCandidateIndexValid(index)) return 0;
  return static_cast<int32_t>(candidate_list_->GetCandidateType(index));
}

bool HmmEngine::IsCandidateDuplicated(int32_t index) {
  return initialized_ && IsCandidateIndexValid(index) &&
         candidate_list_->IsCandidateDuplicated(index);
}

int32_t HmmEngine::GetCandidateTokenCount(int32_t index) {
  if (!initialized_ || !IsCandidateIndexValid(index)) return 0;
  return UnlessOutOfMemory("a candidate's tokens", 0,
                           [&] { return candidate_list_->GetCandidateTokenCount(index); });
}

const Token* HmmEngine::GetCandidateToken(int32_t index, int32_t token) {
  if (!initialized_ || !IsCandidateIndexValid(index)) return nullptr;
  return UnlessOutOfMemory("a candidate's tokens", static_cast<const Token*>(nullptr),
                           [&] { return candidate_list_->GetCandidateToken(index, token); });
}

int32_t HmmEngine::GetCandidatePrimaryDataSource(int32_t index) {
  if (!initialized_ || !IsCandidateIndexValid(index)) return -1;
  return candidate_list_->GetCandidate(index).GetPrimaryDataSource();
}

bool HmmEngine::IsCandidateFromSingleDataSource(int32_t index) {
  if (!initialized_ || !IsCandidateIndexValid(index)) return false;
  return candidate_list_->GetCandidate(index).IsFromSingleDataSource(
      decoder_setting_.single_source_ignores_compound_segments());
}

int32_t HmmEngine::GetDataSourceIndex(const std::string& data_id) {
  return static_cast<int32_t>(generation_model_->GetDictionaryIndex(data_id));
}

float HmmEngine::GetCandidateListBaseScore() {
  return initialized_ ? candidate_list_->base_score() : 0.0f;
}

float HmmEngine::GetCandidateRankingScore(int32_t index) {
  if (!initialized_ || !IsCandidateIndexValid(index)) return 0.0f;
  return candidate_list_->GetCandidateRankingScore(index);
}

float HmmEngine::GetCandidateEdgeScore(int32_t index) {
  if (!initialized_ || !IsCandidateIndexValid(index)) return 0.0f;
  const Candidate& candidate = candidate_list_->GetCandidate(index);
  if (!candidate.IsSequence()) {
    return candidate.GetState() == nullptr ? 0.0f : candidate.GetState()->edge_score;
  }
  return SumOverFirstSequence(candidate,
                              [](const DecodingState& state) { return state.edge_score; }) +
         candidate.second_score();
}

float HmmEngine::GetCandidateChannelScore(int32_t index) {
  if (!initialized_ || !IsCandidateIndexValid(index)) return 0.0f;
  const Candidate& candidate = candidate_list_->GetCandidate(index);
  if (!candidate.IsSequence()) {
    return candidate.GetState() == nullptr ? 0.0f : candidate.GetState()->channel_score;
  }
  return SumOverFirstSequence(candidate,
                              [](const DecodingState& state) { return state.channel_score; });
}

// ---------------------------------------------------------------------------------------------
// Predictions

int32_t HmmEngine::GetPredictionCandidateCount() {
  return initialized_ ? prediction_list_->GetCount() : 0;
}

std::string HmmEngine::GetPredictionCandidateString(int32_t index) {
  if (!initialized_) return std::string();
  return UnlessOutOfMemory("a prediction", std::string(),
                           [&] { return prediction_list_->GetString(index); });
}

}  // namespace i18n_input::engine::hmm
