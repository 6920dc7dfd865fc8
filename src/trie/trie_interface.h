// The abstract trie behind every key index of the engine: the key and value tries of the
// dictionaries, the tries of the token dictionaries and expanders, the vocabulary of the language
// models and both tries of the user dictionaries. Each kind is chosen by its type name
// (trie_factory.h). Keys are byte strings compared byte by byte; values are byte strings handed
// out in a `MemoryChunk`.
//
// Iterators, breadth-first iterators and editors hold their trie by plain pointer and must not
// outlive it. They come back as `ReleasedPtr`s, whose deleter calls `Release`.
#ifndef KEYLATTICE_TRIE_TRIE_INTERFACE_H_
#define KEYLATTICE_TRIE_TRIE_INTERFACE_H_

#include <bitset>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/callback.h"
#include "base/text_span.h"
#include "storage/framing.h"
#include "storage/memory_chunk.h"
#include "storage/persister.h"

namespace i18n_input::engine::hmm {

// A set of byte values, as the next bytes that a depth-first search may go on with.
using ByteSet = std::bitset<256>;

// Deleter of the objects that are destroyed through their own `Release`.
struct ReleaseDeleter {
  template <typename T>
  void operator()(T* object) const {
    if (object != nullptr) object->Release();
  }
};

template <typename T>
using ReleasedPtr = std::unique_ptr<T, ReleaseDeleter>;

// One edge of the caller's lattice, handed to every breadth-first `Expand` of the system. The
// edge extends the paths that end at `source_level` by `text`; the survivors become nodes of
// `target_level`.
struct BFSExpandEdge {
  uint32_t source_level = 0;
  uint32_t target_level = 0;
  // Added to the score of every path that takes the edge.
  float score = 0.0f;
  // The bytes that the edge appends to a key; may be empty.
  TextSpan text;
  // Added to a path's input count (nodes keep the low 16 bits).
  uint32_t input_count = 0;
  // The caller's id of the edge, handed back by `GetEdgePath`.
  uint32_t edge_id = 0;
  // Also start a new path at the root with the text.
  bool start_at_root = false;
  // With an empty text: carry the source level's nodes whose carry flag is set.
  bool carry_over_empty_text = false;
  // The carry flag of the nodes that this edge creates with a non-empty text.
  bool carry_flag = false;
  // Read by the token dictionaries only.
  uint32_t input_type = kSourceToken;
  uint32_t category = kAnyCategory;
  uint32_t language = kAnyLanguage;

  static constexpr uint32_t kSourceToken = 0;
  static constexpr uint32_t kTargetToken = 2;
  static constexpr uint32_t kAnyCategory = 0xffffffffu;
  static constexpr uint32_t kAnyLanguage = 26;
};

class TrieInterface;

// The caller's hook that can refuse a breadth-first path by its levels and score.
class BFSPrunerInterface;

// The caller's hook that decides which breadth-first nodes may be completed as prefixes. The
// count is opaque to the iterators: they keep the arbiter's number in each node and hand it back.
class BFSPrefixArbiterInterface {
 public:
  virtual bool IsAccepted(int32_t start_level, int32_t level, uint32_t node, uint32_t count) = 0;
  virtual uint32_t Accumulate(uint32_t count, const BFSExpandEdge& edge) = 0;
  virtual uint32_t GetInitialCount(const BFSExpandEdge& edge) = 0;
  virtual ~BFSPrefixArbiterInterface() = default;
};

class TrieInterface {
 public:
  // Match kinds of `NewIterator` and `IteratorOptions::type`.
  static constexpr uint32_t kExactMatch = 0;
  static constexpr uint32_t kPrefixMatch = 1;
  static constexpr uint32_t kWildcardSearch = 2;

