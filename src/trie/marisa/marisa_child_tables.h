// The children of the nodes that an agent's lookups passed last, filed by the first byte of their
// labels. A lattice search extends one node by many bytes in turn, going deeper and coming back
// between them: with a table per node each step is one probe instead of a scan of the children,
// and a link's first byte is restored once instead of once a step.
#ifndef KEYLATTICE_TRIE_MARISA_MARISA_CHILD_TABLES_H_
#define KEYLATTICE_TRIE_MARISA_MARISA_CHILD_TABLES_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace i18n_input::engine::hmm {

struct MarisaChildTable {
  // The most children a table holds. A sound node has one child at most for each first byte; a
  // node with all 256 is searched without a table.
  static constexpr uint32_t kMaxChildren = 255;
  static constexpr uint8_t kNoChild = 0;

  bool is_link(unsigned char byte) const { return (link_bytes[byte / 64] >> (byte % 64)) & 1; }
  void set_link(unsigned char byte) { link_bytes[byte / 64] |= uint64_t{1} << (byte % 64); }

  uint32_t first = 0;  // the node id of the first child
  uint32_t count = 0;
  // The link children are filed; until then only the one-byte labels are.
  bool links_filed = true;
  // By the first byte of a label: 1 + the index of the child, or kNoChild.
  std::array<uint8_t, 256> slot{};
  // The first bytes under which a link child is filed.
  std::array<uint64_t, 4> link_bytes{};
  // By child index, the link value of each filed link child; sized when the links are filed,
  // written only where a link is.
  std::vector<uint32_t> links;
};

// A few tables, the one that served least recently making room for a new node. They describe one
// mapping of one image; a lookup in another forgets them all.
class MarisaChildTables {
 public:
  MarisaChildTables() { nodes_.fill(kNoNode); }

  // The table of `node` in the image mapping `mapping`, or null when none is kept.
  MarisaChildTable* Find(uint64_t mapping, uint32_t node) {
    if (mapping != mapping_) {
      nodes_.fill(kNoNode);
      mapping_ = mapping;
      return nullptr;
    }
    if (nodes_[last_] == node) return Served(last_);
    for (size_t i = 0; i < kTables; ++i) {
      if (nodes_[i] == node) return Served(i);
    }
    return nullptr;
  }

  // An empty table for `node`, in place of the stalest one, for the caller to fill; it is the
  // node's table once `Keep` is called with it.
  MarisaChildTable* Reuse() {
    size_t stalest = 0;
    for (size_t i = 1; i < kTables; ++i) {
      if (used_[i] < used_[stalest]) stalest = i;
    }
    nodes_[stalest] = kNoNode;
    return &tables_[stalest];
  }
  void Keep(MarisaChildTable* table, uint32_t node) {
    const auto i = static_cast<size_t>(table - tables_.data());
    nodes_[i] = node;
    Served(i);
  }

 private:
  static constexpr size_t kTables = 16;
  static constexpr uint32_t kNoNode = ~uint32_t{0};  // never a node id: ids are below 2^31

  MarisaChildTable* Served(size_t i) {
    used_[i] = ++clock_;
    last_ = i;
    return &tables_[i];
  }

  uint64_t mapping_ = 0;
  std::array<uint32_t, kTables> nodes_;
  std::array<uint64_t, kTables> used_{};
  std::array<MarisaChildTable, kTables> tables_;
  uint64_t clock_ = 0;
  size_t last_ = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TRIE_MARISA_MARISA_CHILD_TABLES_H_
