/*
 * Searches a read-only trie made of three parts: a double array that tells whether a key is
 * stored, a minimal perfect hash that numbers the keys, and a table of fixed-size values indexed
 * by that number. A search walks the double array first and asks for the id once a key is known to
 * end there. Load must succeed before lookups, saving or iterators work. The iterators point to
 * the trie, so it must outlive them.
 */
#include "trie/darts_clone/darts_clone_trie.h"

#include <cstring>
#include <limits>
#include <vector>

#include "base/logging.h"
#include "storage/framing.h"
#include "storage/persister.h"
#include "trie/bfs_trie_iterator_base.h"
#include "trie/trie_factory.h"

namespace i18n_input::engine::hmm {
namespace {

// Load, Save and GetSerializedSize must all pad to this same boundary, or the parts are read from
// the wrong offsets.
constexpr uint64_t kAlignment = 8;
constexpr uint32_t kUnknownId = std::numeric_limits<uint32_t>::max();

const TrieKindRegistration kRegistration(DartsCloneTrie::kTypeName, &NewTrieOfKind<DartsCloneTrie>,
                                         nullptr);

// A stored key: the walk over all its bytes ends on the value 0.
constexpr int kKeyValue = 0;

// A null key passes if its length is 0, and the order of the tests keeps memchr from seeing a null
// pointer.
bool HasNoZeroByte(const char* key, uint64_t length) {
  return length == 0 || (key != nullptr && std::memchr(key, 0, length) == nullptr);
}

// What the cursors share: one value per key, found through the key's id.
class IteratorBase : public TrieInterface::Iterator {
 public:
  explicit IteratorBase(const DartsCloneTrie* trie) : trie_(trie) {}
  bool GetValue(MemoryChunk* value) override {
    // Left unset, since GetId fills it whenever it returns true and the && stops before it is read
    // otherwise.
    uint32_t id;
    return GetId(&id) && trie_->GetValue(id, 0, value);
  }
  bool GetValueIndex(uint64_t* index) override {
    if (index != nullptr) *index = 0;
    return true;
  }

 protected:
  const DartsCloneTrie* trie_;
};

// The exact cursor: one double-array position per extension.
class ExactIterator final : public IteratorBase {
 public:
  explicit ExactIterator(const DartsCloneTrie* trie) : IteratorBase(trie) {}

  // Success means that the path exists, not that a key ends there. With just "abc" stored,
  // extending by "ab" returns true while Done is also true; extending by "c" then reaches the key.
  bool Extend(const char* text, uint64_t length) override {
    if (text == nullptr && length != 0) return false;
    // A local copy, so a failed walk leaves the stacked position fit for another try.
    uint64_t position = positions_.empty() ? 0 : positions_.back();
    uint64_t key_pos = 0;
    status_ = trie_->array().Traverse(text, &position, &key_pos, length);
    id_ = kUnknownId;
    if (status_ == DoubleArray::kNoPath) return false;
    positions_.push_back(position);
    // The length before the append is what Pop cuts back to: after "ab" and "c" this holds 0 and
    // 2.
    lengths_.push_back(key_.size());
    key_.append(text, length);
    return true;
  }
  // The entry at the shorter key is not looked up again, so the cursor is done until the next
  // Extend.
  bool Pop() override {
    Forget();
    if (positions_.empty()) return false;
    key_.resize(lengths_.back());
    positions_.pop_back();
    lengths_.pop_back();
    return true;
  }
  uint64_t GetDepth() override { return positions_.size(); }
  // Gives the accumulated key even when no entry is current.
  bool GetKey(std::string* key) override {
    if (key != nullptr) *key = key_;
    return true;
  }
  bool GetId(uint32_t* id) override {
    if (Done()) return false;
    // The hash is asked only when an id is wanted.
    if (id_ == kUnknownId) id_ = trie_->IdOf(key_.data(), key_.size());
    if (id != nullptr) *id = id_;
    return true;
  }
  bool Done() override { return status_ != kKeyValue; }
  // An exact cursor has one entry.
  void Next() override { Forget(); }
  void Reset() override {
    Forget();
    key_.clear();
    positions_.clear();
    lengths_.clear();
  }

 private:
  // Drops the entry but keeps the path, so the cursor can still be extended or popped after Next.
  void Forget() {
    status_ = DoubleArray::kNoPath;
    id_ = kUnknownId;
  }