  // A depth-first cursor over the keys that start with (prefix kind) or equal (exact kind) the
  // text accumulated by `Extend`.
  class Iterator {
   public:
    // Appends text to the key and searches again. False when no key starts with the extended key;
    // then there is no current entry and the key is unchanged. True whenever the key is a prefix
    // of some key, whether or not it is a key itself: `Done` tells.
    virtual bool Extend(const char* text, uint64_t length) = 0;
    // Removes the text of the last successful `Extend`; false when there is none. Afterwards
    // there is no current entry until the next `Extend`.
    virtual bool Pop() = 0;
    // The number of successful `Extend` calls not yet popped.
    virtual uint64_t GetDepth() = 0;
    // The bytes that an `Extend` may begin with: one whose text begins with any other byte
    // fails. False when the iterator can't tell, and then any byte may do.
    virtual bool GetNextBytes(ByteSet* /*bytes*/) { return false; }
    virtual bool GetKey(std::string* key) = 0;
    virtual bool GetValue(MemoryChunk* value) = 0;
    // The position of the current value among the values of its key.
    virtual bool GetValueIndex(uint64_t* index) = 0;
    virtual bool GetId(uint32_t* id) = 0;
    // True when there is no current entry.
    virtual bool Done() = 0;
    // An exact iterator ends; a prefix iterator moves to the next key with the accumulated key.
    virtual void Next() = 0;
    // Forgets the accumulated key and every extension.
    virtual void Reset() = 0;
    virtual void Release() { delete this; }
    virtual ~Iterator() = default;
  };

  // In-place editing of an editable kind.
  class Editor {
   public:
    // Stores the key with the value (a present key gets the new value) and writes its id to `id`
    // when not null. When the kind moves the end of another key to make room, `moved` (may be
    // null) runs with (old id, new id) after the move, so that owners of side tables can follow.
    virtual bool Insert(const char* key, uint64_t length, const MemoryChunk& value, uint32_t* id,
                        Callback2<unsigned, unsigned>* moved) = 0;
    // Replaces the value of a present key; false when the key is absent.
    virtual bool Update(const char* key, uint64_t length, const MemoryChunk& value) = 0;
    // Removes a key; false when it is absent.
    virtual bool Remove(const char* key, uint64_t length) = 0;
    virtual void Release() { delete this; }
    virtual ~Editor() = default;
  };

  // Matches the keys of the trie against a lattice of input positions ("levels"). The caller
  // feeds edges with `Expand` and then reads the keys reached at a level. A node handle is
  // (level & 0xffff) | (index << 16).
  class BFSIterator {
   public:
    virtual void Expand(const BFSExpandEdge& edge) = 0;
    // Nodes of a marked level are no longer extended; a root start from it is still made.
    virtual void MarkLevel(int32_t level) = 0;
    // Discards every level from `level` upwards; unpositions an iterator that stood there.
    virtual void Rollback(int32_t level) = 0;
    // Positions on the first node of the level that yields an entry; false when none does.
    virtual bool MoveToLevel(int32_t level) = 0;
    virtual void Next() = 0;
    // True when unpositioned.
    virtual bool Done() = 0;
    // The (level, edge id) pairs of the node's path, from the node back to the path's first.
    virtual bool GetEdgePath(uint32_t node, std::vector<std::pair<uint32_t, uint32_t>>* path) = 0;
    // (the level where the node's path started, the node's level).
    virtual bool GetNodeInfo(uint32_t node, std::pair<uint32_t, uint32_t>* info) = 0;
    virtual bool GetNodeScore(uint32_t node, float* score) = 0;
    virtual bool GetCurrentNode(uint32_t* node) = 0;
    virtual bool GetId(uint32_t* id) = 0;
    virtual bool GetValue(MemoryChunk* value) = 0;
    virtual bool GetValueIndex(uint64_t* index) = 0;
    virtual bool GetKey(std::string* key) = 0;
    // Whether the current entry's key ends at the visited node itself rather than beyond it.
    virtual bool HasValue() = 0;
    // Hooks owned by the caller; null clears.
    virtual void SetPruner(BFSPrunerInterface* pruner) = 0;
    virtual void SetPrefixArbiter(BFSPrefixArbiterInterface* arbiter) = 0;
    virtual void Release() { delete this; }
    virtual ~BFSIterator() = default;
  };

  struct IteratorOptions {
    uint32_t type = kExactMatch;
    // The token text that stands for any one of the substitutions (wildcard search only).
    std::string wildcard;
    std::vector<std::string> substitutions;
  };

  struct BFSIteratorOptions {
    // Nodes with fewer inputs than this are not completed as prefixes.
    uint32_t min_input_count = 0;
    uint32_t type = kExactMatch;
  };

  using IteratorPtr = ReleasedPtr<Iterator>;
  using EditorPtr = ReleasedPtr<Editor>;
  using BFSIteratorPtr = ReleasedPtr<BFSIterator>;

  virtual ~TrieInterface() = default;

