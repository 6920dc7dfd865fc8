// Finds words incrementally. Instead of searching backwards from every vertex, the decoder keeps
// one breadth-first iterator of the generation model that advances with the token lattice: at
// each vertex it offers every token edge ending there to the iterator, then turns each word the
// iterator holds at that level into a state. A word whose key was typed whole becomes a
// dictionary state; one of which only a prefix was typed (prefix matching) a completion state.
//
// The decoder prunes its own iterator (a beam per member iterator), and may let prefixes be
// completed only where enough of the typed tokens are confident, and drop paths by their edits.
// The iterator's levels are built from the first vertices on: after a new generation model,
// decoding must start again at vertex 0 or 1.
#ifndef KEYLATTICE_DECODER_STATE_BFS_DICTIONARY_STATE_DECODER_H_
#define KEYLATTICE_DECODER_STATE_BFS_DICTIONARY_STATE_DECODER_H_

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "decoder/state/bfs_state_walk.h"
#include "decoder/state/word_state_decoder.h"
#include "lattice/bounded_best_list.h"
#include "lattice/lattice_best_path_from_start_recorder.h"
#include "lattice/scored_edge_comparator.h"
#include "proto/decoder_setting.pb.h"

namespace i18n_input::engine::hmm {

class BFSDictionaryStateDecoder : public WordStateDecoder,
                                  public BFSPrunerInterface,
                                  public GenerationModelInterface::BFSCompletionFilter {
 public:
  // Drops the paths of a node by what they hold.
  class PathBasedStatePruner {
   public:
    virtual ~PathBasedStatePruner() = default;
    virtual bool ShouldPrune(const BFSStatePath& path) const = 0;

    // The pruner of that name ("LatinPathBasedStatePruner"); null, after an ERROR line, for a
    // name that names none.
    static std::unique_ptr<PathBasedStatePruner> Create(const std::string& name);
  };

  // Lets a prefix be completed only at the last token vertex, and only when more than `ratio`
  // of its token edges are confident. A node's count holds the prefix's token edges in its low
  // 16 bits and the confident ones in its high 16 bits.
  class ConfidentTokenRatioBasedArbiter : public BFSPrefixArbiterInterface {
   public:
    // The token lattice is borrowed.
    ConfidentTokenRatioBasedArbiter(const TokenLattice* tokens, float ratio)
        : tokens_(tokens), ratio_(ratio) {}

    bool IsAccepted(int32_t start_level, int32_t level, uint32_t node, uint32_t count) override;
    uint32_t Accumulate(uint32_t count, const BFSExpandEdge& edge) override;
    uint32_t GetInitialCount(const BFSExpandEdge& edge) override;

   private:
    const TokenLattice* tokens_;
    float ratio_;
  };

  // The context's members and the model are borrowed and must outlive the decoder.
  BFSDictionaryStateDecoder(const StateDecodingContext& context,
                            const GenerationModelInterface* generation_model,
                            const StateDecoderOptions& options,
                            const proto::SubStateDecoderSetting& setting);
  ~BFSDictionaryStateDecoder() override;

  // One breadth-first step: offers the token edges ending at `vertex` and collects the words
  // reached there.
  void Decode(int vertex) override;
  void FinishDecoding(int vertex, int* first_changed_vertex) override;
  // Rolls the iterator and the pruning beams back to `vertex`.
  void Truncate(int vertex) override;
  // A new iterator over the model, which must then be fed from the first vertices.
  void SetGenerationModel(const GenerationModelInterface* model) override;

  // A dictionary state for a word typed whole, a completion state otherwise.
  int GetStateType(const DecodingState& state) override;

  // The beam: prunes a path of `iterator` from `start` to `end` of score `cost` that falls more
  // than the beam below the best path to `end` seen so far, and records the ones it keeps.
  bool ShouldPrune(int32_t start, int32_t end, float cost) override;
  bool ShouldPrunePacked(TrieInterface::BFSIterator* iterator, int32_t start, int32_t end,
                         float cost) override;

  // False for a node whose records the collection drops whatever they merge with: those of a
  // start where no word of a read-only dictionary may begin, or before the last hard boundary,
  // and those of a path that the path pruner drops.
  bool MayComplete(uint64_t node, bool read_only, int32_t start_level, int32_t level) override;

 private:
  // The buffer holds this decoder's states alone, none of them confident, so they rank by score
  // as the state lattice would rank them, without asking each state for its type.
  struct CompletionRanking {
    bool operator()(const DecodingState& a, const DecodingState& b) const {
      return ScoreRanksAbove(a.score, b.score);
    }
  };
  using CompletionBuffer = lib::lattice::BoundedBestList<DecodingState, CompletionRanking>;
  using PathLengthUnit = proto::SubStateDecoderSetting::PathLengthUnit;

  void Expand(int vertex);
  void Collect(int vertex);
  // Whether a word may start with the token edge.
  bool MayStartWith(const TokenEdge& edge) const;
  // What the edge adds to a prefix path's length.
  uint32_t InputCountOf(const TokenEdge& edge) const;
  bool IsHardBoundary(int vertex) const;
  // Whether the collection keeps records of a path from `start`.
  bool MayStartRecords(bool read_only, int start) const;
  // Rebuilds the path of the node and stores it for the states made along it.
  bool UpdatePath(uint64_t node, int vertex);
  void MakeState(const EntryData& entry, int vertex);
  // Whether the completion buffer refuses a state of that score, as its `Add` would (by
  // `CompletionRanking`).
  bool CompletionRefused(float score) const;
  // Tells the recorders of a state kept back, unless a state of the same start already told
  // them of an own score at least as good while collecting this vertex: both keep only the
  // best score of a start and an end, so that report would change nothing.
  void ReportKeptBack(int start, int vertex, float own_score);
  // Notes an own score told to the recorders for a path from `start`.
  void NoteReported(int start, float own_score);
  // The beam of a member iterator, made on its first question, and remembered as the last one
  // asked for; null, after an ERROR line, when there is no memory for it.
  lib::lattice::LatticeBestPathFromStartRecorder* SelectRecorder(const void* iterator);

  // Twice the most completions per pass; negative: no bound.
  int64_t completion_bound_;
  float completion_penalty_;
  TrieInterface::BFSIteratorOptions iterator_options_;
  BFSIteratorKind iterator_kind_;
  PathLengthUnit path_length_unit_;
  bool accept_corrected_;
  std::set<int32_t> allowed_languages_;
  DecodeFromStartRule start_rule_;
  std::unique_ptr<ConfidentTokenRatioBasedArbiter> prefix_arbiter_;
  std::unique_ptr<PathBasedStatePruner> path_pruner_;
  GenerationModelInterface::BFSIteratorPtr iterator_;
  // One beam per member iterator, keyed by the iterator that asks.
  std::unordered_map<const void*, std::unique_ptr<lib::lattice::LatticeBestPathFromStartRecorder>>
      pruning_recorders_;
  // The beam that was asked for last, and the iterator it belongs to.
  const void* last_pruned_iterator_ = nullptr;
  lib::lattice::LatticeBestPathFromStartRecorder* last_recorder_ = nullptr;
  // The best completion states of a vertex, added once the iterator's level is exhausted.
  CompletionBuffer completion_buffer_;

  // The path of the node that the current records belong to.
  BFSStatePath path_;
  bool path_pruned_ = false;
  // A state over the path, pointing at its run in the path store.
  DecodingState path_state_;
  // The best path score from vertex 0 to the path's start.
  float best_to_path_start_ = 0.0f;
  // While collecting: the last hard boundary before the vertex, and the path of a node that
  // the iterator asks about.
  int collect_boundary_ = 0;
  BFSStatePath filter_path_;
  // While collecting: by start vertex, whether a state was reported and the best own score
  // reported.
  std::vector<uint8_t> reported_;
  std::vector<float> best_reported_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DECODER_STATE_BFS_DICTIONARY_STATE_DECODER_H_
