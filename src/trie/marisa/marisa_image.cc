#include "trie/marisa/marisa_image.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

namespace i18n_input::engine::hmm {
namespace {

constexpr char kMagic[16] = "We love Marisa.";
constexpr uint32_t kCacheRecordSize = 12;
// A cache record's link whose upper 24 bits are all ones holds a one-byte label.
constexpr uint32_t kOneByteLink = 0xffffff;
constexpr uint32_t kNoChild = std::numeric_limits<uint32_t>::max();

uint32_t LoadU32(const char* p) {
  uint32_t value;
  std::memcpy(&value, p, sizeof(value));
  return value;
}

uint64_t LoadU64(const char* p) {
  uint64_t value;
  std::memcpy(&value, p, sizeof(value));
  return value;
}

bool IsOneByteLink(uint32_t link) { return (link >> 8) == kOneByteLink; }

// Names each mapped image, so that an agent's child tables never serve another one.
std::atomic<uint64_t> next_mapping{1};

}  // namespace

// Bounds the work of restoring one text from a damaged image; a sound image never spends it.
class MarisaImage::Budget {
 public:
  explicit Budget(uint64_t steps) : left_(steps) {}
  bool Spend(uint64_t n) {
    if (n > left_) return Damage();
    left_ -= n;
    return true;
  }
  bool Damage() {
    damaged_ = true;
    return false;
  }
  bool damaged() const { return damaged_; }

 private:
  uint64_t left_;
  bool damaged_ = false;
};

// Compares the pieces of a label with the query from `pos` on.
class MarisaImage::MatchSink {
 public:
  MatchSink(std::string_view query, uint32_t pos) : query_(query), start_(pos), pos_(pos) {}
  bool operator()(const char* bytes, size_t n) {
    const size_t left = query_.size() - pos_;
    const size_t m = std::min(n, left);
    const char* q = query_.data() + pos_;
    for (size_t i = 0; i < m; ++i) {
      if (bytes[i] != q[i]) {
        pos_ += static_cast<uint32_t>(i);
        return false;
      }
    }
    pos_ += static_cast<uint32_t>(m);
    if (m < n) ended_ = true;
    return m == n;
  }
  uint32_t pos() const { return pos_; }
  bool progressed() const { return pos_ > start_; }
  // The query ended inside the label after agreeing with it.
  bool ended() const { return ended_; }

 private:
  std::string_view query_;
  uint32_t start_;
  uint32_t pos_;
  bool ended_ = false;
};

class MarisaImage::AppendSink {
 public:
  explicit AppendSink(std::string* out) : out_(out) {}
  bool operator()(const char* bytes, size_t n) {
    out_->append(bytes, n);
    return true;
  }

