/*
 * Serves keys and fixed-size values from a serialized trie image, and walks it with depth-first
 * and breadth-first iterators. A key lookup gives a key id, and that id times the value size is
 * the place of the value. The iterators keep the image node they reached and how much of the text
 * lies beyond it, so an extension resumes there instead of at the root. Exact iterators report a
 * key that ends at the current text, prefix iterators also those that go on beyond it. The
 * breadth-first prefix iterator records the ids of a search that runs to its end and replays them
 * when it meets the same node and text again.
 */
#include "trie/marisa/marisa_trie.h"

#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "storage/framing.h"
#include "storage/persister.h"
#include "trie/marisa/marisa_trie_iterators.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr uint64_t kAlignment = 8;
// The two u64 fields before the trie image: its byte size and the value size.
constexpr uint64_t kSizeFieldBytes = sizeof(uint64_t);
constexpr uint64_t kHeaderSize = 2 * kSizeFieldBytes;

}  // namespace

MarisaTrie::MarisaTrie(MemoryChunk image, MemoryChunk values, uint64_t value_size)
    : image_(std::move(image)), values_(std::move(values)), value_size_(value_size) {
  // The reader must account for the whole image: if Map takes fewer bytes than the chunk holds,
  // the trie stays unloaded and its lookups fail.
  loaded_ = image_.size() != 0 && reader_.Map(image_.data(), image_.size()) == image_.size();
  KeepValueBounds();
}

// Copies of what GetValueTable hands out; they have to be taken again whenever the reader or the
// values change.
void MarisaTrie::KeepValueBounds() {
  num_keys_ = reader_.num_keys();
  value_bytes_ = values_.data();
  value_bytes_size_ = values_.size();
}

// Returns the number of bytes read from the chunk, or 0 on failure.
uint64_t MarisaTrie::Load(const MemoryChunk& chunk) {
  uint64_t pos = 0;
  uint64_t image_size, value_size;
  MemoryChunk image, values;
  if (!ReadBytes(chunk.data(), chunk.size(), &pos, kSizeFieldBytes, &image_size) ||
      !ReadBytes(chunk.data(), chunk.size(), &pos, kSizeFieldBytes, &value_size) ||
      !ReadChunkAligned(chunk, &pos, image_size, kAlignment, &image)) {
    return 0;
  }
  MarisaImage reader;
  if (image_size == 0 || reader.Map(image.data(), image.size()) != image_size) return 0;
  const uint64_t num_keys = reader.num_keys();
  // With no keys or a value size of zero there is no value block to read, and `values` stays
  // empty.
  if (num_keys != 0 && value_size != 0) {
    // Keeps the product below from wrapping: 4 keys of 2^62 bytes would come out as 0 and pass for
    // an empty block.
    if (value_size > std::numeric_limits<uint64_t>::max() / num_keys) return 0;
    if (!ReadChunkAligned(chunk, &pos, num_keys * value_size, kAlignment, &values)) return 0;
  }
  // The members change only now that each check has passed, so a failed load leaves an already
  // loaded trie as it was.
  image_ = std::move(image);
  reader_ = std::move(reader);
  values_ = std::move(values);
  value_size_ = value_size;
  loaded_ = true;
  KeepValueBounds();
  return pos;
}

// Writes the fields in the order in which Load reads them. The first failed write stops the rest,
// so the output may then hold only a part.
bool MarisaTrie::Save(StoragePersisterInterface* writer) const {
  if (!loaded_ || writer == nullptr) return false;
  const uint64_t image_size = image_.size();
  return writer->Write(&image_size, kSizeFieldBytes) &&
         writer->Write(&value_size_, kSizeFieldBytes) &&
         WriteChunkPadded(image_, kAlignment, writer) &&
         WriteChunkPadded(values_, kAlignment, writer);
}

// Counts the padding that Save adds: a 100-byte image with 10 values of 4 bytes takes 16 + 104 +
// 40 = 160 bytes.
uint64_t MarisaTrie::GetSerializedSize() const {
  if (!loaded_) return 0;
  return kHeaderSize + RoundUpToAlignment(image_.size(), kAlignment) +
         RoundUpToAlignment(values_.size(), kAlignment);
}

