// How the engine applies the user's choices: candidates filled, highlighted, selected or
// deleted, ranges converted or unconverted, and tokens selected or unselected. Each first runs the
// decoding that suspended or token-only decoding held back, since that work replaces what it
// reaches.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "decoder/state/state_decoder.h"
#include "decoder/state/state_lattice_tracker.h"
#include "decoder/token/confident_path_tracker.h"
#include "decoder/token/token.h"
#include "engine/candidates/candidate.h"
#include "engine/candidates/candidate_list.h"
#include "engine/candidates/prediction_candidate_list.h"
#include "engine/candidates/token_candidate_list.h"
#include "engine/composition_manager.h"
#include "engine/hmm_engine.h"
#include "engine/segment.h"

namespace i18n_input::engine::hmm {
namespace {

bool IsSequenceCandidate(const Candidate& candidate) {
  return candidate.type() == kSequenceCandidateType ||
         candidate.type() == kCompletionSequenceCandidateType;
}

}  // namespace

bool HmmEngine::SelectRange(Range range) {
  if (!initialized_) return false;
  return Guarded("selecting a range", false, [&] {
    RunPendingStatePass();
    range = ResolveRange(range, GetLastStateVertex());
    if (!IsValidRange(range) || range.end != GetLastStateVertex()) return false;
    int first = 0;
    if (!state_tracker_->SelectRange(range, &first)) return false;
    UpdateCompositions(first);
    return true;
  });
}

bool HmmEngine::SelectCandidate(int32_t index) {
  if (!initialized_ || !IsCandidateIndexValid(index)) return false;
  return Guarded("selecting a candidate", false, [&] {
    // Held-back work replaces the candidates it reaches.
    RunPendingStatePass();
    if (!IsCandidateIndexValid(index)) return false;
    const Candidate& candidate = candidate_list_->GetCandidate(index);
    int vertex = 0;
    const bool tracked =
        IsSequenceCandidate(candidate)
            ? candidate.GetTokenSequences() != nullptr &&
                  state_tracker_->AddPaths(candidate.GetTokenSequences()->sequences(), &vertex)
            : candidate.GetState() != nullptr &&
                  state_tracker_->AddState(*candidate.GetState(), &vertex);
    if (!tracked) return false;
    candidate_list_->Clear();
    UpdateCompositions(vertex);
    return true;
  });
}

bool HmmEngine::DeleteCandidate(int32_t index) {
  if (!initialized_ || !IsCandidateIndexValid(index)) return false;
  return Guarded("deleting a candidate", false, [&] {
    RunPendingStatePass();
    if (!IsCandidateIndexValid(index)) return false;
    const int32_t start = candidate_list_->GetCandidate(index).GetStartVertex();
    candidate_list_->Clear();
    DecodeStatesFrom(start + 1);
    return true;
  });
}

bool HmmEngine::HighlightCandidate(int32_t index) {
  if (!initialized_ || !IsCandidateIndexValid(index)) return false;
  if (index == candidate_list_->GetHighlightedIndex()) return true;
  return Guarded("highlighting a candidate", false, [&] {
    candidate_list_->SetHighlightedIndex(index);
    if (decoder_setting_.composition_source() == proto::DecoderSetting::FOLLOW_FIRST_CANDIDATE) {
      return true;
    }
    const Candidate& candidate = candidate_list_->GetCandidate(index);
    if (PreviewCandidatePath(candidate)) {
      composition_manager_->Reset();
    } else {
      composition_manager_->SetFromCandidate(candidate);
    }
    return true;
  });
}

bool HmmEngine::PreviewCandidatePath(const Candidate& candidate) {
  if (decoder_setting_.viterbi_nodes_per_vertex() <= 0 || IsSequenceCandidate(candidate) ||
      candidate.GetState() == nullptr) {
    return false;
  }
  const int32_t start = candidate.GetStartVertex();
  const int32_t end = candidate.GetEndVertex();
  int tracked_end = 0;
  if (start != state_tracker_->GetRange().end ||
      !state_tracker_->AddState(*candidate.GetState(), &tracked_end)) {
    return false;
  }
  viterbi_start_vertex_ = std::min(viterbi_start_vertex_, end);
  const int32_t last_state = GetLastStateVertex();
  RunViterbi(end, last_state);
  state_tracker_->Truncate(start + 1);
  return viterbi_decoder_->HasPathAt(last_state);
}

bool HmmEngine::FillCandidateList(Range range) {
  if (!initialized_) return false;
  return Guarded("filling the candidate list", false, [&] {
    candidate_list_->Clear();
    RunPendingStatePass();
    range = ResolveRange(range, GetLastVertex());
    const int32_t last_state = GetLastStateVertex();
    if (!decoder_setting_.clamp_candidate_range() && range.end > last_state) return false;
    range.end = std::min(range.end, last_state);
    if (!IsValidRange(range) || range.start == range.end ||
        state_decoder_->state_lattice().GetEdgeCount(range.end) == 0 ||
        range.start != state_tracker_->GetRange().end) {
      return false;
    }
    if (decoder_setting_.viterbi_nodes_per_vertex() != 0) {
      UpdateCompositions(viterbi_start_vertex_);
      viterbi_decoder_->FinalizeNodeTables(range.end);
    }
    if (!candidate_list_->Fill(range)) return false;
    const int32_t shown =
        decoder_setting_.composition_source() == proto::DecoderSetting::FOLLOW_FIRST_CANDIDATE
            ? 0
            : candidate_list_->GetHighlightedIndex();
    if (!IsCandidateIndexValid(shown)) return true;
    const Candidate candidate = candidate_list_->GetCandidate(shown);
    if (candidate.GetEndVertex() < range.end && PreviewCandidatePath(candidate)) {
      composition_manager_->Reset();
    } else {
      composition_manager_->SetFromCandidate(candidate);
    }
    return true;
  });
}

bool HmmEngine::FillPredictionCandidateList() {
  if (!initialized_) return false;
  return Guarded("filling the prediction list", false, [&] {
    RunPendingStatePass();
    return prediction_list_->Fill();
  });
}

bool HmmEngine::SelectTokenCandidate(int32_t index) {
  if (!initialized_ || index < 0 || index >= token_candidate_list_->GetCount()) return false;
  return Guarded("selecting a token candidate", false, [&] {
    RunPendingStatePass();
    Range range;
    std::vector<const TokenValue*> sources;
    if (!token_candidate_list_->GetEntry(index, &range, &sources)) return false;
    bool accepted = false;
    for (const TokenValue* source : sources) {
      if (confident_path_tracker_->SelectTokens(range, *source)) accepted = true;
    }
    if (!accepted) return false;
    RedecodeAfterTokenSelection(range.end);
    return true;
  });
}

int32_t HmmEngine::SelectTokens(std::span<const Token* const> tokens) {
  if (!initialized_ || tokens.empty()) return 0;
  return Guarded("selecting tokens", 0, [&] {
    // The handles go stale once decoding runs again: what is offered is read first.
    struct Offer {
      Range range;
      TokenValue source;
      bool selected = false;
    };
    std::vector<Offer> offers;
    for (const Token* token : tokens) {
      if (token == nullptr) break;
      offers.push_back({Range{token->start, token->end}, token->source, token->selected});
    }
    if (offers.empty()) return 0;
    RunPendingStatePass();
    int32_t count = 0;
    for (const Offer& offer : offers) {
      if (!offer.selected && !confident_path_tracker_->SelectTokens(offer.range, offer.source)) {
        break;
      }
      ++count;
    }
    if (count > 0) RedecodeAfterTokenSelection(offers.front().range.end);
    return count;
  });
}

bool HmmEngine::UnselectTokens(Range range) {
  if (!initialized_) return false;
  return Guarded("unselecting tokens", false, [&] {
    RunPendingStatePass();
    range = ResolveRange(range, GetLastTokenVertex());
    if (!IsValidRange(range)) return false;
    if (range.start == range.end) return true;
    int32_t vertex = 0;
    if (!confident_path_tracker_->UnselectRange(range, &vertex)) return false;
    RedecodeAfterTokenSelection(vertex);
    return true;
  });
}

bool HmmEngine::UnconvertSegments(Range range) {
  if (!initialized_) return false;
  return Guarded("unconverting segments", false, [&] {
    RunPendingStatePass();
    range = ResolveRange(range, GetLastStateVertex());
    if (!IsValidRange(range)) return false;
    if (range.start == range.end) return true;
    int vertex = 0;
    if (!state_tracker_->Unconvert(range, &vertex)) return false;
    UpdateCompositions(vertex);
    return true;
  });
}

}  // namespace i18n_input::engine::hmm