  // The kind's factory name.
  virtual std::string GetTypeName() const = 0;
  // Returns the bytes consumed, 0 on failure; a refused image leaves the trie as it was. The trie
  // keeps views of `image`.
  virtual uint64_t Load(const MemoryChunk& image) = 0;
  virtual bool Save(StoragePersisterInterface* writer) const = 0;
  // The bytes that `Save` writes; 0 when not loaded.
  virtual uint64_t GetSerializedSize() const = 0;
  virtual uint64_t GetNumKeys() const = 0;
  // Null when not loaded or the kind does not support `type`.
  virtual IteratorPtr NewIterator(uint32_t type) const = 0;
  virtual IteratorPtr NewIteratorWithOptions(const IteratorOptions& options) const {
    return NewIterator(options.type);
  }
  virtual BFSIteratorPtr NewBFSIterator(const BFSIteratorOptions& /*options*/) const {
    return nullptr;
  }
  // Reverse look-up of a key id.
  virtual bool GetKey(uint32_t id, std::string* key) const = 0;
  virtual bool GetValue(uint32_t id, uint64_t value_index, MemoryChunk* value) const = 0;
  // The first four bytes of a value (little-endian), for kinds that can read them without
  // making a chunk of the value; false where GetValue fails or the value is shorter.
  virtual bool GetValueU32(uint32_t id, uint64_t value_index, uint32_t* out) const {
    MemoryChunk value;
    if (!GetValue(id, value_index, &value) || value.size() < sizeof(uint32_t)) return false;
    std::memcpy(out, value.data(), sizeof(uint32_t));
    return true;
  }
  // The first eight bytes of a value as a little-endian word, zero-padded when it is shorter, for
  // kinds that can read them in place; false where GetValue fails.
  virtual bool GetValueWord(uint32_t id, uint64_t value_index, uint64_t* out) const {
    MemoryChunk value;
    if (!GetValue(id, value_index, &value)) return false;
    *out = value.data() != nullptr ? LoadLittleEndianWord(value.data(), value.size()) : 0;
    return true;
  }
  // The values of a kind that keeps them as one table of equal-sized records, read in place.
  struct ValueTable {
    const char* bytes = nullptr;
    uint64_t size = 0;
    uint64_t value_size = 0;
    uint64_t num_keys = 0;

    // `GetValueWord` of record `id`: false past the keys or when the record leaves the table.
    bool ReadWord(uint32_t id, uint64_t* out) const {
      if (id >= num_keys || value_size == 0) return false;
      const uint64_t offset = uint64_t{id} * value_size;
      if (offset > size || size - offset < value_size) return false;
      *out = LoadLittleEndianWord(bytes + offset, value_size);
      return true;
    }
  };
  // The table of a loaded kind that keeps one; false for the others. It stays valid until the
  // trie is loaded again or edited.
  virtual bool GetValueTable(ValueTable* /*table*/) const { return false; }
  // Exact match.
  virtual bool Lookup(const char* key, uint64_t length, uint32_t* id) const = 0;
  // Whether the key can be stored.
  virtual bool IsValidKey(const char* key, uint64_t length) const = 0;
  // Whether the key may be used in a search.
  virtual bool IsValidSearchKey(const char* key, uint64_t length) const = 0;
  // Null for read-only kinds.
  virtual EditorPtr NewEditor() = 0;

  // Node by node traversal; only kinds that walk their nodes one by one implement it.
  virtual bool GetRootNode(uint32_t* /*node*/) const { return false; }
  virtual bool GetChildNodes(uint32_t /*node*/, std::vector<std::string>* /*labels*/,
                             std::vector<uint32_t>* /*children*/) const {
    return false;
  }
  virtual bool GetNodeKey(uint32_t /*node*/, std::string* /*key*/) const { return false; }
  virtual bool GetNodeTailKey(uint32_t /*node*/, std::string* /*key*/) const { return false; }
  virtual bool GetNodeKeyId(uint32_t /*node*/, uint32_t* /*id*/) const { return false; }
};

class BFSPrunerInterface {
 public:
  // Prunes nothing unless a pruner says otherwise.
  virtual bool ShouldPrune(int32_t /*start_level*/, int32_t /*end_level*/, float /*score*/) {
    return false;
  }
  // The trie iterators call only this one, passing themselves, so that a pruner serving several
  // iterators can keep state per iterator.
  virtual bool ShouldPrunePacked(TrieInterface::BFSIterator* /*iterator*/, int32_t start_level,
                                 int32_t end_level, float score) {
    return ShouldPrune(start_level, end_level, score);
  }
  virtual ~BFSPrunerInterface() = default;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TRIE_TRIE_INTERFACE_H_