 private:
  std::string* out_;
};

MarisaImage::CacheRecord MarisaImage::Level::Cache(uint32_t slot) const {
  const char* p = cache + uint64_t{slot} * kCacheRecordSize;
  return {LoadU32(p), LoadU32(p + 4), LoadU32(p + 8)};
}

uint64_t MarisaImage::Map(const char* data, uint64_t size) {
  if (data == nullptr || size < sizeof(kMagic) || std::memcmp(data, kMagic, sizeof(kMagic)) != 0) {
    return 0;
  }
  MarisaImage image;
  uint64_t pos = sizeof(kMagic);
  if (!image.MapLevel(data, size, &pos)) return 0;
  image.io_size_ = pos;
  image.mapping_ = next_mapping.fetch_add(1, std::memory_order_relaxed);
  *this = std::move(image);
  return pos;
}

// Reads one level and, nested inside it, the levels below. The checks cost no scan of the data:
// the sizes must agree and the indexes that the searches use must be there.
bool MarisaImage::MapLevel(const char* data, uint64_t size, uint64_t* pos) {
  if (levels_.size() >= kMaxLevels) return false;
  const bool top = levels_.empty();
  Level level;
  auto map_bits = [&](BitVector* v) {
    const uint64_t n = v->Map(data + *pos, size - *pos);
    *pos += n;
    return n != 0;
  };
  const char* bytes;
  uint64_t length;
  if (!map_bits(&level.louds) || !map_bits(&level.terminal) || !map_bits(&level.link)) {
    return false;
  }
  if (level.louds.size() < 2 || !level.louds.has_select1() || (top && !level.louds.has_select0())) {
    return false;
  }
  level.num_nodes = level.louds.size() / 2 - 1;
  if (top && !(level.terminal.has_rank() && level.terminal.has_select1())) return false;
  if (level.link.num_ones() != 0 && !level.link.has_rank()) return false;

  if (!MapStoredArray(data, size, pos, &bytes, &length) || length != level.num_nodes) return false;
  level.bases = reinterpret_cast<const unsigned char*>(bytes);

  if (!MapStoredArray(data, size, pos, &level.extras.units, &level.extras.num_bytes) ||
      level.extras.num_bytes % 4 != 0 || size - *pos < 16) {
    return false;
  }
  level.extras.width = LoadU32(data + *pos);
  level.extras.count = LoadU64(data + *pos + 8);
  *pos += 16;
  if (level.extras.width > 32) return false;
  if (level.extras.width != 0 &&
      level.extras.count > level.extras.num_bytes * 8 / level.extras.width) {
    return false;
  }

  if (!MapStoredArray(data, size, pos, &level.tail, &level.tail_size) ||
      !map_bits(&level.tail_ends)) {
    return false;
  }

  const size_t index = levels_.size();
  levels_.push_back(level);
  if (level.link.num_ones() != 0 && level.tail_size == 0 && !MapLevel(data, size, pos)) {
    return false;
  }

  if (!MapStoredArray(data, size, pos, &bytes, &length) || length % kCacheRecordSize != 0) {
    return false;
  }
  const uint64_t cache_size = length / kCacheRecordSize;
  if ((cache_size & (cache_size - 1)) != 0 || cache_size > (uint64_t{1} << 32)) return false;
  if (size - *pos < 8) return false;
  Level& mapped = levels_[index];
  if (cache_size != 0) {
    mapped.cache = bytes;
    mapped.cache_mask = static_cast<uint32_t>(cache_size - 1);
  }
  mapped.num_l1_nodes = LoadU32(data + *pos);
  *pos += 8;  // the root's children, then the build flags
  return mapped.num_l1_nodes <= mapped.num_nodes;
}

bool MarisaImage::LinkOf(const Level& level, uint32_t node, uint32_t* link) const {
  const uint64_t i = level.link.Rank1(node);
  if (i >= level.extras.count) return false;
  *link = level.bases[node] | static_cast<uint32_t>(level.extras.Get(i) << 8);
  return true;
}

bool MarisaImage::Parent(const Level& level, uint32_t node, uint32_t* parent) const {
  const uint64_t one = level.louds.Select1(node);
  if (one == BitVector::kNotFound || one < uint64_t{node} + 1) return false;
  const uint64_t p = one - node - 1;
  if (p >= node) return false;
  *parent = static_cast<uint32_t>(p);
  return true;
}

template <typename Sink>
bool MarisaImage::EmitLabel(uint32_t level_index, uint32_t node, Sink& sink, Budget& budget) const {
  const Level& level = levels_[level_index];
  if (node >= level.num_nodes) return budget.Damage();
  if (!level.link.Get(node)) {
    const char byte = static_cast<char>(level.bases[node]);
    return sink(&byte, 1);
  }
  uint32_t link;
  if (!LinkOf(level, node, &link)) return budget.Damage();
  return EmitLink(level_index, link, sink, budget);
}

template <typename Sink>
bool MarisaImage::EmitLink(uint32_t level_index, uint32_t link, Sink& sink, Budget& budget) const {
  const Level& level = levels_[level_index];
  if (level_index + 1 < levels_.size()) {
    // The text is the path from node `link` of the next level up to its root.
    const Level& next = levels_[level_index + 1];
    uint32_t node = link;
    if (node >= next.num_nodes) return budget.Damage();
    while (node != 0) {
      if (!budget.Spend(1)) return false;
      uint32_t parent;
      CacheRecord record{0, kNoChild, 0};
      if (next.cache != nullptr) record = next.Cache(node & next.cache_mask);
      if (record.child == node) {
        if (IsOneByteLink(record.link)) {
          const char byte = static_cast<char>(record.link & 0xff);
          if (!sink(&byte, 1)) return false;
        } else if (!EmitLink(level_index + 1, record.link, sink, budget)) {
          return false;
        }
        parent = record.parent;
      } else {
        if (!EmitLabel(level_index + 1, node, sink, budget)) return false;
        // The root's children need no parent look-up.
        if (node <= next.num_l1_nodes) return true;
        if (!Parent(next, node, &parent)) return budget.Damage();
      }
      if (parent >= node) return budget.Damage();
      node = parent;
    }
    return true;
  }
  if (link >= level.tail_size) return budget.Damage();
  const char* begin = level.tail + link;
  const uint64_t left = level.tail_size - link;
  uint64_t n;
  if (level.tail_ends.size() == 0) {
    const void* end = std::memchr(begin, 0, left);
    if (end == nullptr) return budget.Damage();
    n = static_cast<uint64_t>(static_cast<const char*>(end) - begin);
  } else {
    // Binary texts end at the first byte whose end bit is set.
    const uint64_t limit = std::min<uint64_t>(level.tail_size, level.tail_ends.size());
    uint64_t i = link;
    while (i < limit && !level.tail_ends.Get(i)) ++i;
    if (i >= limit) return budget.Damage();
    n = i - link + 1;
  }
  if (!budget.Spend(n)) return false;
  return sink(begin, n);
}

bool MarisaImage::MatchChildLink(std::string_view query, uint32_t link, uint32_t* pos,
                                 bool* partial) const {
  MatchSink sink(query, *pos);
  Budget budget(2 * io_size_);
  const bool matched = EmitLink(0, link, sink, budget);
  *partial = !budget.damaged() && sink.progressed();
  *pos = sink.pos();
  return matched;
}

bool MarisaImage::FindChild(std::string_view query, uint32_t* node, uint32_t* pos,
                            uint32_t* partial_child, MarisaAgent* agent) const {
  const Level& top = levels_[0];
  const auto byte = static_cast<unsigned char>(query[*pos]);
  *partial_child = kNoChild;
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
        bool partial;
        uint32_t reached = *pos;
        if (MatchChildLink(query, record.link, &reached, &partial)) {
          *node = record.child;
          *pos = reached;
          return true;
        }
        if (partial) {
          if (reached == query.size()) *partial_child = record.child;
          *pos = reached;
          return false;
        }
      }
    }
  }
  return agent != nullptr ? ScanTable(query, node, pos, partial_child, agent)
                          : ScanChildren(query, node, pos, partial_child);
}