  std::string key_;
  std::vector<uint64_t> lengths_;
  std::vector<uint64_t> positions_;
  int status_ = DoubleArray::kNoPath;
  uint32_t id_ = kUnknownId;
};

// Each extension keeps every position that some reading of the text reaches, with the text that
// reached it and the position of the previous extension it came from, so that a match's key can
// be read back through the links.
class WildcardIterator final : public IteratorBase {
 public:
  WildcardIterator(const DartsCloneTrie* trie, const TrieInterface::IteratorOptions& options)
      : IteratorBase(trie), wildcard_(options.wildcard), substitutions_(options.substitutions) {}

  bool Extend(const char* text, uint64_t length) override;
  // The previous extension's positions become the sources of the next Extend, but its matches are
  // not restored.
  bool Pop() override {
    status_ = DoubleArray::kNoPath;
    matches_.clear();
    if (extensions_.empty()) return false;
    key_.resize(lengths_.back());
    lengths_.pop_back();
    extensions_.pop_back();
    return true;
  }
  uint64_t GetDepth() override { return extensions_.size(); }
  bool GetKey(std::string* key) override;
  bool GetId(uint32_t* id) override {
    if (Done()) return false;
    // The id must come from the key as matched, with substitutions in place of the wildcard, not
    // from the text that was given.
    std::string key;
    GetKey(&key);
    if (id != nullptr) *id = trie_->IdOf(key.data(), key.size());
    return true;
  }
  bool Done() override { return status_ != kKeyValue; }
  // Matches are reported from the last found to the first.
  void Next() override {
    if (!matches_.empty()) matches_.pop_back();
    // Done looks at the status and not at the list, so both have to change together.
    if (matches_.empty()) status_ = DoubleArray::kNoPath;
  }
  void Reset() override {
    status_ = DoubleArray::kNoPath;
    key_.clear();
    lengths_.clear();
    extensions_.clear();
    matches_.clear();
  }

 private:
  // The positions of one extension, parallel to the texts that reached them and the indexes of
  // the positions of the previous extension they came from.
  struct Extension {
    std::vector<uint64_t> positions;
    std::vector<std::string> texts;
    std::vector<uint32_t> from;
  };

  std::string wildcard_;
  std::vector<std::string> substitutions_;
  std::string key_;
  std::vector<uint64_t> lengths_;
  std::vector<Extension> extensions_;
  // Indexes into the last extension's positions that end on a key.
  std::vector<uint32_t> matches_;
  int status_ = DoubleArray::kNoPath;
};

// Follows each reading from each position of the previous extension. Three positions and two
// substitutions make six walks, and those that find a path become the new extension. If none does,
// the path stays as it was and needs no Pop.
bool WildcardIterator::Extend(const char* text, uint64_t length) {
  if (text == nullptr && length != 0) return false;
  static const std::vector<uint64_t> kRoot = {0};
  // Refers into extensions_, so all walks must be finished before the push_back below, which can
  // move the elements.
  const std::vector<uint64_t>& sources = extensions_.empty() ? kRoot : extensions_.back().positions;
  // These index the last extension, which is about to be replaced as the current one.
  matches_.clear();
  Extension next;
  auto follow = [&](const std::string& reading) {
    for (size_t i = 0; i < sources.size(); ++i) {
      uint64_t position = sources[i];
      uint64_t key_pos = 0;
      const int result =
          trie_->array().Traverse(reading.data(), &position, &key_pos, reading.size());
      if (result == DoubleArray::kNoPath) continue;
      // Taken before the push, so the size is the index that this position is about to get.
      if (result == kKeyValue) matches_.push_back(static_cast<uint32_t>(next.positions.size()));
      next.positions.push_back(position);
      next.texts.push_back(reading);
      next.from.push_back(static_cast<uint32_t>(i));
    }
  };
  const std::string given(text, length);
  // The wildcard counts only when it is the whole text of an extension; inside a longer text it is
  // matched literally.
  if (given == wildcard_) {
    // Walked backwards because matches are reported from the end, which brings the first
    // substitution out first. With a and b substituted in two extensions, the matches are found as
    // bb, ab, ba, aa and reported as aa, ba, ab, bb.
    for (auto it = substitutions_.rbegin(); it != substitutions_.rend(); ++it) follow(*it);
  } else {
    follow(given);
  }
  if (next.positions.empty()) {
    status_ = DoubleArray::kNoPath;
    return false;
  }
  // Without a match the cursor is done, yet the extension is kept because longer keys may lie
  // below it.
  status_ = matches_.empty() ? DoubleArray::kNoValue : kKeyValue;
  extensions_.push_back(std::move(next));
  lengths_.push_back(key_.size());
  key_ += given;
  return true;
}

// With no current match this gives the accumulated text as it was passed in, wildcards included.
bool WildcardIterator::GetKey(std::string* key) {
  if (key == nullptr) return true;
  if (matches_.empty()) {
    *key = key_;
    return true;
  }
  // Back from the match through the links; each link points into the extension before.
  key->clear();
  uint32_t index = matches_.back();
  // Collected from the last extension to the first, then joined in reverse: the texts "b", "a"
  // give the key "ab".
  std::vector<const std::string*> texts;
  for (auto it = extensions_.rbegin(); it != extensions_.rend(); ++it) {
    if (index >= it->positions.size()) break;
    texts.push_back(&it->texts[index]);
    index = it->from[index];
  }
  for (auto it = texts.rbegin(); it != texts.rend(); ++it) *key += **it;
  return true;
}

// A node's state is its position in the double array, with 0 as the root. A node has at most one
// entry, so advancing within it just clears the flag.
class BreadthFirstIterator final : public BFSTrieIteratorBase<uint64_t> {
 public:
  BreadthFirstIterator(const DartsCloneTrie* trie, const TrieInterface::BFSIteratorOptions& options)
      : BFSTrieIteratorBase(options), trie_(trie) {}

