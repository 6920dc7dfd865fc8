// The children of the nodes that an agent's lookups passed, filed by the first byte of their
// labels. A lattice search extends the same nodes by many texts, key after key, and most texts
// leave a node at their first byte: with the node's children at hand each step is one probe
// instead of a select and a scan, and a link's first byte is restored once instead of once a
// step.
//
// Most nodes have a few children. Their first bytes sit in a small record, and thousands of
// records in a set-associative cache that grows with the agent's use. A node with more children,
// or whose children's first bytes don't tell them apart (a damaged image), is marked in its record
// and gets a table by byte from a smaller cache of its own.
#ifndef KEYLATTICE_TRIE_MARISA_MARISA_CHILD_TABLES_H_
#define KEYLATTICE_TRIE_MARISA_MARISA_CHILD_TABLES_H_

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "storage/bit_vector.h"

namespace i18n_input::engine::hmm {

// Never a node id: ids are below 2^31.
inline constexpr uint32_t kNoMarisaNode = ~uint32_t{0};

// The children of a node with many: child index by first byte.
struct MarisaChildTable {
  // The most children a table holds. A sound node has one child at most for each first byte; a
  // node with all 256 is searched without a table.
  static constexpr uint32_t kMaxChildren = 255;
  static constexpr uint8_t kNoChild = 0;

  bool is_link(unsigned char byte) const { return (link_bytes[byte / 64] >> (byte % 64)) & 1; }
  void set_link(unsigned char byte) { link_bytes[byte / 64] |= uint64_t{1} << (byte % 64); }
  // Files child `index` (0-based) under `byte`.
  void set_slot(unsigned char byte, uint32_t index) {
    slot[byte] = static_cast<uint8_t>(index + 1);
    child_bytes[byte / 64] |= uint64_t{1} << (byte % 64);
  }

  uint32_t node = kNoMarisaNode;
  uint32_t first = 0;  // the node id of the first child
  uint32_t count = 0;
  // The link children are filed; until then only the one-byte labels are.
  bool links_filed = true;
  // By the first byte of a label: 1 + the index of the child, or kNoChild.
  std::array<uint8_t, 256> slot{};
  // The first bytes under which a link child is filed.
  std::array<uint64_t, 4> link_bytes{};
  // The first bytes under which any child is filed: the bytes whose slot is not kNoChild.
  std::array<uint64_t, 4> child_bytes{};
  // By child index, the link value of each filed link child; sized when the links are filed,
  // written only where a link is.
  std::vector<uint32_t> links;
};

// The children of one node: their first label bytes by child index, for a node with few children
// whose first bytes all differ; otherwise only how the node is searched.
struct MarisaChildRecord {
  static constexpr uint32_t kMaxChildren = 11;
  static constexpr int kNotFound = -1;
  // Never a table's index.
  static constexpr uint8_t kNoTable = 0xff;
  // How the node's children are searched.
  enum Kind : uint8_t {
    kBytes,  // by `bytes`
    kTable,  // by a `MarisaChildTable`
    kScan,   // by a scan of the image: too many children for a table
  };

  // The index of the child whose label starts with `byte`; kNotFound when none does.
  int Find(unsigned char byte) const {
    for (uint32_t i = 0; i < count; ++i) {
      if (bytes[i] == byte) return static_cast<int>(i);
    }
    return kNotFound;
  }
  bool is_link(int index) const { return (links >> index) & 1; }
  // The link nodes of the image before child `index`, a link child.
  uint64_t link_rank(int index) const {
    return first_link_rank + PopCount64(links & ((1u << index) - 1));
  }

  uint32_t node = kNoMarisaNode;
  uint32_t first = 0;  // the node id of the first child
  // The link nodes of the image before the first child; 0 when no child is a link.
  uint32_t first_link_rank = 0;
  uint16_t links = 0;  // bit i: child i is entered through a link
  uint8_t count = 0;
  Kind kind = kBytes;
  // kTable: the node's wide table, while that is still the node's.
  uint8_t table = kNoTable;
  std::array<uint8_t, kMaxChildren> bytes{};
};

// The tables of the nodes with many children, in turn: a new node's table takes the place of the
// oldest once all are made. A node's record names its table, which is the node's as long as it
// names the node.
class MarisaWideTables {
 public:
  void Clear() {
    for (MarisaChildTable& table : tables_) table.node = kNoMarisaNode;
  }
  // Table `index` when it is `node`'s; null otherwise.
  MarisaChildTable* Find(uint8_t index, uint32_t node) {
    if (index >= tables_.size() || tables_[index].node != node) return nullptr;
    return &tables_[index];
  }
  // A table for the caller to fill for `node`, and its index; null when memory runs out.
  MarisaChildTable* Reuse(uint32_t node, uint8_t* index);