bool MarisaImage::ScanChildren(std::string_view query, uint32_t* node, uint32_t* pos,
                               uint32_t* partial_child) const {
  const Level& top = levels_[0];
  const auto byte = static_cast<unsigned char>(query[*pos]);
  // Children differ in their first bytes, so a one-byte label that matches settles it before
  // any link text is restored.
  const uint64_t zero = top.louds.Select0(*node);
  if (zero == BitVector::kNotFound) return false;
  const uint64_t first = zero - *node;  // the child at position zero + 1
  if (first <= *node || first >= top.num_nodes) return false;
  const uint64_t end = first + std::min(top.louds.RunOfOnes(zero + 1), top.num_nodes - first);
  const unsigned char* bases = top.bases;
  for (uint64_t i = first; i < end; ++i) {
    if (bases[i] == byte && !top.link.Get(i)) {
      *node = static_cast<uint32_t>(i);
      ++*pos;
      return true;
    }
  }
  for (uint64_t i = first; i < end; ++i) {
    if (!top.link.Get(i)) continue;
    const LinkMatch match = MatchChild(query, static_cast<uint32_t>(i), node, pos, partial_child);
    if (match != LinkMatch::kNone) return match == LinkMatch::kWhole;
  }
  return false;
}

MarisaImage::LinkMatch MarisaImage::MatchChild(std::string_view query, uint32_t child,
                                               uint32_t* node, uint32_t* pos,
                                               uint32_t* partial_child) const {
  uint32_t link;
  if (!LinkOf(levels_[0], child, &link)) return LinkMatch::kDamaged;
  bool partial;
  uint32_t reached = *pos;
  if (MatchChildLink(query, link, &reached, &partial)) {
    *node = child;
    *pos = reached;
    return LinkMatch::kWhole;
  }
  if (!partial) return LinkMatch::kNone;
  if (reached == query.size()) *partial_child = child;
  *pos = reached;
  return LinkMatch::kPartial;
}