 private:
  bool ExtendFromNode(const TextSpan& text, const Node& node, uint32_t /*source_level*/,
                      uint32_t /*index*/, uint64_t* out) override {
    *out = node.state;
    return Follow(text, out);
  }
  bool ExtendFromRoot(const TextSpan& text, uint64_t* out) override {
    *out = 0;
    return Follow(text, out);
  }
  bool VisitNode(const Node& node, bool /*accepted*/, uint32_t level, uint32_t /*index*/) override {
    uint64_t position = node.state;
    uint64_t key_pos = 0;
    // A walk of length zero reads no text and only tells whether a key ends at this position.
    has_entry_ = trie_->array().Traverse("", &position, &key_pos, 0) == kKeyValue;
    if (has_entry_) {
      // The id is computed from the key's bytes, so the whole key has to be rebuilt first.
      RebuildKey(level, node, &key_);
      id_ = trie_->IdOf(key_.data(), key_.size());
    }
    return has_entry_;
  }
  void AdvanceInNode() override { has_entry_ = false; }
  bool IsNodeExhausted() override { return !has_entry_; }
  bool GetEntryId(uint32_t* id) override {
    if (has_entry_ && id != nullptr) *id = id_;
    return has_entry_;
  }
  bool GetEntryValue(MemoryChunk* value) override {
    return has_entry_ && trie_->GetValue(id_, 0, value);
  }
  bool GetEntryValueIndex(uint64_t* index) override {
    if (has_entry_ && index != nullptr) *index = 0;
    return has_entry_;
  }
  bool GetEntryKey(std::string* key) override {
    if (has_entry_ && key != nullptr) *key = key_;
    return has_entry_;
  }
  bool EntryHasValue() override { return has_entry_; }

  // Moves the position in place. A path that ends on no key still counts, since a later step may
  // complete one.
  bool Follow(const TextSpan& text, uint64_t* position) const {
    uint64_t key_pos = 0;
    return trie_->array().Traverse(text.data(), position, &key_pos, text.size()) !=
           DoubleArray::kNoPath;
  }

