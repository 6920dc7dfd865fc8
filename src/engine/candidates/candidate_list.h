// The conversion candidates that the engine offers for one range of the input: whole paths of
// words found by the Viterbi search and single words found in the state lattice. A fill collects
// them, merges duplicates, orders them, applies the configured limits and a few rules about which
// candidate comes first. Texts, tokens and segments of candidates are built when first asked for.
//
// Everything the list reads (the state lattice and its best-path recorder, the state filter, the
// Viterbi decoder, the token and segment builders, the twiddler) is borrowed. Candidates point
// into the state lattice: the engine clears the list whenever the lattices change.
#ifndef KEYLATTICE_ENGINE_CANDIDATES_CANDIDATE_LIST_H_
#define KEYLATTICE_ENGINE_CANDIDATES_CANDIDATE_LIST_H_

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "decoder/input/range.h"
#include "decoder/state/decoding_state.h"
#include "decoder/state/state_compatible_filter.h"
#include "decoder/state/state_decoding_context.h"
#include "decoder/state/state_output_cache.h"
#include "decoder/token/token.h"
#include "decoder/token/token_builder.h"
#include "engine/candidates/candidate.h"
#include "engine/candidates/candidate_key_index.h"
#include "engine/segment.h"
#include "lattice/lattice_best_path_to_end_recorder.h"
#include "lattice/viterbi_decoder.h"
#include "proto/decoder_setting.pb.h"

namespace i18n_input::engine::hmm {

class Twiddler;

// The settings of the list, copied from the decoder setting.
struct CandidateListSettings {
  bool duplicate_marking = false;
  bool compatible_earlier_start = false;
  bool early_end = false;
  bool rank_order = true;
  int32_t multi_character_limit = 0;
  int32_t candidate_limit = 0;
  bool single_token_bonus = false;
  int32_t sequence_limit = 0;
  int32_t completion_limit = -1;
  bool token_start = false;
  float token_start_threshold = -3.4028235e38f;
  bool non_completion_bonus = true;
  float confident_swap_threshold = 0.0f;
  bool highlight_rule = false;
};

class CandidateList {
 public:
  using StateViterbiDecoder = lib::viterbi::ViterbiDecoder<DecodingState>;

  // Everything is borrowed; the Viterbi decoder may be null.
  CandidateList(const StateLattice* state_lattice,
                lib::lattice::LatticeBestPathToEndRecorder* recorder,
                StateCompatibleFilterInterface* filter, StateViterbiDecoder* viterbi_decoder,
                const TokenBuilder* token_builder, const SegmentBuilder* segment_builder);
  CandidateList(const CandidateList&) = delete;
  CandidateList& operator=(const CandidateList&) = delete;

  void ApplySetting(const proto::DecoderSetting& setting);
  const CandidateListSettings& settings() const { return settings_; }

  void ClearDataSourceLimits();
  // At most `limit` candidates from data source `index` (a member index of a generation model);
  // an index outside 0 to 255 is refused with an ERROR line.
  void SetDataSourceLimit(int32_t index, int32_t limit);
  void ClearSeparatorRules();
  // The text put between two words of a sequence candidate that are both of the language.
  void SetSeparatorRule(int32_t language, const std::string& text);
  // The twiddler that may rework each fill; borrowed, may be null. Whatever it does to the list
  // (through the operations below), the fill then goes on over what it left.
  void SetTwiddler(Twiddler* twiddler) { twiddler_ = twiddler; }
  // Where the duplicate keys of states are remembered between fills; borrowed, may be null.
  // Its owner resets it whenever the state lattice is cut back.
  void SetStateOutputCache(StateOutputCache* cache) { output_cache_ = cache; }

  // Collects the candidates for the range. False, with the list untouched, when the range's end
  // is not a vertex of the state lattice; false after clearing when nothing was found.
  bool Fill(const Range& range);
  // Empties the candidates and what was built for them; the settings stay.
  void Clear();

  void SetHighlightedIndex(int32_t index) { highlighted_index_ = index; }
  int32_t GetHighlightedIndex() const { return highlighted_index_; }
  // False when either index is outside the list.
  bool SwapCandidates(int32_t i, int32_t j);