// The iterator holds a plain pointer to this trie, so the trie must outlive it.
TrieInterface::IteratorPtr MarisaTrie::NewIterator(uint32_t type) const {
  if (!loaded_) return nullptr;
  switch (type) {
    case kExactMatch:
      return IteratorPtr(new MarisaTrieExactMatchIterator(this));
    case kPrefixMatch:
      return IteratorPtr(new MarisaTriePrefixIterator(this));
    default:
      return nullptr;
  }
}

TrieInterface::BFSIteratorPtr MarisaTrie::NewBFSIterator(const BFSIteratorOptions& options) const {
  if (!loaded_) return nullptr;
  switch (options.type) {
    case kExactMatch:
      return BFSIteratorPtr(new MarisaTrieBFSExactMatchIterator(this, options));
    case kPrefixMatch:
      return BFSIteratorPtr(new MarisaTrieBFSPrefixIterator(this, options));
    default:
      return nullptr;
  }
}

bool MarisaTrie::GetKey(uint32_t id, std::string* key) const {
  return loaded_ && reader_.ReverseLookup(id, key);
}

bool MarisaTrie::GetValue(uint32_t id, uint64_t /*value_index*/, MemoryChunk* value) const {
  if (!loaded_ || id >= reader_.num_keys() || value_size_ == 0) return false;
  // A null output only asks whether the id has a value.
  if (value == nullptr) return true;
  return values_.GetSubChunk(id * value_size_, value_size_, value);
}

// Read in place: a chunk of the value would be a view allocated for each call.
bool MarisaTrie::GetValueU32(uint32_t id, uint64_t /*value_index*/, uint32_t* out) const {
  // A narrower value would make the copy below read into the next value or past the block. Of a
  // wider one only the first four bytes are returned.
  if (value_size_ < sizeof(uint32_t)) return false;
  const char* value = ValueOf(id);
  if (value == nullptr) return false;
  std::memcpy(out, value, sizeof(uint32_t));
  return true;
}

bool MarisaTrie::GetValueWord(uint32_t id, uint64_t /*value_index*/, uint64_t* out) const {
  const char* value = ValueOf(id);
  if (value == nullptr) return false;
  *out = LoadLittleEndianWord(value, value_size_);
  return true;
}

// The table points into the trie's own value bytes, so it must not be used after the trie is gone
// or has loaded another chunk.
bool MarisaTrie::GetValueTable(ValueTable* table) const {
  if (!loaded_) return false;
  *table = {value_bytes_, value_bytes_size_, value_size_, num_keys_};
  return true;
}

bool MarisaTrie::Lookup(const char* key, uint64_t length, uint32_t* id) const {
  // A null key is accepted only as the empty key.
  if (!loaded_ || (key == nullptr && length != 0)) return false;
  return reader_.Lookup(std::string_view(key, length), id);
}

bool MarisaTrie::GetRootNode(uint32_t* node) const {
  // Node 0 is the root, but a trie without keys reports none.
  if (!loaded_ || reader_.num_keys() == 0) return false;
  if (node != nullptr) *node = 0;
  return true;
}

// Entry i of `labels` belongs to entry i of `children`. A leaf and a node id out of range both
// give empty lists and false.
bool MarisaTrie::GetChildNodes(uint32_t node, std::vector<std::string>* labels,
                               std::vector<uint32_t>* children) const {
  if (!loaded_ || labels == nullptr || children == nullptr) return false;
  labels->clear();
  children->clear();
  MarisaAgent agent;
  agent.set_query(node);
  while (reader_.next_child(&agent)) {
    labels->emplace_back(agent.key());
    // The child's id comes from the search position; the key id that next_child sets is that of
    // the queried node.
    children->push_back(agent.search_position().first);
  }
  return !children->empty();
}

bool MarisaTrie::NodeKey(uint32_t node, uint32_t mode, std::string* key) const {
  if (!loaded_) return false;
  MarisaAgent agent;
  agent.set_query(node);
  agent.set_node_key_mode(mode);
  if (!reader_.node_key(&agent)) return false;
  if (key != nullptr) key->assign(agent.key());
  return true;
}

bool MarisaTrie::GetNodeKey(uint32_t node, std::string* key) const {
  return NodeKey(node, MarisaAgent::kFullKey, key);
}

bool MarisaTrie::GetNodeTailKey(uint32_t node, std::string* key) const {
  return NodeKey(node, MarisaAgent::kNodeLabel, key);
}

bool MarisaTrie::GetNodeKeyId(uint32_t node, uint32_t* id) const {
  if (!loaded_) return false;
  MarisaAgent agent;
  agent.set_query(node);
  if (!reader_.node_key_id(&agent)) return false;
  if (id != nullptr) *id = agent.key_id();
  return true;
}

