// Our reader of the compact trie images that the trie library writes, searched in place. The
// library builds and writes the images; it hides its node arrays and trusts the bytes it maps, so
// reading is done here and refuses, or answers false to, whatever a damaged image holds.
//
//   image   the 16 bytes "We love Marisa.\0", then the top level
//   level   bit vectors louds, terminal, link; array bases (a byte per node); packed integers
//           extras; array tail; bit vector tail_ends; the next level (only when link has a one
//           and tail is empty); array cache; u32 number of the root's children; u32 build flags
//   array   u64 byte length, the bytes, zero padding to 8
//   packed  array of words; u32 width w; u32 mask; u64 count (element i is the w bits at i * w)
//
// Nodes are numbered breadth first from the root, 0. The children of node n sit at the run of
// ones from louds.select0(n) + 1; the child at position p is node p - n - 1 and the parent of n
// is louds.select1(n) - n - 1. A key ends at a terminal node and its id is terminal.rank1(n). The
// label of the edge into a node is the byte bases[n], or, when its link bit is set, the text of
// the link v = bases[n] | extras[link.rank1(n)] << 8: in the next level the labels of v and its
// ancestors up to that level's root, in that order; without one, the tail text at offset v.
//
// Every parent link must go down (parent below child), nested levels are at most 127 deep, and a
// restored text is given a budget of the image's size, so every walk ends.
#ifndef KEYLATTICE_TRIE_MARISA_MARISA_IMAGE_H_
#define KEYLATTICE_TRIE_MARISA_MARISA_IMAGE_H_

#include <bitset>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "storage/bit_vector.h"
#include "trie/marisa/marisa_agent.h"

namespace i18n_input::engine::hmm {

class MarisaImage {
 public:
  // The results of `resumable_lookup`.
  static constexpr uint32_t kKey = 0;
  static constexpr uint32_t kPrefix = 1;
  static constexpr uint32_t kNoMatch = 2;

  // The library's limit on the number of levels.
  static constexpr uint32_t kMaxLevels = 127;

  MarisaImage() = default;

  // Reads an image at the start of `data` in place. Returns the bytes it takes, or 0 when they
  // don't form an image; then the reader keeps what it held.
  uint64_t Map(const char* data, uint64_t size);
  void Clear() { *this = MarisaImage(); }

  bool empty() const { return levels_.empty(); }
  uint64_t io_size() const { return io_size_; }
  uint64_t num_keys() const { return empty() ? 0 : levels_[0].terminal.num_ones(); }
  uint64_t num_nodes() const { return empty() ? 0 : levels_[0].num_nodes; }
  uint32_t num_levels() const { return static_cast<uint32_t>(levels_.size()); }

  // Exact match without an agent.
  bool Lookup(std::string_view key, uint32_t* id) const;
  // The key of a key id, into *key when it is given (emptied first; left empty when the image
  // is damaged).
  bool ReverseLookup(uint32_t id, std::string* key) const;

  // The searches, each driven by an agent (see marisa_agent.h).
  // kKey when the whole query is a key (agent key = the query, key id set), kPrefix when it is a
  // proper prefix of some key, kNoMatch when no key starts with it. Goes on from the agent's
  // search position after `resume_at` or an earlier lookup.
  uint32_t resumable_lookup(MarisaAgent* agent) const;
  // The next key that starts with the query, in stored order; false when there is none left.
  bool resumable_predictive_search(MarisaAgent* agent) const;
  // The next child of node (query id): its label is the agent key, its node id the search
  // position's.
  bool next_child(MarisaAgent* agent) const;
  // The full key or the edge label of node (query id), by the agent's node key mode.
  bool node_key(MarisaAgent* agent) const;
  // The key id of node (query id) when a key ends there.
  bool node_key_id(MarisaAgent* agent) const;

  // False when no key goes on from node `node` with `byte`, so that a lookup resumed there with a
  // query whose next byte is `byte` finds nothing; true also when that can't be settled at once.
  // Asks the agent's child tables, for searches that try many texts at one node.
  bool MayContinue(MarisaAgent* agent, uint32_t node, unsigned char byte) const {
    // A lookup resumed at a node that isn't there finds nothing either.
    if (node >= searched_nodes_) return false;
    MarisaChildRecord* record = ChildRecordOf(node, agent);
    if (record != nullptr && record->kind == MarisaChildRecord::kBytes) {
      return record->Find(byte) != MarisaChildRecord::kNotFound;
    }
    return MayContinueWithout(record, agent, byte);
  }
  // The same for a lookup resumed at node `node` whose query goes on with the bytes `inside`,
  // which end inside the label of one of its children, and then `byte`: false when that label
  // doesn't go on with them. True also when that can't be settled from the first bytes of the
  // label that the agent's tables keep.
  bool MayContinueInLabel(MarisaAgent* agent, uint32_t node, std::string_view inside,
                          unsigned char byte) const;
  // Every byte for which MayContinueInLabel (MayContinue when `inside` is empty) is true, into
  // *bytes; false, with *bytes unset, when that is every byte. For a search that tries many texts
  // at one node and would otherwise ask for each of them.
  bool NextBytes(MarisaAgent* agent, uint32_t node, std::string_view inside,
                 std::bitset<256>* bytes) const;

