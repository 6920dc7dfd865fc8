// Exact walks down the image: the look-up of a whole key, and the resumable look-up by which the
// lattice searches extend a node by one text after another.
#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <new>

#include "trie/marisa/marisa_image.h"

namespace i18n_input::engine::hmm {

// Precondition: `*pos` is below `query.size()`, since the byte there is read at once. On success
// `*node` and `*pos` move past one whole label. On failure `*node` stays, but `*pos` may have
// moved over the bytes that agreed with part of a link text.
bool MarisaImage::FindChild(std::string_view query, uint32_t* node, uint32_t* pos,
                            uint32_t* partial_child, MarisaAgent* agent) const {
  *partial_child = kNoNode;
  if (agent != nullptr) {
    if (MarisaChildRecord* record = ChildRecordOf(*node, agent)) {
      if (record->kind == MarisaChildRecord::kBytes) {
        return FindInRecord(*agent->child_tables_, *record, query, node, pos, partial_child);
      }
      if (record->kind == MarisaChildRecord::kTable) {
        if (MarisaChildTable* table = ChildTableOf(*record, agent)) {
          return FindInTable(*agent->child_tables_, *table, query, node, pos, partial_child);
        }
      }
    }
  }
  // Also the way out when no record or table could be had, and for a node of kind kScan, so a
  // failed allocation costs time and not the answer.
  return ScanChildren(query, node, pos, partial_child);
}

// True means only that `byte` can't be ruled out; false needs a table whose slots have no child
// for it.
bool MarisaImage::MayContinueWithout(MarisaChildRecord* record, MarisaAgent* agent,
                                     unsigned char byte) const {
  if (record == nullptr || record->kind != MarisaChildRecord::kTable) return true;
  MarisaChildTable* table = ChildTableOf(*record, agent);
  return table == nullptr || SlotOf(*table, byte) != MarisaChildTable::kNoChild;
}

// A walk resumed at the node matches the child's label against `inside` and then `byte`, and
// fails at the first byte that differs; it reaches `byte` only when the label goes on past
// `inside`.
bool MarisaImage::MayContinueInLabel(MarisaAgent* agent, uint32_t node, std::string_view inside,
                                     unsigned char byte) const {
  if (node >= searched_nodes_) return false;
  if (inside.empty()) return MayContinue(agent, node, byte);
  const int next = LabelByteAfter(agent, node, inside);
  return next == kAnyByte || next == byte;
}

// Tells which byte follows `inside` in the label of the child that starts with inside[0], so
// `inside` must not be empty. With a link text "abc", "ab" gives 'c' and "ax" gives kNoByte.
// kAnyByte means the answer isn't known here, and callers must not take it for a refusal.
int MarisaImage::LabelByteAfter(MarisaAgent* agent, uint32_t node, std::string_view inside) const {
  MarisaChildRecord* record = ChildRecordOf(node, agent);
  if (record == nullptr) return kAnyByte;
  const auto first = static_cast<unsigned char>(inside[0]);
  uint32_t link;
  if (record->kind == MarisaChildRecord::kBytes) {
    const int index = record->Find(first);
    if (index == MarisaChildRecord::kNotFound) return kNoByte;
    if (!record->is_link(index) || !LinkAt(levels_[0], record->first + static_cast<uint32_t>(index),
                                           record->link_rank(index), &link)) {
      // A one-byte label is used up by inside[0], so it has no next byte to tell; a link that
      // can't be read ends here too.
      return kAnyByte;
    }
  } else if (record->kind == MarisaChildRecord::kTable) {
    MarisaChildTable* table = ChildTableOf(*record, agent);
    if (table == nullptr) return kAnyByte;
    const uint8_t slot = SlotOf(*table, first);
    if (slot == MarisaChildTable::kNoChild) return kNoByte;
    if (!table->is_link(first)) return kAnyByte;
    // Slots count from one: slot 3 stands for the child at index 2. The kNoChild test has to come
    // before the subtraction.
    link = table->links[slot - 1u];
  } else {
    return kAnyByte;
  }
  const MarisaLinkText* text = KnownLink(*agent->child_tables_, link);
  // The kept bytes may be just the start of a longer text, so running off their end proves neither
  // that the label stops nor how it goes on.
  if (text == nullptr || inside.size() >= text->size) return kAnyByte;
  // The cast matters where char is signed: byte 0xE3 would otherwise compare as -29 against 227
  // and never agree.
  if (!std::equal(inside.begin(), inside.end(), text->bytes.begin(),
                  [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; })) {
    return kNoByte;
  }
  return text->bytes[inside.size()];
}

// True means `bytes` is the full answer, even when empty, as for a node past the searched ones.
// False means the bytes aren't known; the set is empty then too, so the result must be checked
// before the set is read.
bool MarisaImage::NextBytes(MarisaAgent* agent, uint32_t node, std::string_view inside,
                            std::bitset<256>* bytes) const {
  bytes->reset();
  if (node >= searched_nodes_) return true;
  if (!inside.empty()) {
    const int next = LabelByteAfter(agent, node, inside);
    if (next == kAnyByte) return false;
    if (next != kNoByte) bytes->set(static_cast<size_t>(next));
    return true;
  }
  MarisaChildRecord* record = ChildRecordOf(node, agent);
  if (record == nullptr) return false;
  if (record->kind == MarisaChildRecord::kBytes) {
    for (uint32_t i = 0; i < record->count; ++i) bytes->set(record->bytes[i]);
    return true;
  }
  if (record->kind != MarisaChildRecord::kTable) return false;
  MarisaChildTable* table = ChildTableOf(*record, agent);
  if (table == nullptr) return false;
  // With the links filed, the slots answer every byte as SlotOf does.
  if (!table->links_filed) FileLinks(*table);
  // Each word covers 64 byte values: byte 65 is bit 1 of word 1, and the shift by 64 puts it back
  // at 65.
  for (uint32_t word = 0; word < table->child_bytes.size(); ++word) {
    *bytes |= std::bitset<256>(table->child_bytes[word]) << (64 * word);
  }
  return true;
}

// Tries the cache, then the one-byte labels, then the link texts, from cheapest to dearest. It
// needs no agent and keeps nothing between calls.
bool MarisaImage::ScanChildren(std::string_view query, uint32_t* node, uint32_t* pos,
                               uint32_t* partial_child) const {
  const Level& top = levels_[0];
  const auto byte = static_cast<unsigned char>(query[*pos]);
  if (top.cache != nullptr) {
    // For node 3 and byte 97, 3 ^ 96 ^ 97 is 2, so entry 2 is read under a mask of 255. Other
    // pairs of node and byte share that entry, so the parent and the label are still checked
    // below.
    const CacheRecord record = top.Cache((*node ^ (*node << 5) ^ byte) & top.cache_mask);
    // Children are numbered after their parent; insisting on a greater number keeps a walk from
    // going round in a circle.
    if (record.parent == *node && record.child < top.num_nodes && record.child > *node) {
      if (IsOneByteLink(record.link)) {
        if ((record.link & 0xff) == byte) {
          *node = record.child;
          ++*pos;
          return true;
        }
      } else {
        const LinkMatch match =
            MatchChild(query, record.child, record.link, node, pos, partial_child);
        // A partial match settles the search as well, because no sibling starts with the same
        // byte. Only kNone goes on to the full scan.
        if (match != LinkMatch::kNone) return match == LinkMatch::kWhole;
      }
    }
  }
  // Children differ in their first bytes, so a one-byte label that matches settles it before
  // any link text is restored.
  Children children;
  if (!ChildrenOf(*node, &children)) return false;
  const uint32_t end = children.first + children.count;
  for (uint32_t id = children.first; id < end; ++id) {
    // The link bit must be tested too: for a link child the byte in `bases` is not its label.
    if (top.bases[id] == byte && !top.link.Get(id)) {
      *node = id;
      ++*pos;
      return true;
    }
  }
  for (uint32_t id = children.first; id < end; ++id) {
    if (!top.link.Get(id)) continue;
    uint32_t link;
    if (!LinkOf(top, id, &link)) return false;
    const LinkMatch match = MatchChild(query, id, link, node, pos, partial_child);
    if (match != LinkMatch::kNone) return match == LinkMatch::kWhole;
  }
  return false;
}

// The same answers as ScanChildren: children differ in their first bytes, and a link that can't
// be restored neither matches nor progresses.
bool MarisaImage::FindInTable(MarisaChildTables& tables, MarisaChildTable& table,
                              std::string_view query, uint32_t* node, uint32_t* pos,
                              uint32_t* partial_child) const {
  const auto byte = static_cast<unsigned char>(query[*pos]);
  const uint8_t slot = SlotOf(table, byte);
  if (slot == MarisaChildTable::kNoChild) return false;
  const uint32_t index = slot - 1u;
  const uint32_t id = table.first + index;
  if (!table.is_link(byte)) {
    *node = id;
    ++*pos;
    return true;
  }
  return MatchChild(query, id, table.links[index], node, pos, partial_child, &tables) ==
         LinkMatch::kWhole;
}

// Puts off restoring link texts until a byte misses. A hit needs no filing first, because
// FileLinks never replaces a slot already taken.
uint8_t MarisaImage::SlotOf(MarisaChildTable& table, unsigned char byte) const {
  if (table.slot[byte] == MarisaChildTable::kNoChild && !table.links_filed) FileLinks(table);
  return table.slot[byte];
}

// The same answers as FindInTable, for a node whose children's first bytes all differ.
bool MarisaImage::FindInRecord(MarisaChildTables& tables, const MarisaChildRecord& record,
                               std::string_view query, uint32_t* node, uint32_t* pos,
                               uint32_t* partial_child) const {
  const int index = record.Find(static_cast<unsigned char>(query[*pos]));
  if (index == MarisaChildRecord::kNotFound) return false;
  const uint32_t id = record.first + static_cast<uint32_t>(index);
  if (!record.is_link(index)) {
    *node = id;
    ++*pos;
    return true;
  }
  // The record holds just the first byte of a link text, so the rest of the label still has to be
  // matched.
  uint32_t link;
  return LinkAt(levels_[0], id, record.link_rank(index), &link) &&
         MatchChild(query, id, link, node, pos, partial_child, &tables) == LinkMatch::kWhole;
}

MarisaChildRecord* MarisaImage::AddChildRecord(uint32_t node, MarisaAgent* agent) const {
  if (agent->child_tables_ == nullptr) {
    try {
      agent->child_tables_ = std::make_unique<MarisaChildTables>();
    } catch (const std::bad_alloc&) {
      return nullptr;  // the children are scanned
    }
  }
  MarisaChildTables& tables = *agent->child_tables_;
  // Node numbers mean something only within one image, so the tables are bound to this mapping
  // before a record is sought by node.
  tables.Bind(mapping_);
  if (MarisaChildRecord* record = tables.Find(node)) return record;
  MarisaChildRecord record;
  if (!RecordChildren(node, &record)) return nullptr;
  return tables.Add(record);
}

// Chooses how a node's children will be searched: kScan if there are too many for a table, kBytes
// if they are few and their first bytes are readable and distinct, and kTable otherwise. False
// means the children could not be located, and then no record is kept.
bool MarisaImage::RecordChildren(uint32_t node, MarisaChildRecord* record) const {
  const Level& top = levels_[0];
  // A leaf has no run of ones after its zero: its record turns every byte away.
  const uint64_t zero = top.louds.Select0(node);
  if (zero == BitVector::kNotFound) return false;
  Children children{0, 0};
  if (top.louds.Get(zero + 1) && !ChildrenAt(node, zero + 1, &children)) return false;
  record->node = node;
  record->first = children.first;
  if (children.count > MarisaChildTable::kMaxChildren) {
    record->kind = MarisaChildRecord::kScan;
    return true;
  }
  // Set ahead of the checks below, so that each early return of true leaves the node to a table;
  // any bytes gathered by then go unused.
  record->kind = MarisaChildRecord::kTable;
  record->count = static_cast<uint8_t>(children.count);
  if (children.count > MarisaChildRecord::kMaxChildren) return true;
  // Bytes that two children share, and links whose text can't be read, are left to the table,
  // which settles them as a scan of the children does.
  std::array<uint64_t, 4> seen{};
  // One bit for each child index, so MarisaChildRecord::kMaxChildren must not exceed 16. With
  // links at indexes 0 and 2, the child at 2 finds one bit set and takes rank first_rank + 1,
  // without another Rank1 call.
  uint16_t links = 0;
  uint64_t first_rank = 0;
  for (uint32_t index = 0; index < children.count; ++index) {
    const uint32_t id = children.first + index;
    unsigned char byte = top.bases[id];
    if (top.link.Get(id)) {
      // The first link child has as many links before it as the first child.
      if (links == 0) first_rank = top.link.Rank1(id);
      uint32_t link;
      if (!LinkAt(top, id, first_rank + PopCount64(links), &link) || !FirstLinkByte(link, &byte)) {
        return true;
      }
      links |= static_cast<uint16_t>(1u << index);
    }
    // Byte 97 falls in word 1, bit 33.
    uint64_t& word = seen[byte / 64];
    const uint64_t bit = uint64_t{1} << (byte % 64);
    if ((word & bit) != 0) return true;
    word |= bit;
    record->bytes[index] = byte;
  }
  record->links = links;
  record->first_link_rank = static_cast<uint32_t>(first_rank);
  record->kind = MarisaChildRecord::kBytes;
  return true;
}

// Finds or builds the table of a kTable record. The handle in record.table may be out of date once
// a table has gone to another node, so the look-up also checks the node.
MarisaChildTable* MarisaImage::ChildTableOf(MarisaChildRecord& record, MarisaAgent* agent) const {
  MarisaWideTables& tables = agent->child_tables_->wide();
  if (MarisaChildTable* table = tables.Find(record.table, record.node)) return table;
  const Level& top = levels_[0];
  // The table may still hold another node's children, so the fields that searches rely on are
  // reset below.
  MarisaChildTable* table = tables.Reuse(record.node, &record.table);
  if (table == nullptr) return nullptr;
  table->first = record.first;
  table->count = record.count;
  table->links_filed = true;
  table->slot.fill(MarisaChildTable::kNoChild);
  table->link_bytes.fill(0);
  table->child_bytes.fill(0);
  // One-byte labels are filed at once, links when a byte finds no one-byte label.
  for (uint32_t index = 0; index < table->count; ++index) {
    const uint32_t id = table->first + index;
    if (top.link.Get(id)) {
      table->links_filed = false;
      continue;
    }
    const unsigned char byte = top.bases[id];
    // Among children with the same byte the first keeps the slot, as ScanChildren takes the lowest
    // id.
    if (table->slot[byte] == MarisaChildTable::kNoChild) table->set_slot(byte, index);
  }
  return table;
}

void MarisaImage::FileLinks(MarisaChildTable& table) const {
  const Level& top = levels_[0];
  // Entries of children without a filed link may hold old values, so links[index] may be read only
  // after is_link says yes for the byte.
  table.links.resize(table.count);
  uint64_t rank = top.link.Rank1(table.first);
  for (uint32_t index = 0; index < table.count; ++index) {
    const uint32_t id = table.first + index;
    if (!top.link.Get(id)) continue;
    uint32_t link;
    unsigned char byte;
    // The rank moves on even when the link can't be read, which keeps later siblings right: from
    // rank 7, link children at indexes 1 and 3 take 7 and 8.
    if (!LinkAt(top, id, rank++, &link) || !FirstLinkByte(link, &byte)) continue;
    if (table.slot[byte] != MarisaChildTable::kNoChild) continue;
    table.set_slot(byte, index);
    table.set_link(byte);
    table.links[index] = link;
  }
  // Set even if some links were passed over, so later misses don't restore the same texts again.
  table.links_filed = true;
}

// Without `tables` the text is restored afresh; with them its kept first bytes are tried first.
// kNone leaves the outputs untouched, and kPartial moves `*pos` but not `*node`.
MarisaImage::LinkMatch MarisaImage::MatchChild(std::string_view query, uint32_t child,
                                               uint32_t link, uint32_t* node, uint32_t* pos,
                                               uint32_t* partial_child,
                                               MarisaChildTables* tables) const {
  bool partial;
  uint32_t reached = *pos;
  const bool matched = tables != nullptr ? MatchKnownLink(*tables, query, link, &reached, &partial)
                                         : MatchLink(query, link, &reached, &partial);
  if (matched) {
    *node = child;
    *pos = reached;
    return LinkMatch::kWhole;
  }
  if (!partial) return LinkMatch::kNone;
  // Reported only when the query ends inside the label. Against "tion", a query with "ti" left
  // names the child; one with "te" left agrees in 't' and names none.
  if (reached == query.size()) *partial_child = child;
  *pos = reached;
  return LinkMatch::kPartial;
}

// Keeps two positions: `*node` and `*pos` stop after the last whole label, while `*reached` also
// counts bytes agreed inside the next one. If no bytes are left at the start, FindChild never runs
// and `*partial_child` is not set.
bool MarisaImage::Walk(std::string_view query, uint32_t* node, uint32_t* pos, uint32_t* reached,
                       uint32_t* partial_child, MarisaAgent* agent) const {
  while (*pos < query.size()) {
    uint32_t next = *node;
    *reached = *pos;
    if (!FindChild(query, &next, reached, partial_child, agent)) return false;
    *node = next;
    *pos = *reached;
  }
  *reached = *pos;
  return true;
}

bool MarisaImage::Lookup(std::string_view key, uint32_t* id) const {
  // Positions are 32 bits wide, so a longer key is refused before the walk.
  if (num_keys() == 0 || key.size() > std::numeric_limits<uint32_t>::max()) return false;
  uint32_t node = 0, pos = 0, reached, partial;
  if (!Walk(key, &node, &pos, &reached, &partial) || !IsTerminal(node)) return false;
  if (id != nullptr) *id = KeyIdOf(node);
  return true;
}

// Goes on from the agent's node and position while its status is kResume or kLookup, and otherwise
// starts at the root. The query bytes before query_pos_ are not compared again, so a caller that
// resumes must leave them as they were.
uint32_t MarisaImage::resumable_lookup(MarisaAgent* agent) const {
  if (agent->status_ != MarisaAgent::Status::kResume &&
      agent->status_ != MarisaAgent::Status::kLookup) {
    agent->node_id_ = 0;
    agent->query_pos_ = 0;
  }
  agent->status_ = MarisaAgent::Status::kLookup;
  const std::string_view query = agent->query_;
  if (agent->node_id_ >= searched_nodes_ || query.size() > std::numeric_limits<uint32_t>::max() ||
      agent->query_pos_ > query.size()) {
    return kNoMatch;
  }
  uint32_t reached, partial;
  if (!Walk(query, &agent->node_id_, &agent->query_pos_, &reached, &partial, agent)) {
    // The walk stopped inside a label or for want of a child. With labels "na" and "tion", "nati"
    // gives kPrefix and leaves query_pos_ at 2; a later "nation" matches "tion" again from its
    // start.
    return reached == query.size() ? kPrefix : kNoMatch;
  }
  if (!IsTerminal(agent->node_id_)) return kPrefix;
  agent->set_key(query, KeyIdOf(agent->node_id_));
  return kKey;
}

}  // namespace i18n_input::engine::hmm