// Depth-first iterators.

bool MarisaTrieIteratorBase::Extend(const char* text, uint64_t length) {
  if (text == nullptr && length != 0) return false;
  const uint64_t before = key_text_.size();
  key_text_.append(text, length);
  // Positions in the text are kept in 32 bits, so a longer text is refused. On refusal or a failed
  // search the new text is taken off again and no stack entry is made.
  if (key_text_.size() > std::numeric_limits<uint32_t>::max() || !Search()) {
    key_text_.resize(before);
    return false;
  }
  const auto [node_id, query_pos] = agent_.search_position();
  // The length lets Pop undo this extension; the node and position let the next one resume here.
  stack_.push_back({length, node_id, query_pos});
  return true;
}

bool MarisaTrieIteratorBase::Pop() {
  // The agent still holds the result of the extension being removed, so that result no longer
  // counts. Pop does not search again for the shorter text.
  found_ = false;
  if (stack_.empty()) return false;
  key_text_.resize(key_text_.size() - stack_.back().length);
  stack_.pop_back();
  return true;
}

bool MarisaTrieIteratorBase::GetKey(std::string* key) {
  if (key != nullptr) key->assign(FoundKey());
  return true;
}

bool MarisaTrieIteratorBase::GetValue(MemoryChunk* value) {
  return trie_->GetValue(agent_.key_id(), 0, value);
}

bool MarisaTrieIteratorBase::GetValueIndex(uint64_t* index) {
  // A key has a single value, so its index is 0.
  if (index != nullptr) *index = 0;
  return true;
}

bool MarisaTrieIteratorBase::GetId(uint32_t* id) {
  if (id != nullptr) *id = agent_.key_id();
  return true;
}

void MarisaTrieIteratorBase::Reset() {
  found_ = false;
  key_text_.clear();
  stack_.clear();
}

// Most texts that a lattice search tries leave the node reached so far at their first byte, or
// leave the label that the key ends inside; the node's children and the label's kept bytes settle
// that before the text joins the key. When the last extension ended at a node, the walk from
// there reads only the new text, which joins the key once some key goes on with it; a key that
// ends inside an edge label goes the whole way.
bool MarisaTrieExactMatchIterator::Extend(const char* text, uint64_t length) {
  if (text == nullptr && length != 0) return false;
  const uint32_t node = stack_.empty() ? 0 : stack_.back().node_id;
  const uint32_t query_pos = stack_.empty() ? 0 : stack_.back().query_pos;
  const MarisaImage& reader = trie_->reader();
  // An empty text has no first byte to test.
  if (length != 0 && query_pos <= key_text_.size()) {
    // Unsigned, so that bytes from 0x80 up do not turn negative.
    const auto byte = static_cast<unsigned char>(text[0]);
    // With the position at the end of the text the key stands at a node, and its children decide.
    // With text "abc" and position 2, "c" already lies inside an edge label, and the label's next
    // byte decides.
    const bool may_continue =
        query_pos == key_text_.size()
            ? reader.MayContinue(&agent_, node, byte)
            : reader.MayContinueInLabel(&agent_, node,
                                        std::string_view(key_text_).substr(query_pos), byte);
    if (!may_continue) {
      found_ = false;
      return false;
    }
  }
  // Inside a label the lookup has to read the pending bytes again, which the base class does by
  // searching the whole key text. A text too long for 32-bit positions goes there to be refused.
  if (query_pos != key_text_.size() ||
      length > std::numeric_limits<uint32_t>::max() - key_text_.size()) {
    return MarisaTrieIteratorBase::Extend(text, length);
  }
  agent_.set_query(std::string_view(text, length));
  // The query holds only the new text, so it starts at position 0, not at `query_pos`.
  agent_.resume_at(node, 0);
  const uint32_t result = reader.resumable_lookup(&agent_);
  found_ = result == MarisaImage::kKey;
  // Nothing has been appended yet, so there is nothing to undo.
  if (result == MarisaImage::kNoMatch) return false;
  const auto [node_id, text_pos] = agent_.search_position();
  key_text_.append(text, length);
  // The agent saw only the new text, so the full key is taken from `key_text_`.
  if (found_) found_key_.assign(key_text_);
  // `text_pos` counts within the new text. After "ka", fully read at position 2, adding "nji" with
  // a node reached after "n" gives 2 + 1 = 3, leaving "ji" inside a label.
  stack_.push_back({length, node_id, query_pos + text_pos});
  return true;
}