 private:
  static constexpr uint32_t kNoNode = kNoMarisaNode;
  // A cache record's link whose upper 24 bits are all ones holds a one-byte label.
  static constexpr uint32_t kOneByteLink = 0xffffff;
  static bool IsOneByteLink(uint32_t link) { return (link >> 8) == kOneByteLink; }

  struct PackedInts {
    const char* units = nullptr;
    uint64_t num_bytes = 0;
    uint32_t width = 0;
    uint64_t count = 0;
    // Element i, which must be below `count`.
    uint64_t Get(uint64_t i) const {
      if (width == 0) return 0;
      const uint64_t bit = i * width;
      const uint64_t byte = bit / 8;
      uint64_t word = 0;
      if (num_bytes - byte >= sizeof(word)) {
        std::memcpy(&word, units + byte, sizeof(word));
      } else {
        std::memcpy(&word, units + byte, num_bytes - byte);
      }
      return (word >> (bit % 8)) & ((uint64_t{1} << width) - 1);
    }
  };
  struct CacheRecord {
    uint32_t parent;
    uint32_t child;
    uint32_t link;
  };
  struct Level {
    BitVector louds;
    BitVector terminal;
    BitVector link;
    const unsigned char* bases = nullptr;
    PackedInts extras;
    const char* tail = nullptr;
    uint64_t tail_size = 0;
    BitVector tail_ends;
    const char* cache = nullptr;
    uint32_t cache_mask = 0;  // cache size - 1; the cache is empty when `cache` is null
    uint32_t num_l1_nodes = 0;
    uint64_t num_nodes = 0;
    CacheRecord Cache(uint32_t slot) const;
  };
  // The run of children of a node: ids first to first + count - 1.
  struct Children {
    uint32_t first;
    uint32_t count;
  };
  class Budget;
  class MatchSink;
  class AppendSink;
  class FirstByteSink;
  class PrefixSink;

  // Loading (marisa_image.cc).
  bool MapLevel(const char* data, uint64_t size, uint64_t* pos);

  // Labels (marisa_image_labels.cc).
  // The link value of a node whose link bit is set; false on damage.
  bool LinkOf(const Level& level, uint32_t node, uint32_t* link) const;
  // The same for a node with `rank` link nodes before it, which the caller counted: siblings
  // share one rank.
  static bool LinkAt(const Level& level, uint32_t node, uint64_t rank, uint32_t* link) {
    if (rank >= level.extras.count) return false;
    *link = level.bases[node] | static_cast<uint32_t>(level.extras.Get(rank) << 8);
    return true;
  }
  bool Parent(const Level& level, uint32_t node, uint32_t* parent) const;
  // The children of a top-level node, whose ones start at `louds_pos` (select0(node) + 1);
  // false on damage.
  bool ChildrenAt(uint32_t node, uint64_t louds_pos, Children* children) const;
  bool ChildrenOf(uint32_t node, Children* children) const;
  // Calls sink(bytes, n) with the pieces of link `link` of a node of `level`, in order. False
  // when the sink stops or the image is damaged; `budget` tells which.
  template <typename Sink>
  bool EmitLink(uint32_t level, uint32_t link, Sink& sink, Budget& budget) const;
  // The same for the whole edge label of a node.
  template <typename Sink>
  bool EmitLabel(uint32_t level, uint32_t node, Sink& sink, Budget& budget) const;
  // The first byte of a top-level link's text; false when it can't be read. A tail text is read no
  // further than that byte: the match that follows checks the rest.
  bool FirstLinkByte(uint32_t link, unsigned char* byte) const;
  // Matches a top-level link against the query from *pos, which advances over every byte that
  // agrees; *partial when the text could be read and agreed with at least its first byte.
  bool MatchLink(std::string_view query, uint32_t link, uint32_t* pos, bool* partial) const;
  // The first bytes of a top-level link's text from the tables, kept there first when they have
  // none; null when the text can't be restored or memory runs out.
  const MarisaLinkText* KnownLink(MarisaChildTables& tables, uint32_t link) const;
  // MatchLink by the first bytes of the text that the tables keep (KnownLink); the text is
  // restored only when the query goes on past them.
  bool MatchKnownLink(MarisaChildTables& tables, std::string_view query, uint32_t link,
                      uint32_t* pos, bool* partial) const;
  // Appends the edge label of a top-level node; false on damage.
  bool AppendLabel(uint32_t node, std::string* out) const;
  // Appends the full key of a node; false on damage.
  bool AppendNodeKey(uint32_t node, std::string* out) const;

