// The token decoder that walks the input lattice forwards: every input edge ending at a vertex is
// one expansion step of a breadth-first iterator over the main token dictionary, which keeps the
// dictionary prefixes alive from vertex to vertex, and each token it completes at a vertex
// becomes a token edge there. Registered as "BFSTokenDecoder".
#ifndef KEYLATTICE_DECODER_TOKEN_BFS_TOKEN_DECODER_H_
#define KEYLATTICE_DECODER_TOKEN_BFS_TOKEN_DECODER_H_

#include <cstdint>
#include <utility>
#include <vector>

#include "decoder/token/token_decoder_base.h"
#include "trie/trie_interface.h"

namespace i18n_input::engine::hmm {

class BFSTokenDecoder : public TokenDecoderBase, public BFSPrunerInterface {
 public:
  static constexpr char kClassName[] = "BFSTokenDecoder";

  BFSTokenDecoder(const InputLattice& input_lattice, const SeparatorManager& separators,
                  LatticeBestPathToEndRecorder* first_recorder,
                  LatticeBestPathToEndRecorder* second_recorder,
                  const proto::TokenDecoderSetting& setting);
  ~BFSTokenDecoder() override;

  int32_t DecodeFrom(int32_t vertex) override;
  void Truncate(int32_t vertex) override;
  void SetTokenDictionary(const TokenDictionaryInterface* dictionary) override;
  void SetConfidentPathTracker(const ConfidentPathTracker* tracker) override { tracker_ = tracker; }

  // The walk is never pruned.
  bool ShouldPrune(int32_t, int32_t, float) override { return false; }

 private:
  // What the input path of one breadth-first node adds up to; kept while consecutive tokens come
  // from the same node.
  struct PathInfo {
    uint64_t node = 0;
    std::vector<std::pair<uint32_t, uint32_t>> pairs;  // (end vertex, edge position), last first
    std::vector<int16_t> positions;
    uint32_t path_offset = 0;
    float score = 0.0f;
    float second_score = 0.0f;
    bool confident = true;
    bool has_bulk_edge = false;
    // The earliest edge is not a bulk token of language 0.
    bool first_edge = true;
    int32_t start = 0;
  };

  void DecodeVertex(int32_t u);
  void ExpandVertex(int32_t u);
  void CollectTokens(int32_t u);
  // Fills the path info of `node` and stores its path in the row of `u`; false when the
  // iterator can't give the path, it names no input edge or the store refuses it.
  bool BuildPathInfo(uint64_t node, int32_t u);

  TokenDictionaryBFSIteratorPtr iterator_;
  proto::TokenDecoderSetting setting_;
  const ConfidentPathTracker* tracker_ = nullptr;
  // Scratch, kept from vertex to vertex.
  PathInfo path_;
  bool has_path_ = false;
  TokenValue token_;
  std::vector<TokenEdge> collected_;
  std::vector<TokenEdge> expansions_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DECODER_TOKEN_BFS_TOKEN_DECODER_H_
