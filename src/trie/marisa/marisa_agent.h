// The search object of `MarisaImage`: a query, the result key and the state that lets a search go
// on where an earlier call stopped. One agent serves one caller at a time; its buffers keep their
// capacity, so a search allocates nothing once they have grown.
#ifndef KEYLATTICE_TRIE_MARISA_MARISA_AGENT_H_
#define KEYLATTICE_TRIE_MARISA_MARISA_AGENT_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

  // The children of a node that a lookup left by a child, with the first byte of each child's
  // label once it has been read. Lattice searches extend one node by many bytes in turn, going
  // deeper and coming back between them; with the tables of the last few nodes each label is
  // restored once instead of once a byte.
  struct ChildTable {
    static constexpr int16_t kUnread = -1;     // a link whose text was not read yet
    static constexpr int16_t kDamaged = -2;    // a link whose text could not be restored
    static constexpr int16_t kLinkBase = 256;  // a link's first byte, plus this
    uint64_t mapping = 0;                      // the image's mapping that it describes; 0 for none
    uint32_t node = 0;
    uint32_t first = 0;
    uint64_t used = 0;  // when it last served, for replacing the stalest
    std::vector<int16_t> labels;
  };
  static constexpr size_t kChildTables = 16;
  std::array<ChildTable, kChildTables> child_tables_;
  uint64_t child_table_clock_ = 0;
  size_t last_child_table_ = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TRIE_MARISA_MARISA_AGENT_H_
