// Filters of the token edges that end at one vertex, applied before they join the token
// lattice, and the advisors that keep what a filter counts per vertex.
//
// `LeastInitialFilter` keeps, among the edges of its language, only those that reach their end
// vertex with the fewest marked tokens (bit 21 of the source token id), a marked token counting
// with the number of input edges it covers. One advisor judges the confident edges first; a
// second judges all the others together with what the first chose. Edges of other languages are
// always kept.
#ifndef KEYLATTICE_DECODER_TOKEN_LEAST_INITIAL_FILTER_H_
#define KEYLATTICE_DECODER_TOKEN_LEAST_INITIAL_FILTER_H_

#include <cstdint>
#include <span>
#include <vector>

#include "decoder/token/token_edge.h"

namespace i18n_input::engine::hmm {

class TokenizeAdvisor {
 public:
  virtual ~TokenizeAdvisor() = default;
  // How much better than the best known way to `end` a token from `start` reaches it: positive
  // when better, 0 when as good, negative when worse.
  virtual int32_t GetCost(uint32_t token_id, int32_t start, int32_t end, uint32_t penalty) = 0;
  // Takes the token into the best known way to `end`.
  virtual bool Update(uint32_t token_id, int32_t start, int32_t end, int32_t penalty) = 0;
  // Forgets the vertices from `vertex` on (vertex 0 is always kept).
  virtual void Truncate(int32_t vertex) = 0;
};

class TokenEdgeFilter {
 public:
  virtual ~TokenEdgeFilter() = default;
  // Replaces `keep` by one bit per edge, set for the edges to keep.
  virtual void Filter(std::span<const TokenEdge> edges, std::vector<bool>* keep) = 0;
  virtual void Truncate(int32_t vertex) = 0;
};

// Counts the marked tokens on the best way to each vertex.
class LeastInitialTokenizeAdvisor : public TokenizeAdvisor {
 public:
  static constexpr int32_t kUnknown = 32767;

  LeastInitialTokenizeAdvisor() : counts_{0} {}

  int32_t GetCost(uint32_t token_id, int32_t start, int32_t end, uint32_t penalty) override;
  bool Update(uint32_t token_id, int32_t start, int32_t end, int32_t penalty) override;
  void Truncate(int32_t vertex) override;

  // The count of `vertex`; one more than the vertex where none is known.
  int32_t CountAt(int64_t vertex) const;

 private:
  std::vector<int32_t> counts_;
};

class LeastInitialFilter : public TokenEdgeFilter {
 public:
  explicit LeastInitialFilter(uint32_t language) : language_(language) {}

  void Filter(std::span<const TokenEdge> edges, std::vector<bool>* keep) override;
  void Truncate(int32_t vertex) override;

 private:
  // Marks the edges that `advisor` chooses among those still unmarked.
  void Select(std::span<const TokenEdge> edges, bool confident_only,
              LeastInitialTokenizeAdvisor* advisor, LeastInitialTokenizeAdvisor* second);

  uint32_t language_;
  LeastInitialTokenizeAdvisor first_;
  LeastInitialTokenizeAdvisor second_;
  // Per edge: 0 undecided, 2 kept. Kept across calls for its capacity.
  std::vector<uint8_t> marks_;
  std::vector<size_t> chosen_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DECODER_TOKEN_LEAST_INITIAL_FILTER_H_