 private:
  // As many as a record can name: a pinyin search passes more nodes with many children in a key
  // than that, but fewer tables make each key rebuild more of them.
  static constexpr size_t kTables = 255;
  static_assert(kTables <= MarisaChildRecord::kNoTable);

  std::vector<MarisaChildTable> tables_;
  size_t next_ = 0;
};

// The first bytes of the text of a link: most matches of a link against a query are settled by
// them, without restoring the text again.
struct MarisaLinkText {
  static constexpr uint32_t kMaxBytes = 10;

  uint32_t link = 0;
  bool valid = false;
  // The text goes on past its first `size` bytes.
  bool longer = false;
  uint8_t size = 0;
  std::array<uint8_t, kMaxBytes> bytes{};
};

// The records of many nodes and the tables of a few; they describe one mapping of one image, and
// a lookup in another forgets them all.
class MarisaChildTables {
 public:
  MarisaChildTables() : records_(size_t{kWays} << kInitialSetBits), last_(records_.data()) {}
  MarisaChildTables(const MarisaChildTables&) = delete;
  MarisaChildTables& operator=(const MarisaChildTables&) = delete;

  bool bound_to(uint64_t mapping) const { return mapping == mapping_; }
  // Forgets everything unless it describes `mapping`.
  void Bind(uint64_t mapping) {
    if (mapping == mapping_) return;
    mapping_ = mapping;
    for (MarisaChildRecord& record : records_) record = MarisaChildRecord();
    for (MarisaLinkText& text : link_texts_) text = MarisaLinkText();
    wide_.Clear();
  }
  // The record of `node`, or null when none is kept.
  MarisaChildRecord* Find(uint32_t node) {
    // A text's first byte is tried at a node just before its walk starts there.
    if (last_->node == node) return last_;
    MarisaChildRecord* set = SetOf(node);
    for (uint32_t way = 0; way < kWays; ++way) {
      if (set[way].node == node) return last_ = Promote(set, way);
    }
    return nullptr;
  }
  // Keeps the record, in place of the least recently used one of its set.
  MarisaChildRecord* Add(const MarisaChildRecord& record);
  MarisaWideTables& wide() { return wide_; }
  // The kept text of `link`, or null.
  const MarisaLinkText* FindLink(uint32_t link) const {
    if (link_texts_.empty()) return nullptr;
    const MarisaLinkText& text = link_texts_[LinkSlot(link)];
    return text.valid && text.link == link ? &text : nullptr;
  }
  // Keeps the text in place of the one its link shares a slot with; null when memory runs out.
  const MarisaLinkText* KeepLink(const MarisaLinkText& text);

 private:
  static constexpr uint32_t kWays = 4;
  // From 16 sets to 2048: 8192 records, what a pinyin search passes over many keys, in 224 KiB.
  static constexpr uint32_t kInitialSetBits = 4;
  static constexpr uint32_t kMaxSetBits = 11;

  MarisaChildRecord* SetOf(uint32_t node) {
    // Sibling ids are consecutive: a multiplicative hash spreads them over the sets.
    return &records_[size_t{HashBits(node, set_bits_)} * kWays];
  }
  // Moves way `way` of the set to the front, the most recently used place.
  static MarisaChildRecord* Promote(MarisaChildRecord* set, uint32_t way) {
    if (way != 0) std::rotate(set, set + way, set + way + 1);
    return set;
  }
  // Doubles the sets, keeping the records.
  void Grow();
  static size_t LinkSlot(uint32_t link) { return HashBits(link, kLinkSlotBits); }
  // The top `bits` bits of a multiplicative hash of `value`.
  static uint32_t HashBits(uint32_t value, uint32_t bits) {
    constexpr uint32_t kGoldenRatio = 0x9e3779b1u;  // 2^32 / phi, odd
    return (value * kGoldenRatio) >> (32 - bits);
  }

  // 2048 link texts, 40 KiB.
  static constexpr uint32_t kLinkSlotBits = 11;

  uint64_t mapping_ = 0;
  std::vector<MarisaChildRecord> records_;
  // The record found or kept last, which may since have moved within its set or left it: it is
  // the node's while it names the node. Always one of `records_`.
  MarisaChildRecord* last_;
  uint32_t set_bits_ = kInitialSetBits;  // log2 of the number of sets
  // Records added since the cache last grew; it grows once they pass its size.
  uint64_t added_ = 0;
  MarisaWideTables wide_;
  // Made with the first link kept.
  std::vector<MarisaLinkText> link_texts_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TRIE_MARISA_MARISA_CHILD_TABLES_H_