// The bytes that Extend's first check lets through.
bool MarisaTrieExactMatchIterator::GetNextBytes(ByteSet* bytes) {
  const uint32_t node = stack_.empty() ? 0 : stack_.back().node_id;
  const uint32_t query_pos = stack_.empty() ? 0 : stack_.back().query_pos;
  // `substr` throws when its start lies past the end of the text.
  if (query_pos > key_text_.size()) return false;
  return trie_->reader().NextBytes(&agent_, node, std::string_view(key_text_).substr(query_pos),
                                   bytes);
}

// Goes on from where the previous extension stopped.
bool MarisaTrieExactMatchIterator::Search() {
  agent_.set_query(key_text_);
  if (stack_.empty()) {
    agent_.resume_at(0, 0);
  } else {
    agent_.resume_at(stack_.back().node_id, stack_.back().query_pos);
  }
  const uint32_t result = trie_->reader().resumable_lookup(&agent_);
  found_ = result == MarisaImage::kKey;
  if (found_) found_key_.assign(agent_.key());
  // Text that is only the beginning of a key also succeeds: the extension stays, while `found_` is
  // false.
  return result != MarisaImage::kNoMatch;
}

bool MarisaTriePrefixIterator::Search() {
  agent_.set_query(key_text_);
  found_ = trie_->reader().resumable_predictive_search(&agent_);
  return found_;
}

void MarisaTriePrefixIterator::Next() {
  // The same call that Search makes: the agent's status tells the trie to go on after the last key
  // instead of starting over.
  found_ = trie_->reader().resumable_predictive_search(&agent_);
}

// Breadth-first iterators.

// Looks the expansion text up from the node in `out`, leaving there the node reached.
bool MarisaTrieBFSIteratorBase::LookUpExpansion(TrieSearchStatus* out) {
  expansion_agent_.set_query(expansion_text_);
  expansion_agent_.resume_at(out->node_id, 0);
  const uint32_t result = trie_->reader().resumable_lookup(&expansion_agent_);
  if (result == MarisaImage::kNoMatch) return false;
  const auto [node_id, query_pos] = expansion_agent_.search_position();
  out->node_id = node_id;
  // The bytes read past the last node reached: if "nji" reaches a node after "n", two bytes are
  // pending.
  out->pending_length = static_cast<int16_t>(expansion_text_.size() - query_pos);
  out->is_key = result == MarisaImage::kKey;
  return true;
}

bool MarisaTrieBFSIteratorBase::ExtendFromNode(const TextSpan& text, const Node& node,
                                               uint32_t source_level, uint32_t /*index*/,
                                               TrieSearchStatus* out) {
  expansion_text_.clear();
  // The state stores only how many bytes are pending, so their text is rebuilt from the iterator's
  // own nodes. With "ji" pending, extending by "ru" looks up "jiru" from the stored node.
  if (node.state.pending_length > 0) {
    RebuildKeySuffix(source_level, node, static_cast<uint64_t>(node.state.pending_length),
                     &expansion_text_);
  }
  expansion_text_.append(text.data(), text.size());
  // LookUpExpansion takes its starting node from `out`, so this has to come first.
  out->node_id = node.state.node_id;
  return LookUpExpansion(out);
}

bool MarisaTrieBFSIteratorBase::ExtendFromRoot(const TextSpan& text, TrieSearchStatus* out) {
  expansion_text_.assign(text.data(), text.size());
  out->node_id = 0;
  return LookUpExpansion(out);
}

bool MarisaTrieBFSIteratorBase::VisitExact(const Node& node) {
  found_ = false;
  if (!node.state.is_key) return false;
  // The state says that a key ends here but not which one; an empty query resumed at the node
  // yields its id.
  value_agent_.set_query(std::string_view());
  value_agent_.resume_at(node.state.node_id, 0);
  found_ = trie_->reader().resumable_lookup(&value_agent_) == MarisaImage::kKey;
  key_id_ = value_agent_.key_id();
  return found_;
}

bool MarisaTrieBFSIteratorBase::GetEntryId(uint32_t* id) {
  if (!found_) return false;
  if (id != nullptr) *id = key_id_;
  return true;
}

bool MarisaTrieBFSIteratorBase::GetEntryValue(MemoryChunk* value) {
  return found_ && trie_->GetValue(key_id_, 0, value);
}