  // Read-out. An index outside the list gives "", the failure range, 0, false, null or no
  // tokens; only `GetCandidate` needs an index inside the list.
  int32_t GetCandidateCount() const { return static_cast<int32_t>(candidates_.size()); }
  const Candidate& GetCandidate(int32_t index) const { return candidates_[index]; }
  bool HasCandidate(int32_t index) const { return index >= 0 && index < GetCandidateCount(); }
  uint32_t GetCandidateType(int32_t index) const {
    return HasCandidate(index) ? candidates_[index].type() : 0;
  }
  bool IsCandidateDuplicated(int32_t index) const {
    return HasCandidate(index) && candidates_[index].duplicated();
  }
  float GetCandidateRankingScore(int32_t index) const {
    return HasCandidate(index) ? candidates_[index].ranking_score() : 0.0f;
  }
  const std::string& GetCandidateString(int32_t index);
  Range GetCandidateRange(int32_t index) const;
  float GetCandidateEdgeScore(int32_t index) const;
  float GetCandidateChannelScore(int32_t index) const;
  int32_t GetCandidateSegmentCount(int32_t index);
  // Null when the segment index is outside the candidate's segments.
  const Segment* GetCandidateSegment(int32_t index, int32_t segment);
  const std::vector<Token>& GetCandidateTokens(int32_t index);
  int32_t GetCandidateTokenCount(int32_t index);
  // Null when the token index is outside the candidate's tokens.
  const Token* GetCandidateToken(int32_t index, int32_t token);
  // The concatenated input texts of the candidate's segments, and the number of characters of
  // their confident texts.
  std::string GetCandidateInputString(int32_t index);
  int32_t GetInputCharacterCount(int32_t index);
  // (edge + channel score of i) - (that of candidate 0), never above 0.
  float GetRelativeScore(int32_t index);

  // Whether `a` comes before `b` in the list's order, with the single-token bonus as given.
  bool CompareCandidates(const Candidate& a, const Candidate& b, bool single_token_bonus);

  const Range& range() const { return range_; }
  // Always 0: nothing sets it.
  float base_score() const { return 0.0f; }

 private:
  // Collecting (candidate_list_collect.cc).
  void AddViterbiCandidates();
  void AddLatticeCandidates();
  // The candidates of the states at vertex v that start at the range start, from what an
  // earlier fill learnt of them when that still holds.
  void AddCollectedCandidates(int32_t v);
  // True when the candidate was appended or replaced one; false when it was merged into one or
  // dropped. The second form is given the candidate's duplicate key.
  bool AddCandidate(Candidate&& candidate, float score);
  bool AddCandidate(Candidate&& candidate, float score, uint16_t key);
  // The same, and the candidate's text is kept in `learnt` when the merge spells it.
  bool AddCandidate(Candidate&& candidate, float score, uint16_t key,
                    std::optional<std::string>* learnt);
  // The walk over the candidates of the key, for a key already in the list.
  bool MergeOrAppend(Candidate&& candidate, float score, uint16_t key,
                     std::optional<std::string>* learnt);
  void Append(Candidate&& candidate, uint16_t key, std::optional<std::string>* learnt);
  bool MergeCandidate(Candidate* existing, Candidate&& candidate, float score);
  // A list for a new Viterbi candidate, kept in the sequence lists; and its return when the
  // candidate was merged or dropped.
  TokenSequenceList* NewSequenceList();
  void DropLastSequenceList();
  // Replaces a candidate, which keeps its duplicate mark.
  void Overwrite(Candidate* existing, Candidate&& candidate);
  void ComputeTokenStart(Candidate* candidate, bool long_enough);
  uint16_t GetCandidateKey(Candidate* candidate);
  void HandToTwiddler();

  // Ordering, limits and the rules for the first places (candidate_list_order.cc).
  // Orders the list; sequence candidates after the first `sequence_limit` of the new order
  // keep only those of sequence length 1.
  void SortAndLimitSequences();
  bool RanksBefore(const Candidate& a, const Candidate& b, bool single_token_bonus,
                   bool non_completion_bonus, bool confident);
  bool CoversBefore(const Candidate& a, const Candidate& b, bool single_token_bonus) const;
  // The ranking score plus the best score from the candidate's end to the lattice's end.
  float RankScoreOf(const Candidate& candidate);
  float BestScoreFrom(int32_t end);
  int32_t CoverageOf(const Candidate& candidate, bool single_token_bonus) const;
  void LimitByDataSource();
  void LimitMultiCharacterCandidates();
  void LimitCompletionCandidates();
  void ApplyUserWordRule();
  void ApplyHighlightRule();
  void ApplyConfidentFirstRule();
  void ApplyVerbatimRule();

