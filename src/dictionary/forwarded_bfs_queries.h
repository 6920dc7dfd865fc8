// The part of a dictionary's breadth-first iterator that answers exactly as the breadth-first
// iterator it wraps (a trie's, or another dictionary's): the expansion, the rollback, the
// queries about nodes of the lattice and the callbacks. What the wrapper adds (how it moves to a
// level, what it says of the current entry) it defines itself.
#ifndef KEYLATTICE_DICTIONARY_FORWARDED_BFS_QUERIES_H_
#define KEYLATTICE_DICTIONARY_FORWARDED_BFS_QUERIES_H_

#include <cstdint>
#include <utility>
#include <vector>

#include "trie/trie_interface.h"

namespace i18n_input::engine::hmm {

// `Base` is a `DictionaryInterface::BFSIterator` that gives the wrapped iterator as `inner()`.
template <typename Base>
class ForwardedBFSQueries : public Base {
 public:
  using Base::Base;

  void Expand(const BFSExpandEdge& edge) override { this->inner().Expand(edge); }
  void Rollback(int32_t level) override { this->inner().Rollback(level); }
  bool GetCurrentNode(uint32_t* node) override { return this->inner().GetCurrentNode(node); }
  bool GetEdgePath(uint32_t node, std::vector<std::pair<uint32_t, uint32_t>>* path) override {
    return this->inner().GetEdgePath(node, path);
  }
  bool GetNodeInfo(uint32_t node, std::pair<uint32_t, uint32_t>* info) override {
    return this->inner().GetNodeInfo(node, info);
  }
  bool GetNodeScore(uint32_t node, float* score) override {
    return this->inner().GetNodeScore(node, score);
  }
  bool HasValue() override { return this->inner().HasValue(); }
  void SetPruner(BFSPrunerInterface* pruner) override { this->inner().SetPruner(pruner); }
  void SetPrefixArbiter(BFSPrefixArbiterInterface* arbiter) override {
    this->inner().SetPrefixArbiter(arbiter);
  }
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DICTIONARY_FORWARDED_BFS_QUERIES_H_