  const DartsCloneTrie* trie_;
  uint32_t id_ = 0;
  std::string key_;
  bool has_entry_ = false;
};

}  // namespace

// Reads everything into locals and sets the members once all parts have parsed, so a failed load
// leaves the trie as it was. Returns the number of bytes consumed, or 0 on failure.
uint64_t DartsCloneTrie::Load(const MemoryChunk& image) {
  uint64_t pos = 0;
  uint64_t num_keys, value_size;
  MemoryChunk units, hash_image, values;
  if (!ReadBytesAligned(image.data(), image.size(), &pos, 8, kAlignment, &num_keys) ||
      !ReadBytesAligned(image.data(), image.size(), &pos, 8, kAlignment, &value_size) ||
      !ReadSizedChunkAligned(image, &pos, kAlignment, &units) ||
      !ReadSizedChunkAligned(image, &pos, kAlignment, &hash_image)) {
    return 0;
  }
  // Keeps the product below from wrapping: with 8-byte values, 2^61 keys would give 2^64, which
  // wraps to 0. Testing value_size first avoids a division by zero.
  if (value_size != 0 && num_keys > std::numeric_limits<uint64_t>::max() / value_size) return 0;
  if (!ReadChunkAligned(image, &pos, num_keys * value_size, kAlignment, &values)) return 0;
  MinimalPerfectHash hash;
  if (hash.Load(hash_image) == 0) return 0;
  num_keys_ = num_keys;
  value_size_ = value_size;
  units_ = std::move(units);
  hash_image_ = std::move(hash_image);
  values_ = std::move(values);
  // Must follow the move, as the local chunk no longer holds the data. The size is counted in
  // 4-byte units, so 1024 bytes give 256.
  array_.SetArray(units_.data(), units_.size() / 4);
  hash_ = hash;
  loaded_ = true;
  return pos;
}

// The order and the padding have to match what Load reads. The values carry no size of their own,
// because Load derives it from the two counts.
bool DartsCloneTrie::Save(StoragePersisterInterface* writer) const {
  if (writer == nullptr || !loaded_) return false;
  return WritePadded(&num_keys_, 8, kAlignment, writer) &&
         WritePadded(&value_size_, 8, kAlignment, writer) &&
         WriteSizedChunkPadded(units_, kAlignment, writer) &&
         WriteSizedChunkPadded(hash_image_, kAlignment, writer) &&
         WriteChunkPadded(values_, kAlignment, writer);
}

uint64_t DartsCloneTrie::GetSerializedSize() const {
  if (!loaded_) return 0;
  // The 32 bytes are the two counts and the size fields of the two sized chunks, 8 bytes each.
  // With 1024 bytes of units, 20 of hash and 12 of values the total is 32 + 1024 + 24 + 16 = 1096.
  return 32 + RoundUpToAlignment(units_.size(), kAlignment) +
         RoundUpToAlignment(hash_image_.size(), kAlignment) +
         RoundUpToAlignment(values_.size(), kAlignment);
}

TrieInterface::IteratorPtr DartsCloneTrie::NewIterator(uint32_t type) const {
  // A wildcard search also needs its wildcard and substitutions, so it has to be requested through
  // NewIteratorWithOptions.
  if (!loaded_ || type != kExactMatch) return nullptr;
  return IteratorPtr(new ExactIterator(this));
}

TrieInterface::IteratorPtr DartsCloneTrie::NewIteratorWithOptions(
    const IteratorOptions& options) const {
  if (!loaded_) return nullptr;
  switch (options.type) {
    case kExactMatch:
      return IteratorPtr(new ExactIterator(this));
    case kWildcardSearch:
      return IteratorPtr(new WildcardIterator(this, options));
    default:
      return nullptr;
  }
}

TrieInterface::BFSIteratorPtr DartsCloneTrie::NewBFSIterator(
    const BFSIteratorOptions& options) const {
  if (!loaded_ || options.type != kExactMatch) return nullptr;
  return BFSIteratorPtr(new BreadthFirstIterator(this, options));
}

// The hash leads from key to id and not back; the iterators keep or rebuild the key themselves.
bool DartsCloneTrie::GetKey(uint32_t /*id*/, std::string* /*key*/) const {
  LOG(ERROR) << "GetKey is not supported.";
  return false;
}

bool DartsCloneTrie::GetValue(uint32_t id, uint64_t /*value_index*/, MemoryChunk* value) const {
  if (!loaded_ || id >= num_keys_ || value == nullptr) return false;
  // The check on the id keeps this inside the table: with 4-byte values, id 3 covers bytes 12 to
  // 15.
  return values_.GetSubChunk(id * value_size_, value_size_, value);
}

bool DartsCloneTrie::Lookup(const char* key, uint64_t length, uint32_t* id) const {
  if (!loaded_ || (key == nullptr && length != 0)) return false;
  uint64_t position = 0, key_pos = 0;
  // The double array has to confirm the key before the id is computed, because a minimal perfect
  // hash also yields a number for keys outside its set.
  if (array_.Traverse(key, &position, &key_pos, length) != kKeyValue) return false;
  if (id != nullptr) *id = IdOf(key, length);
  return true;
}

bool DartsCloneTrie::IsValidKey(const char* key, uint64_t length) const {
  return HasNoZeroByte(key, length);
}

bool DartsCloneTrie::IsValidSearchKey(const char* key, uint64_t length) const {
  return HasNoZeroByte(key, length);
}

}  // namespace i18n_input::engine::hmm