bool MarisaTrieBFSIteratorBase::GetEntryValueIndex(uint64_t* index) {
  if (!found_) return false;
  if (index != nullptr) *index = 0;
  return true;
}

bool MarisaTrieBFSExactMatchIterator::VisitNode(const Node& node, bool /*accepted*/,
                                                uint32_t /*level*/, uint32_t /*index*/) {
  return VisitExact(node);
}

bool MarisaTrieBFSExactMatchIterator::GetEntryKey(std::string* key) {
  if (!found_ || key == nullptr) return found_;
  return GetCurrentNodeKey(key);
}

// An accepted node also yields the keys that continue beyond it, found by a predictive search
// from its image node over the bytes of its key that lie inside the next edge.
bool MarisaTrieBFSPrefixIterator::VisitNode(const Node& node, bool accepted, uint32_t level,
                                            uint32_t /*index*/) {
  exact_mode_ = !accepted;
  // Drops what the previous visit left behind, so a search abandoned halfway is never stored as a
  // complete list.
  cached_ = nullptr;
  recording_ = false;
  if (!accepted) {
    pending_length_ = 0;
    return VisitExact(node);
  }
  if (node.state.pending_length < 1) {
    prefix_text_.clear();
    pending_length_ = 0;
  } else {
    pending_length_ = static_cast<uint32_t>(node.state.pending_length);
    RebuildKeySuffix(level, node, pending_length_, &prefix_text_);
  }
  // This node and `prefix_text_` name the list that FindNextKey stores when the search ends, so
  // both must stay unchanged until then.
  searched_node_ = node.state.node_id;
  try {
    // Find builds its key in a string and may run out of memory; the visit then searches the trie
    // as if nothing were kept.
    cached_ = cache_.Find(searched_node_, prefix_text_);
  } catch (const std::bad_alloc&) {
    cached_ = nullptr;
  }
  if (cached_ != nullptr) {
    cached_at_ = cached_->begin;
    FindNextKey();
    key_is_query_ = found_ && cached_->first_is_query;
    return true;
  }
  value_agent_.set_query(prefix_text_);
  value_agent_.resume_at(searched_node_, 0);
  found_ids_.clear();
  recording_ = true;
  FindNextKey();
  key_is_query_ = found_ && value_agent_.key_is_query();
  // Kept apart because AdvanceInNode clears `key_is_query_` long before the list is stored. A
  // search without keys reaches Store before this line, but an empty list is below `kMinKeys` and
  // is dropped.
  first_is_query_ = key_is_query_;
  return true;
}

void MarisaTrieBFSPrefixIterator::AdvanceInNode() {
  // A node's own key comes before those of its children, so only the first key can end at the
  // node.
  key_is_query_ = false;
  if (exact_mode_) {
    found_ = false;
    return;
  }
  FindNextKey();
}

// Takes the next id from the kept list if there is one, otherwise from the running search, whose
// ids are collected for the cache.
void MarisaTrieBFSPrefixIterator::FindNextKey() {
  if (cached_ != nullptr) {
    found_ = cached_at_ < cached_->end;
    if (found_) key_id_ = cache_.id(cached_at_++);
    return;
  }
  found_ = trie_->reader().resumable_predictive_search(&value_agent_);
  if (found_) key_id_ = value_agent_.key_id();
  if (!recording_) return;
  try {
    if (found_) {
      found_ids_.push_back(key_id_);
    } else {
      // Cleared before Store, so that asking again after the end does not store the list a second
      // time.
      recording_ = false;
      cache_.Store(searched_node_, prefix_text_, found_ids_, first_is_query_);
    }
  } catch (const std::bad_alloc&) {
    // Without the memory this search is not kept.
    recording_ = false;
  }
}

bool MarisaTrieBFSPrefixIterator::GetEntryKey(std::string* key) {
  if (!found_) return false;
  if (key == nullptr) return true;
  if (EntryHasValue()) return GetCurrentNodeKey(key);
  // A key below the node: the search kept its id, not its text.
  return trie_->reader().ReverseLookup(key_id_, key);
}

bool MarisaTrieBFSPrefixIterator::EntryHasValue() {
  // A key found below the node does not count here; GetEntryKey relies on this to choose between
  // the node's own text and a reverse lookup.
  if (!found_) return false;
  return exact_mode_ || key_is_query_;
}

}  // namespace i18n_input::engine::hmm