  // Exact walks (marisa_image_lookup.cc).
  // Follows the edge from *node that matches the query at *pos. On failure *node is kept, *pos
  // tells how far the failed attempt got, and when the query ended inside a child's label that
  // child is *partial_child. With an agent, the children come from its child tables.
  bool FindChild(std::string_view query, uint32_t* node, uint32_t* pos, uint32_t* partial_child,
                 MarisaAgent* agent) const;
  // FindChild by the image's cache and a scan of the node's children, one-byte labels first.
  bool ScanChildren(std::string_view query, uint32_t* node, uint32_t* pos,
                    uint32_t* partial_child) const;
  // FindChild by the agent's record, or table, of the node's children.
  bool FindInRecord(MarisaChildTables& tables, const MarisaChildRecord& record,
                    std::string_view query, uint32_t* node, uint32_t* pos,
                    uint32_t* partial_child) const;
  bool FindInTable(MarisaChildTables& tables, MarisaChildTable& table, std::string_view query,
                   uint32_t* node, uint32_t* pos, uint32_t* partial_child) const;
  // The agent's record of the node's children, made when it has none; null on damage.
  MarisaChildRecord* ChildRecordOf(uint32_t node, MarisaAgent* agent) const {
    MarisaChildTables* tables = agent->child_tables_.get();
    if (tables != nullptr && tables->bound_to(mapping_)) {
      if (MarisaChildRecord* record = tables->Find(node)) return record;
    }
    return AddChildRecord(node, agent);
  }
  MarisaChildRecord* AddChildRecord(uint32_t node, MarisaAgent* agent) const;
  // What MayContinueInLabel turns on, for a node that is there and a non-empty `inside`: the byte
  // that the label goes on with after `inside`, kNoByte when the label doesn't go on with
  // `inside`, or kAnyByte when the tables can't settle that.
  static constexpr int kNoByte = -1;
  static constexpr int kAnyByte = -2;
  int LabelByteAfter(MarisaAgent* agent, uint32_t node, std::string_view inside) const;
  // MayContinue for a node whose record has no bytes, or that has no record.
  bool MayContinueWithout(MarisaChildRecord* record, MarisaAgent* agent, unsigned char byte) const;
  // Fills the record of a node's children; false on damage.
  bool RecordChildren(uint32_t node, MarisaChildRecord* record) const;
  // The agent's table of the children of a node whose record sends it to one, made when it has
  // none.
  MarisaChildTable* ChildTableOf(MarisaChildRecord& record, MarisaAgent* agent) const;
  // The table's slot of the byte, with the links filed first when the byte finds no one-byte
  // label.
  uint8_t SlotOf(MarisaChildTable& table, unsigned char byte) const;
  // Files the first bytes of the table's link children.
  void FileLinks(MarisaChildTable& table) const;
  // How a child's link text met the query: whole, in part (the search ends there), or not at
  // all, which includes a text that can't be restored (the next child may match).
  enum class LinkMatch { kWhole, kPartial, kNone };
  // Matches the text of link `link` of the top-level node `child` against the query at *pos,
  // setting *node, *pos and *partial_child as FindChild does; by the agent's tables when given.
  LinkMatch MatchChild(std::string_view query, uint32_t child, uint32_t link, uint32_t* node,
                       uint32_t* pos, uint32_t* partial_child,
                       MarisaChildTables* tables = nullptr) const;
  // Walks the query from (*node, *pos) as far as it goes; true at its end. On failure (*node,
  // *pos) is the last node reached and *reached and *partial_child are FindChild's.
  bool Walk(std::string_view query, uint32_t* node, uint32_t* pos, uint32_t* reached,
            uint32_t* partial_child, MarisaAgent* agent = nullptr) const;
  bool IsTerminal(uint32_t node) const { return levels_[0].terminal.Get(node); }
  uint32_t KeyIdOf(uint32_t node) const {
    return static_cast<uint32_t>(levels_[0].terminal.Rank1(node));
  }

  // Predictive searches (marisa_image_predictive.cc); child enumeration, node keys and reverse
  // look-up are in marisa_image_nodes.cc.
  bool PredictiveStart(MarisaAgent* agent) const;
  bool PredictiveNext(MarisaAgent* agent) const;
  // Steps into `child` of the deepest history record: its label joins the key buffer and its
  // record the history. False on damage.
  bool PredictiveDescend(MarisaAgent* agent, uint32_t child) const;
  // The LOUDS position where the node's children start, through the agent's memory of them;
  // false when the node has no zero.
  bool ChildStartOf(MarisaAgent* agent, uint32_t node, uint64_t* louds_pos) const;

  std::vector<Level> levels_;
  uint64_t io_size_ = 0;
  // The nodes that a search may stand on: all of them, or none when no key is stored.
  uint64_t searched_nodes_ = 0;
  uint64_t mapping_ = 0;  // names this mapping for the agents' child tables; 0 when unmapped
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TRIE_MARISA_MARISA_IMAGE_H_