// The same answers as ScanChildren: a link whose first byte differs from the query's is one that
// MatchChildLink refuses without progress, and a damaged one neither matches nor progresses.
MarisaAgent::ChildTable* MarisaImage::ChildTableOf(uint32_t node, MarisaAgent* agent) const {
  using Table = MarisaAgent::ChildTable;
  // Most lookups come back to the node of the one before.
  Table* last = &agent->child_tables_[agent->last_child_table_];
  if (last->mapping == mapping_ && last->node == node) {
    last->used = ++agent->child_table_clock_;
    return last;
  }
  Table* stalest = &agent->child_tables_[0];
  for (Table& table : agent->child_tables_) {
    if (table.mapping == mapping_ && table.node == node) {
      table.used = ++agent->child_table_clock_;
      agent->last_child_table_ = static_cast<size_t>(&table - agent->child_tables_.data());
      return &table;
    }
    if (table.used < stalest->used) stalest = &table;
  }
  const Level& top = levels_[0];
  const uint64_t zero = top.louds.Select0(node);
  if (zero == BitVector::kNotFound) return nullptr;
  const uint64_t first = zero - node;  // the child at position zero + 1
  if (first <= node || first >= top.num_nodes) return nullptr;
  const uint64_t count = std::min(top.louds.RunOfOnes(zero + 1), top.num_nodes - first);
  Table& table = *stalest;
  table.mapping = 0;  // until the table is whole
  table.labels.resize(count);
  for (uint64_t k = 0; k < count; ++k) {
    table.labels[k] = top.link.Get(first + k) ? Table::kUnread : top.bases[first + k];
  }
  table.mapping = mapping_;
  table.node = node;
  table.first = static_cast<uint32_t>(first);
  table.used = ++agent->child_table_clock_;
  agent->last_child_table_ = static_cast<size_t>(&table - agent->child_tables_.data());
  return &table;
}

// The same answers as ScanChildren: a link whose first byte differs from the query's is one that
// MatchChildLink refuses without progress, and a damaged one neither matches nor progresses.
bool MarisaImage::ScanTable(std::string_view query, uint32_t* node, uint32_t* pos,
                            uint32_t* partial_child, MarisaAgent* agent) const {
  using Table = MarisaAgent::ChildTable;
  const Level& top = levels_[0];
  Table* table = ChildTableOf(*node, agent);
  if (table == nullptr) return false;
  const auto byte = static_cast<unsigned char>(query[*pos]);
  const size_t count = table->labels.size();
  for (size_t k = 0; k < count; ++k) {
    if (table->labels[k] == byte) {
      *node = table->first + static_cast<uint32_t>(k);
      ++*pos;
      return true;
    }
  }
  for (size_t k = 0; k < count; ++k) {
    int16_t& label = table->labels[k];
    if (label >= 0 && label < Table::kLinkBase) continue;
    const uint32_t id = table->first + static_cast<uint32_t>(k);
    uint32_t link;
    if (label == Table::kUnread) {
      if (!LinkOf(top, id, &link)) return false;
      label = FirstLinkByte(link);
    }
    if (label != Table::kLinkBase + byte) continue;
    const LinkMatch match = MatchChild(query, id, node, pos, partial_child);
    if (match != LinkMatch::kNone) return match == LinkMatch::kWhole;
  }
  return false;
}

