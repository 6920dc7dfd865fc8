// Exact walks down the image: the look-up of a whole key, and the resumable look-up by which the
// lattice searches extend a node by one text after another.
#include <limits>
#include <memory>

#include "trie/marisa/marisa_image.h"

namespace i18n_input::engine::hmm {

bool MarisaImage::FindChild(std::string_view query, uint32_t* node, uint32_t* pos,
                            uint32_t* partial_child, MarisaAgent* agent) const {
  *partial_child = kNoNode;
  if (agent != nullptr) {
    if (MarisaChildTable* table = ChildTableOf(*node, agent)) {
      return FindInTable(*table, query, node, pos, partial_child);
    }
  }
  return ScanChildren(query, node, pos, partial_child);
}

bool MarisaImage::ScanChildren(std::string_view query, uint32_t* node, uint32_t* pos,
                               uint32_t* partial_child) const {
  const Level& top = levels_[0];
  const auto byte = static_cast<unsigned char>(query[*pos]);
  if (top.cache != nullptr) {
    const CacheRecord record = top.Cache((*node ^ (*node << 5) ^ byte) & top.cache_mask);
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
bool MarisaImage::FindInTable(MarisaChildTable& table, std::string_view query, uint32_t* node,
                              uint32_t* pos, uint32_t* partial_child) const {
  const auto byte = static_cast<unsigned char>(query[*pos]);
  uint8_t slot = table.slot[byte];
  if (slot == MarisaChildTable::kNoChild && !table.links_filed) {
    FileLinks(table);
    slot = table.slot[byte];
  }
  if (slot == MarisaChildTable::kNoChild) return false;
  const uint32_t index = slot - 1u;
  const uint32_t id = table.first + index;
  if (!table.is_link(byte)) {
    *node = id;
    ++*pos;
    return true;
  }
  return MatchChild(query, id, table.links[index], node, pos, partial_child) == LinkMatch::kWhole;
}

MarisaChildTable* MarisaImage::ChildTableOf(uint32_t node, MarisaAgent* agent) const {
  if (agent->child_tables_ == nullptr) agent->child_tables_ = std::make_unique<MarisaChildTables>();
  MarisaChildTables& tables = *agent->child_tables_;
  if (MarisaChildTable* table = tables.Find(mapping_, node)) return table;
  Children children;
  if (!ChildrenOf(node, &children) || children.count > MarisaChildTable::kMaxChildren) {
    return nullptr;
  }
  const Level& top = levels_[0];
  MarisaChildTable* table = tables.Reuse();
  table->first = children.first;
  table->count = children.count;
  table->links_filed = true;
  table->slot.fill(MarisaChildTable::kNoChild);
  table->link_bytes.fill(0);
  // One-byte labels are filed at once, links when a byte finds no one-byte label.
  for (uint32_t index = 0; index < children.count; ++index) {
    const uint32_t id = children.first + index;
    if (top.link.Get(id)) {
      table->links_filed = false;
      continue;
    }
    uint8_t& slot = table->slot[top.bases[id]];
    if (slot == MarisaChildTable::kNoChild) slot = static_cast<uint8_t>(index + 1);
  }
  tables.Keep(table, node);
  return table;
}

void MarisaImage::FileLinks(MarisaChildTable& table) const {
  const Level& top = levels_[0];
  table.links.resize(table.count);
  for (uint32_t index = 0; index < table.count; ++index) {
    const uint32_t id = table.first + index;
    uint32_t link;
    unsigned char byte;
    if (!top.link.Get(id) || !LinkOf(top, id, &link) || !FirstLinkByte(link, &byte)) continue;
    uint8_t& slot = table.slot[byte];
    if (slot != MarisaChildTable::kNoChild) continue;
    slot = static_cast<uint8_t>(index + 1);
    table.set_link(byte);
    table.links[index] = link;
  }
  table.links_filed = true;
}

MarisaImage::LinkMatch MarisaImage::MatchChild(std::string_view query, uint32_t child,
                                               uint32_t link, uint32_t* node, uint32_t* pos,
                                               uint32_t* partial_child) const {
  bool partial;
  uint32_t reached = *pos;
  if (MatchLink(query, link, &reached, &partial)) {
    *node = child;
    *pos = reached;
    return LinkMatch::kWhole;
  }
  if (!partial) return LinkMatch::kNone;
  if (reached == query.size()) *partial_child = child;
  *pos = reached;
  return LinkMatch::kPartial;
}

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
  if (num_keys() == 0 || key.size() > std::numeric_limits<uint32_t>::max()) return false;
  uint32_t node = 0, pos = 0, reached, partial;
  if (!Walk(key, &node, &pos, &reached, &partial) || !IsTerminal(node)) return false;
  if (id != nullptr) *id = KeyIdOf(node);
  return true;
}

uint32_t MarisaImage::resumable_lookup(MarisaAgent* agent) const {
  if (agent->status_ != MarisaAgent::Status::kResume &&
      agent->status_ != MarisaAgent::Status::kLookup) {
    agent->node_id_ = 0;
    agent->query_pos_ = 0;
  }
  agent->status_ = MarisaAgent::Status::kLookup;
  const std::string_view query = agent->query_;
  if (num_keys() == 0 || query.size() > std::numeric_limits<uint32_t>::max() ||
      agent->query_pos_ > query.size() || agent->node_id_ >= num_nodes()) {
    return kNoMatch;
  }
  uint32_t reached, partial;
  if (!Walk(query, &agent->node_id_, &agent->query_pos_, &reached, &partial, agent)) {
    return reached == query.size() ? kPrefix : kNoMatch;
  }
  if (!IsTerminal(agent->node_id_)) return kPrefix;
  agent->set_key(query, KeyIdOf(agent->node_id_));
  return kKey;
}

}  // namespace i18n_input::engine::hmm
