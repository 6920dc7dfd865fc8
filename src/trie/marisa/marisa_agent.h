// The search object of `MarisaImage`: a query, the result key and the state that lets a search go
// on where an earlier call stopped. One agent serves one caller at a time; its buffers keep their
// capacity, so a search allocates nothing once they have grown.
#ifndef KEYLATTICE_TRIE_MARISA_MARISA_AGENT_H_
#define KEYLATTICE_TRIE_MARISA_MARISA_AGENT_H_

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "trie/marisa/marisa_child_tables.h"

namespace i18n_input::engine::hmm {

class MarisaAgent {
 public:
  // What `node_key` gives: the node's incoming edge label, or its full key.
  static constexpr uint32_t kNodeLabel = 0;
  static constexpr uint32_t kFullKey = 1;

  MarisaAgent() = default;
  MarisaAgent(const MarisaAgent&) = delete;
  MarisaAgent& operator=(const MarisaAgent&) = delete;

  // Setting a query (a text, or an id: a key id or a node id) makes every search start anew.
  void set_query(std::string_view text) {
    query_ = text;
    status_ = Status::kReady;
  }
  void set_query(uint32_t id) {
    query_id_ = id;
    status_ = Status::kReady;
  }
  std::string_view query() const { return query_; }
  uint32_t query_id() const { return query_id_; }

  // Whether predictive searches restore the text of each key they find (the default). Without,
  // a search reports the ids of the keys below the query alone: `key` is then the query for the
  // query's own key and empty for the others, and `key_is_query` tells the two apart. Restoring
  // the labels of every node passed is most of a search's work.
  void set_predictive_text(bool restore) { predictive_text_ = restore; }
  bool key_is_query() const { return key_is_query_; }

  void set_node_key_mode(uint32_t mode) {
    status_ = Status::kReady;
    node_key_mode_ = mode;
  }
  uint32_t node_key_mode() const { return node_key_mode_; }

  // The node reached and the bytes of the query matched up to it.
  std::pair<uint32_t, uint32_t> search_position() const { return {node_id_, query_pos_}; }
  // Makes the next lookup or predictive search go on from this node and query position.
  void resume_at(uint32_t node_id, uint32_t query_pos) {
    node_id_ = node_id;
    query_pos_ = query_pos;
    status_ = Status::kResume;
  }

  // The result of the last successful search.
  std::string_view key() const { return key_; }
  uint32_t key_id() const { return key_id_; }

 private:
  friend class MarisaImage;

  enum class Status : uint8_t {
    kReady = 0,
    kLookup = 2,
    kPredictive = 3,
    kChildren = 4,
    kPredictiveEnded = 6,
    kChildrenEnded = 7,
    kResume = 8,
  };

  // One depth of a predictive search: the node, the LOUDS position of its next child to visit
  // and the length of the key buffer at the node.
  struct History {
    uint32_t node_id;
    uint32_t louds_pos;
    uint32_t key_pos;
  };

  // A predictive search passed the zero at `louds_pos` that ends the children of `node_id`, at
  // depth `depth` below its start.
  void PassedChildren(size_t depth, uint32_t node_id, uint32_t louds_pos) {
    if (next_at_depth_.size() <= depth) {
      try {
        next_at_depth_.resize(depth + 1);
      } catch (const std::bad_alloc&) {
        return;  // the next node of the depth is found by a select
      }
    }
    // The zero that ends a node's children comes right before the children of the next node.
    next_at_depth_[depth] = {node_id + 1, louds_pos};
  }

  void set_key(std::string_view key, uint32_t id) {
    key_ = key;
    key_id_ = id;
  }

  std::string_view query_;
  uint32_t query_id_ = 0;
  uint32_t node_key_mode_ = kFullKey;
  std::string_view key_;
  uint32_t key_id_ = 0;

  std::string key_buffer_;
  std::vector<History> history_;
  uint32_t node_id_ = 0;
  uint32_t query_pos_ = 0;
  Status status_ = Status::kReady;
  // The LOUDS position of the child that `next_child` reported last.
  uint32_t child_louds_pos_ = 0;
  // Nodes a predictive search may still visit: a sound trie never needs more than it has.
  uint64_t predictive_steps_left_ = 0;
  // By depth below the start of a predictive search: the node whose children start right after
  // `louds_pos`, once the search has passed the zero that ends the children of the node before
  // it; node 0 (the root, never below the start) for none. The search visits the nodes of each
  // depth in id order, one after the other, since the children of consecutive nodes are
  // consecutive, so only the first node of each depth needs a select.
  struct NextAtDepth {
    uint32_t node_id;
    uint32_t louds_pos;
  };
  std::vector<NextAtDepth> next_at_depth_;
  bool predictive_text_ = true;
  // The last key found by a predictive search is the query itself.
  bool key_is_query_ = false;

  // Made by the first lookup that walks a child.
  std::unique_ptr<MarisaChildTables> child_tables_;

  // Where the children of recently entered nodes start (the LOUDS position after each node's
  // zero), direct-mapped by node, for the mapping `child_starts_mapping_` names. A breadth-first
  // walk searches below the nodes of one key and then below their children for the next, so
  // most nodes are entered again, and each entry otherwise costs a select. Made by the first
  // predictive search that enters a node; a slot holds its node + 1, or 0 when empty.
  struct ChildStart {
    uint32_t node_plus_one = 0;
    uint32_t louds_pos = 0;
  };
  static constexpr uint32_t kChildStartSlots = 16384;
  std::unique_ptr<ChildStart[]> child_starts_;
  uint64_t child_starts_mapping_ = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TRIE_MARISA_MARISA_AGENT_H_