  // Built on first use (candidate_list_readout.cc).
  const std::string& TextOf(Candidate* candidate);
  // Keeps a text spelt for a candidate until the next clear.
  const std::string* KeepText(std::string text);
  std::string BuildCandidateText(const Candidate& candidate);
  std::string UncommittedOutputOf(const DecodingState& state) const;
  void BuildCandidateTokens(const Candidate& candidate, std::vector<Token>* tokens) const;
  const std::vector<Segment>& SegmentsOf(int32_t index);
  float EdgeScoreOf(const Candidate& candidate) const;
  float ChannelScoreOf(const Candidate& candidate) const;

  std::vector<Candidate> candidates_;
  // The texts spelt for the candidates since the last clear, the first `texts_used_`; the
  // others keep their memory for the next fills. A deque, so that a text stays where its
  // candidate points as more are spelt.
  std::deque<std::string> texts_;
  size_t texts_used_ = 0;
  // Candidate indices by duplicate key, in the order their entries are visited.
  CandidateKeyIndex key_index_;
  Range range_;
  std::map<int32_t, std::vector<Token>> token_cache_;
  const StateLattice* state_lattice_;
  lib::lattice::LatticeBestPathToEndRecorder* recorder_;
  StateCompatibleFilterInterface* filter_;
  StateViterbiDecoder* viterbi_decoder_;
  const TokenBuilder* token_builder_;
  Twiddler* twiddler_ = nullptr;
  StateOutputCache* output_cache_ = nullptr;
  // Scratch of the sort, kept between fills: the order key of each candidate, and the list in
  // its new order.
  struct SortKey {
    uint64_t key;
    uint32_t index;
  };
  std::vector<SortKey> sort_keys_;
  std::vector<Candidate> sorted_;
  // Every list made for a Viterbi candidate during the current fill, and emptied ones kept for
  // the next fills.
  std::vector<std::unique_ptr<TokenSequenceList>> sequence_lists_;
  std::vector<std::unique_ptr<TokenSequenceList>> spare_sequence_lists_;
  // Scratch of the Viterbi candidates.
  std::vector<lib::viterbi::NBestPath<DecodingState>> viterbi_paths_;
  // What a fill learnt of the states of one vertex that start at the range start: their places,
  // types, the duplicate keys the output cache knew and the texts that merging spelt. It holds
  // while the vertex shows the same states (its change stamp), for the same range start, until
  // the output cache is reset and while the filter's output revision stays; the vertices before
  // the last keep their states from key to key, so a fill reads them here. The candidates of a
  // fill borrow its texts: a vertex is learnt anew only when a fill first reads it.
  struct CollectedState {
    uint32_t index = 0;  // among the vertex's visible states
    uint32_t type = 0;
    bool keyed = false;
    uint16_t key = 0;
    std::optional<std::string> text;
  };
  struct CollectedVertex {
    uint64_t stamp = lib::lattice::kNoStamp;
    int32_t start = lib::lattice::kNoVertex;  // the range start it was learnt for
    uint64_t cache_resets = 0;
    uint64_t output_revision = 0;
    std::vector<CollectedState> states;
  };
  std::vector<CollectedVertex> collected_;  // by vertex
  // While collecting, by candidate index: where the text of a state candidate read from
  // `collected_` is kept once spelt; null for other candidates.
  std::vector<std::optional<std::string>*> learnt_texts_;
  int32_t highlighted_index_ = 0;
  CandidateListSettings settings_;
  std::vector<int32_t> data_source_limits_;
  std::unordered_map<int32_t, std::string> separator_rules_;
  // Per candidate index; a candidate's entry is built on first use.
  std::vector<std::optional<std::vector<Segment>>> segment_cache_;
  const SegmentBuilder* segment_builder_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_ENGINE_CANDIDATES_CANDIDATE_LIST_H_
