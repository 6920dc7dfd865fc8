// The labels of the image's edges: one byte in `bases`, or the text of a link, restored from the
// tail or from the path up the next level; and the keys they spell from a node up to the root.
#include <algorithm>
#include <cstring>

#include "trie/marisa/marisa_image.h"

namespace i18n_input::engine::hmm {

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
    const auto differ = std::mismatch(bytes, bytes + m, q).first;
    pos_ += static_cast<uint32_t>(differ - bytes);
    return differ == bytes + n;
  }
  uint32_t pos() const { return pos_; }
  bool progressed() const { return pos_ > start_; }

 private:
  std::string_view query_;
  uint32_t start_;
  uint32_t pos_;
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

// Takes the first byte of a text and stops.
class MarisaImage::FirstByteSink {
 public:
  bool operator()(const char* bytes, size_t n) {
    if (n == 0) return true;
    byte_ = static_cast<unsigned char>(bytes[0]);
    read_ = true;
    return false;
  }
  bool read() const { return read_; }
  unsigned char byte() const { return byte_; }

 private:
  unsigned char byte_ = 0;
  bool read_ = false;
};

// Gathers the first bytes of a text into a link text, and stops at the first byte past them.
class MarisaImage::PrefixSink {
 public:
  explicit PrefixSink(MarisaLinkText* text) : text_(text) {}
  bool operator()(const char* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      if (text_->size == MarisaLinkText::kMaxBytes) {
        text_->longer = true;
        return false;
      }
      text_->bytes[text_->size++] = static_cast<uint8_t>(bytes[i]);
    }
    return true;
  }

 private:
  MarisaLinkText* text_;
};

bool MarisaImage::LinkOf(const Level& level, uint32_t node, uint32_t* link) const {
  return LinkAt(level, node, level.link.Rank1(node), link);
}

bool MarisaImage::Parent(const Level& level, uint32_t node, uint32_t* parent) const {
  const uint64_t one = level.louds.Select1(node);
  if (one == BitVector::kNotFound || one < uint64_t{node} + 1) return false;
  const uint64_t p = one - node - 1;
  if (p >= node) return false;
  *parent = static_cast<uint32_t>(p);
  return true;
}

bool MarisaImage::ChildrenAt(uint32_t node, uint64_t louds_pos, Children* children) const {
  const Level& top = levels_[0];
  if (louds_pos < uint64_t{node} + 1) return false;
  const uint64_t first = louds_pos - node - 1;
  if (first <= node || first >= top.num_nodes) return false;
  children->first = static_cast<uint32_t>(first);
  children->count =
      static_cast<uint32_t>(std::min(top.louds.RunOfOnes(louds_pos), top.num_nodes - first));
  return true;
}

bool MarisaImage::ChildrenOf(uint32_t node, Children* children) const {
  const uint64_t zero = levels_[0].louds.Select0(node);
  return zero != BitVector::kNotFound && ChildrenAt(node, zero + 1, children);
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
      CacheRecord record{0, kNoNode, 0};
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

bool MarisaImage::FirstLinkByte(uint32_t link, unsigned char* byte) const {
  const Level& top = levels_[0];
  if (levels_.size() == 1) {
    // A tail text starts at the link; the match that follows reads it to its end.
    if (link >= top.tail_size) return false;
    *byte = static_cast<unsigned char>(top.tail[link]);
    return top.tail_ends.size() != 0 || *byte != 0;
  }
  // The text starts with the label of node `link` of the next level, most often one byte.
  const Level& next = levels_[1];
  if (link != 0 && link < next.num_nodes && !next.link.Get(link)) {
    *byte = next.bases[link];
    return true;
  }
  FirstByteSink sink;
  Budget budget(2 * io_size_);
  EmitLink(0, link, sink, budget);
  if (!sink.read() || budget.damaged()) return false;
  *byte = sink.byte();
  return true;
}

bool MarisaImage::MatchLink(std::string_view query, uint32_t link, uint32_t* pos,
                            bool* partial) const {
  MatchSink sink(query, *pos);
  Budget budget(2 * io_size_);
  const bool matched = EmitLink(0, link, sink, budget);
  *partial = !budget.damaged() && sink.progressed();
  *pos = sink.pos();
  return matched;
}

const MarisaLinkText* MarisaImage::KnownLink(MarisaChildTables& tables, uint32_t link) const {
  if (const MarisaLinkText* text = tables.FindLink(link)) return text;
  MarisaLinkText restored;
  restored.link = link;
  PrefixSink sink(&restored);
  Budget budget(2 * io_size_);
  EmitLink(0, link, sink, budget);
  return budget.damaged() ? nullptr : tables.KeepLink(restored);
}

// The same answers as MatchLink: the bytes that agree advance *pos, a text wholly matched is a
// match, and one that agreed in its first byte at least is partial.
bool MarisaImage::MatchKnownLink(MarisaChildTables& tables, std::string_view query, uint32_t link,
                                 uint32_t* pos, bool* partial) const {
  const MarisaLinkText* text = KnownLink(tables, link);
  if (text == nullptr) return MatchLink(query, link, pos, partial);
  const uint64_t left = query.size() - *pos;
  const char* rest = query.data() + *pos;
  uint32_t agreed = 0;
  while (agreed < text->size && agreed < left &&
         static_cast<uint8_t>(rest[agreed]) == text->bytes[agreed]) {
    ++agreed;
  }
  // The query goes on past the kept bytes, and so does the text.
  if (agreed == text->size && text->longer && agreed < left) {
    return MatchLink(query, link, pos, partial);
  }
  *pos += agreed;
  *partial = agreed > 0;
  return agreed == text->size && !text->longer;
}

bool MarisaImage::AppendLabel(uint32_t node, std::string* out) const {
  Budget budget(2 * io_size_);
  AppendSink sink(out);
  return EmitLabel(0, node, sink, budget);
}

bool MarisaImage::AppendNodeKey(uint32_t node, std::string* out) const {
  const Level& top = levels_[0];
  const size_t start = out->size();
  Budget budget(2 * io_size_);
  AppendSink sink(out);
  // Labels are gathered from the node up, each turned round, and the whole turned round at the
  // end.
  while (node != 0) {
    if (node < top.num_nodes && !top.link.Get(node)) {
      out->push_back(static_cast<char>(top.bases[node]));
    } else {
      const size_t label_start = out->size();
      if (!EmitLabel(0, node, sink, budget)) return false;
      std::reverse(out->begin() + static_cast<std::ptrdiff_t>(label_start), out->end());
    }
    if (node <= top.num_l1_nodes) break;
    if (!Parent(top, node, &node)) return false;
  }
  std::reverse(out->begin() + static_cast<std::ptrdiff_t>(start), out->end());
  return true;
}

}  // namespace i18n_input::engine::hmm
