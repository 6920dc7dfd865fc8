// Automatic correction: token edges for what the user may have meant but did not type. After the
// token decoder has added the ordinary token edges that end at an input vertex, the corrector's
// model turns the input edges ending there into corrections, grouped in levels; the corrector
// feeds them into a breadth-first walk of the corrector token dictionary, collects the tokens
// completed along a corrected path, and adds the best of them to the token lattice as correction
// edges. The number of edits on a path is its cost: the corrector prunes every path that costs
// more than its threshold, and a threshold of 0 switches correction off.
#ifndef KEYLATTICE_DECODER_CORRECTION_AUTO_CORRECTOR_H_
#define KEYLATTICE_DECODER_CORRECTION_AUTO_CORRECTOR_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/correction/correction_model.h"
#include "decoder/input/input_edge.h"
#include "decoder/input/separator_manager.h"
#include "decoder/token/edge_path_store.h"
#include "decoder/token/token_edge.h"
#include "proto/decoder_setting.pb.h"
#include "token/dictionary/token_dictionary_interface.h"
#include "trie/trie_interface.h"

namespace i18n_input::engine::hmm {

// The token id bit of tokens that may become correction edges.
inline constexpr uint32_t kCorrectableTokenBit = 1u << 23;

class AutoCorrector : public BFSPrunerInterface {
 public:
  // The breadth-first walk numbers its levels, and the nodes of a level, below 2^16.
  static constexpr size_t kMaxLevels = size_t{1} << 16;
  static constexpr size_t kMaxCorrectionsPerLevel = size_t{1} << 16;
  // The fewest edits of a vertex that no path reaches.
  static constexpr int32_t kUnknownEdits = 32767;

  // Everything but the model is borrowed and must outlive the corrector. The model is created
  // by its registered class name; without one every pass does nothing. A threshold at or below
  // 0 switches correction off.
  AutoCorrector(const InputLattice& input_lattice, const SeparatorManager& separators,
                const TokenDictionaryInterface* dictionary, EdgePathStore* path_store,
                TokenLattice* token_lattice, const std::string& model_name,
                const proto::CorrectionModelSetting& model_setting, int32_t threshold,
                bool fewest_edits);
  // The same from a corrector setting.
  AutoCorrector(const InputLattice& input_lattice, const SeparatorManager& separators,
                const TokenDictionaryInterface* dictionary, EdgePathStore* path_store,
                TokenLattice* token_lattice, const proto::CorrectorSetting& setting);
  ~AutoCorrector() override;
  AutoCorrector(const AutoCorrector&) = delete;
  AutoCorrector& operator=(const AutoCorrector&) = delete;

  // Rebinds the corrector token dictionary (borrowed; may be null).
  void SetTokenDictionary(const TokenDictionaryInterface* dictionary);

  // The correction pass for input vertex `vertex`: adds its correction edges to the token
  // lattice. Call it for each vertex in order, after the ordinary token edges ending there.
  void CorrectAt(int32_t vertex);
  // Forgets the levels of input vertex `vertex` and after.
  void Truncate(int32_t vertex);

  // True when the cost exceeds the threshold.
  bool ShouldPrune(int32_t start_level, int32_t end_level, float cost) override;

  bool has_model() const { return model_ != nullptr; }
  const CorrectionLevels& levels() const { return levels_; }
  // The level of an input vertex; -1 when it has none.
  int32_t LevelOf(int32_t vertex) const { return LevelOfVertex(vertex_to_level_, vertex); }

 private:
  // The input path behind the current breadth-first node, stored once per node.
  struct PathStatus {
    uint64_t node = 0;
    uint32_t path_offset = 0;
    uint32_t path_length = 0;
    float score = 0.0f;
    float second_score = 0.0f;
  };

  // Maps input vertex `vertex` to `level` and back, cutting each map after the entry it sets.
  void MapVertex(int32_t vertex, int32_t level);
  int32_t VertexOfLevel(int64_t level) const;
  // Feeds the corrections of `level` to the walk; false when the level holds none.
  bool ExpandLevel(int32_t level);
  // The fewest edits with which a correctable token edge reaches `vertex`.
  int32_t FewestEditsAt(int32_t vertex) const;
  // The path status of the iterator's current node; null when it has none.
  const PathStatus* CurrentPathStatus();
  // Adds the first edge of each (start vertex, text) of the sorted collected edges.
  void AddCollectedEdges();

  const TokenDictionaryInterface* dictionary_ = nullptr;
  const InputLattice& input_lattice_;
  EdgePathStore* path_store_;
  TokenLattice* token_lattice_;
  const SeparatorManager& separators_;
  int32_t threshold_;
  bool fewest_edits_;
  std::vector<int32_t> vertex_to_level_;
  std::vector<int32_t> level_to_vertex_;
  CorrectionLevels levels_;
  TokenDictionaryBFSIteratorPtr iterator_;
  std::vector<int32_t> fewest_;
  std::optional<PathStatus> status_;
  std::unique_ptr<CorrectionModelInterface> model_;

  // Scratch, kept across passes.
  std::vector<std::pair<uint32_t, uint32_t>> correction_path_;
  InputPathPairs input_path_;
  std::vector<int16_t> positions_;
  std::vector<TokenEdge> collected_;
  // Scratch of AddCollectedEdges, kept between keys.
  std::vector<uint32_t> order_;
  std::vector<std::string_view> added_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DECODER_CORRECTION_AUTO_CORRECTOR_H_