int16_t MarisaImage::FirstLinkByte(uint32_t link) const {
  unsigned char first = 0;
  bool read = false;
  auto sink = [&](const char* bytes, size_t n) {
    if (n == 0) return true;
    first = static_cast<unsigned char>(bytes[0]);
    read = true;
    return false;  // one byte is all it takes
  };
  Budget budget(2 * io_size_);
  EmitLink(0, link, sink, budget);
  if (!read || budget.damaged()) return MarisaAgent::ChildTable::kDamaged;
  return static_cast<int16_t>(MarisaAgent::ChildTable::kLinkBase + first);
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

bool MarisaImage::AppendNodeKey(uint32_t node, std::string* out) const {
  const Level& top = levels_[0];
  const size_t start = out->size();
  Budget budget(2 * io_size_);
  AppendSink sink(out);
  // Labels are gathered from the node up and turned round at the end.
  while (node != 0) {
    const size_t label_start = out->size();
    if (!EmitLabel(0, node, sink, budget)) return false;
    std::reverse(out->begin() + static_cast<std::ptrdiff_t>(label_start), out->end());
    if (node <= top.num_l1_nodes) break;
    if (!Parent(top, node, &node)) return false;
  }
  std::reverse(out->begin() + static_cast<std::ptrdiff_t>(start), out->end());
  return true;
}

bool MarisaImage::ReverseLookup(uint32_t id, std::string* key) const {
  if (id >= num_keys()) return false;
  const uint64_t node = levels_[0].terminal.Select1(id);
  if (node >= levels_[0].num_nodes) return false;
  std::string text;
  if (!AppendNodeKey(static_cast<uint32_t>(node), &text)) return false;
  if (key != nullptr) *key = std::move(text);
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

bool MarisaImage::resumable_predictive_search(MarisaAgent* agent) const {
  if (empty()) return false;
  switch (agent->status_) {
    case MarisaAgent::Status::kPredictiveEnded:
      return false;
    case MarisaAgent::Status::kPredictive:
      return PredictiveNext(agent);
    default:
      return PredictiveStart(agent);
  }
}

// Matches the query down from the root (or from the resumed node), where a link label need only
// agree with the query as far as the query goes, and reports the reached node's first key.
bool MarisaImage::PredictiveStart(MarisaAgent* agent) const {
  const std::string_view query = agent->query_;
  std::string& buffer = agent->key_buffer_;
  buffer.clear();
  agent->history_.clear();
  if (agent->status_ == MarisaAgent::Status::kResume) {
    if (agent->query_pos_ > query.size()) {
      agent->status_ = MarisaAgent::Status::kPredictiveEnded;
      return false;
    }
    buffer.append(query.substr(0, agent->query_pos_));
  } else {
    agent->node_id_ = 0;
    agent->query_pos_ = 0;
  }
  agent->status_ = MarisaAgent::Status::kPredictiveEnded;
  if (num_keys() == 0 || query.size() > std::numeric_limits<uint32_t>::max() ||
      agent->node_id_ >= num_nodes()) {
    return false;
  }
  uint32_t node = agent->node_id_;
  uint32_t pos = agent->query_pos_;
  uint32_t reached, partial;
  if (Walk(query, &node, &pos, &reached, &partial)) {
    buffer.append(query.substr(agent->query_pos_));
  } else {
    if (partial == kNoChild) return false;
    // The query ends inside the label of `partial`: its whole label joins the key.
    buffer.append(query.substr(agent->query_pos_, pos - agent->query_pos_));
    Budget budget(2 * io_size_);
    AppendSink sink(&buffer);
    if (!EmitLabel(0, partial, sink, budget)) return false;
    node = partial;
  }
  const uint64_t zero = levels_[0].louds.Select0(node);
  if (zero == BitVector::kNotFound || buffer.size() > std::numeric_limits<uint32_t>::max()) {
    return false;
  }
  agent->predictive_steps_left_ = num_nodes();
  agent->history_.push_back(
      {node, static_cast<uint32_t>(zero + 1), static_cast<uint32_t>(buffer.size())});
  agent->status_ = MarisaAgent::Status::kPredictive;
  if (IsTerminal(node)) {
    agent->set_key(buffer, KeyIdOf(node));
    return true;
  }
  return PredictiveNext(agent);
}

// Depth first below the reached node, children in stored order, a node's own key before those
// of its children.
bool MarisaImage::PredictiveNext(MarisaAgent* agent) const {
  const Level& top = levels_[0];
  std::string& buffer = agent->key_buffer_;
  auto& history = agent->history_;
  while (!history.empty()) {
    MarisaAgent::History& last = history.back();
    if (!top.louds.Get(last.louds_pos)) {
      history.pop_back();
      continue;
    }
    const uint64_t child = uint64_t{last.louds_pos} - last.node_id - 1;
    ++last.louds_pos;
    if (child >= top.num_nodes || child <= last.node_id || agent->predictive_steps_left_ == 0) {
      break;
    }
    --agent->predictive_steps_left_;
    const auto id = static_cast<uint32_t>(child);
    buffer.resize(last.key_pos);
    Budget budget(2 * io_size_);
    AppendSink sink(&buffer);
    if (!EmitLabel(0, id, sink, budget)) break;
    const uint64_t zero = top.louds.Select0(id);
    if (zero == BitVector::kNotFound || buffer.size() > std::numeric_limits<uint32_t>::max()) {
      break;
    }
    history.push_back({id, static_cast<uint32_t>(zero + 1), static_cast<uint32_t>(buffer.size())});
    if (IsTerminal(id)) {
      agent->set_key(buffer, KeyIdOf(id));
      return true;
    }
  }
  history.clear();
  agent->status_ = MarisaAgent::Status::kPredictiveEnded;
  return false;
}

bool MarisaImage::next_child(MarisaAgent* agent) const {
  if (empty()) return false;
  const Level& top = levels_[0];
  std::string& buffer = agent->key_buffer_;
  switch (agent->status_) {
    case MarisaAgent::Status::kChildrenEnded:
      return false;
    case MarisaAgent::Status::kChildren:
      buffer.clear();
      ++agent->node_id_;
      ++agent->child_louds_pos_;
      break;
    default: {
      if (agent->query_id_ >= top.num_nodes) return false;
      buffer.clear();
      agent->status_ = MarisaAgent::Status::kReady;
      agent->node_id_ = agent->query_id_;
      const uint64_t zero = top.louds.Select0(agent->query_id_);
      if (zero == BitVector::kNotFound || zero + 1 > std::numeric_limits<uint32_t>::max()) {
        agent->status_ = MarisaAgent::Status::kChildrenEnded;
        return false;
      }
      agent->child_louds_pos_ = static_cast<uint32_t>(zero + 1);
      agent->node_id_ = agent->child_louds_pos_ - agent->query_id_ - 1;
      break;
    }
  }
  agent->status_ = MarisaAgent::Status::kChildrenEnded;
  if (!top.louds.Get(agent->child_louds_pos_) || agent->node_id_ >= top.num_nodes ||
      agent->node_id_ <= agent->query_id_) {
    return false;
  }
  Budget budget(2 * io_size_);
  AppendSink sink(&buffer);
  if (!EmitLabel(0, agent->node_id_, sink, budget)) return false;
  agent->status_ = MarisaAgent::Status::kChildren;
  agent->set_key(buffer, agent->query_id_);
  return true;
}

bool MarisaImage::node_key(MarisaAgent* agent) const {
  if (agent->query_id_ >= num_nodes()) return false;
  std::string& buffer = agent->key_buffer_;
  buffer.clear();
  agent->status_ = MarisaAgent::Status::kReady;
  const uint32_t node = agent->query_id_;
  if (agent->node_key_mode_ == MarisaAgent::kNodeLabel) {
    if (node != 0) {
      Budget budget(2 * io_size_);
      AppendSink sink(&buffer);
      if (!EmitLabel(0, node, sink, budget)) return false;
    }
  } else if (agent->node_key_mode_ == MarisaAgent::kFullKey) {
    if (!AppendNodeKey(node, &buffer)) return false;
  } else {
    return false;
  }
  agent->set_key(buffer, node);
  return true;
}

bool MarisaImage::node_key_id(MarisaAgent* agent) const {
  const uint32_t node = agent->query_id_;
  if (node >= num_nodes() || !IsTerminal(node)) return false;
  agent->key_id_ = KeyIdOf(node);
  return true;
}

}  // namespace i18n_input::engine::hmm
