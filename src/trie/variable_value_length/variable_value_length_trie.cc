/*
 * Translates values by indirection: the inner trie's value is a 4-byte offset, and that offset
 * picks a record in the value store. The iterators and the direct lookup share one path, getting
 * the inner value first and then handing it to RecordOf for the copy. The editor either overwrites
 * a key's record in place or appends a record and inserts its offset under a new key. Iterators
 * and editors keep a raw pointer to the trie, so the trie must outlive them. Until Load succeeds
 * or the constructor gets both parts, loaded_ is false and lookups, Save and the factory methods
 * give false, zero or null.
 */
#include "trie/variable_value_length/variable_value_length_trie.h"

#include <cstring>
#include <limits>

#include "storage/framing.h"
#include "trie/phrase_table_container.h"
#include "trie/trie_container.h"

namespace i18n_input::engine::hmm {
namespace {

// Shared by Load and GetSerializedSize, so that the position reached while reading and the size
// computed in advance round in the same way.
constexpr uint64_t kAlignment = 8;

// The four bytes are in the machine's own byte order, which is how RecordOf and EditorImpl::Update
// read them back, so all three must change together.
MemoryChunk OffsetChunk(uint32_t offset) {
  MemoryChunk chunk;
  if (chunk.Resize(4) && chunk.mutable_data() != nullptr) {
    std::memcpy(chunk.mutable_data(), &offset, 4);
  }
  return chunk;
}

// The inner iterator, with its values turned into records.
class KeyIterator final : public TrieInterface::Iterator {
 public:
  KeyIterator(const VariableValueLengthTrie* trie, TrieInterface::IteratorPtr inner)
      : trie_(trie), inner_(std::move(inner)) {}

  bool Extend(const char* text, uint64_t length) override { return inner_->Extend(text, length); }
  bool Pop() override { return inner_->Pop(); }
  uint64_t GetDepth() override { return inner_->GetDepth(); }
  bool GetKey(std::string* key) override { return inner_->GetKey(key); }
  bool GetValue(MemoryChunk* value) override {
    // The inner value is only an offset, so it lands in scratch_ and the caller's chunk is left to
    // RecordOf. The && keeps an offset from an earlier call from being translated when the inner
    // call fails.
    return inner_->GetValue(&scratch_) && trie_->RecordOf(scratch_, value);
  }
  bool GetValueIndex(uint64_t* index) override { return inner_->GetValueIndex(index); }
  bool GetId(uint32_t* id) override { return inner_->GetId(id); }
  bool Done() override { return inner_->Done(); }
  void Next() override { inner_->Next(); }
  void Reset() override { inner_->Reset(); }

 private:
  const VariableValueLengthTrie* trie_;
  TrieInterface::IteratorPtr inner_;
  MemoryChunk scratch_;
};

// Counterpart of KeyIterator for the BFS interface. Nodes, edges, levels and scores pass through
// unchanged, because only the values differ between the inner trie and this one.
class BFSKeyIterator final : public TrieInterface::BFSIterator {
 public:
  BFSKeyIterator(const VariableValueLengthTrie* trie, TrieInterface::BFSIteratorPtr inner)
      : trie_(trie), inner_(std::move(inner)) {}

  void Expand(const BFSExpandEdge& edge) override { inner_->Expand(edge); }
  void MarkLevel(int32_t level) override { inner_->MarkLevel(level); }
  void Rollback(int32_t level) override { inner_->Rollback(level); }
  bool MoveToLevel(int32_t level) override { return inner_->MoveToLevel(level); }
  void Next() override { inner_->Next(); }
  bool Done() override { return inner_->Done(); }
  bool GetEdgePath(uint32_t node, std::vector<std::pair<uint32_t, uint32_t>>* path) override {
    return inner_->GetEdgePath(node, path);
  }
  bool GetNodeInfo(uint32_t node, std::pair<uint32_t, uint32_t>* info) override {
    return inner_->GetNodeInfo(node, info);
  }
  bool GetNodeScore(uint32_t node, float* score) override {
    return inner_->GetNodeScore(node, score);
  }
  bool GetCurrentNode(uint32_t* node) override { return inner_->GetCurrentNode(node); }
  bool GetId(uint32_t* id) override { return inner_->GetId(id); }
  bool GetValue(MemoryChunk* value) override {
    return inner_->GetValue(&scratch_) && trie_->RecordOf(scratch_, value);
  }
  bool GetValueIndex(uint64_t* index) override { return inner_->GetValueIndex(index); }
  bool GetKey(std::string* key) override { return inner_->GetKey(key); }
  bool HasValue() override { return inner_->HasValue(); }
  void SetPruner(BFSPrunerInterface* pruner) override { inner_->SetPruner(pruner); }
  void SetPrefixArbiter(BFSPrefixArbiterInterface* arbiter) override {
    inner_->SetPrefixArbiter(arbiter);
  }

 private:
  const VariableValueLengthTrie* trie_;
  TrieInterface::BFSIteratorPtr inner_;
  MemoryChunk scratch_;
};

// Edits keys through the inner editor and their records in the store: a present key's record is
// overwritten, a new key gets a new record.
class EditorImpl final : public TrieInterface::Editor {
 public:
  EditorImpl(VariableValueLengthTrie* trie, TrieInterface::EditorPtr inner,
             TrieInterface::IteratorPtr finder)
      : trie_(trie), inner_(std::move(inner)), finder_(std::move(finder)) {}

  bool Insert(const char* key, uint64_t length, const MemoryChunk& value, uint32_t* id,
              Callback2<unsigned, unsigned>* moved) override {
    if (Update(key, length, value)) return true;
    uint64_t offset;
    // The record is stored before the key is inserted, so the inner trie is never given an offset
    // that has no record yet. The offset must fit in four bytes: 4294967295 is accepted and
    // 4294967296 is refused.
    if (value.data() == nullptr || !trie_->store()->Add(value.data(), value.size(), &offset) ||
        offset > std::numeric_limits<uint32_t>::max()) {
      return false;
    }
    return inner_->Insert(key, length, OffsetChunk(static_cast<uint32_t>(offset)), id, moved);
  }
  // Walks the exact-match iterator down the key to its offset, then writes through the store's
  // mutable record. It never creates a key: Insert relies on the false result for an absent key to
  // go on and append.
  bool Update(const char* key, uint64_t length, const MemoryChunk& value) override {
    // The finder still stands at the key of the previous call. Without the reset, looking up "cd"
    // after "ab" would search for "abcd".
    finder_->Reset();
    if (!finder_->Extend(key, length) || finder_->Done() || !finder_->GetValue(&scratch_) ||
        scratch_.size() != 4) {
      return false;
    }
    uint32_t offset;
    std::memcpy(&offset, scratch_.data(), 4);
    char* record;
    uint64_t record_size;
    // A record cannot grow or shrink in place, so the sizes must be equal: with 6-byte records, a
    // value of 5 or 7 bytes is refused and the old record stays as it was.
    if (!trie_->store()->GetMutable(offset, &record, &record_size) || value.size() != record_size) {
      return false;
    }
    if (record_size != 0) std::memcpy(record, value.data(), record_size);
    return true;
  }
  // Only the key leaves the inner trie. The store is not touched, so the offsets held by other
  // keys stay valid.
  bool Remove(const char* key, uint64_t length) override { return inner_->Remove(key, length); }

 private:
  VariableValueLengthTrie* trie_;
  TrieInterface::EditorPtr inner_;
  TrieInterface::IteratorPtr finder_;
  MemoryChunk scratch_;
};

}  // namespace

// loaded_ tests the parameters before they are moved from. This depends on loaded_ being declared
// before inner_ and store_ in the class, since members are initialized in declaration order.
VariableValueLengthTrie::VariableValueLengthTrie(std::unique_ptr<TrieInterface> inner,
                                                 std::unique_ptr<PhraseTableInterface> store)
    : loaded_(inner != nullptr && store != nullptr),
      inner_(std::move(inner)),
      store_(std::move(store)) {}

// Reads the inner trie and then the store, with pos carried from one to the other, and returns the
// bytes consumed or 0 on failure. Both parts stay in locals until both are read, so a failed load
// leaves the former content in place.
uint64_t VariableValueLengthTrie::Load(const MemoryChunk& image) {
  uint64_t pos = 0;
  std::unique_ptr<TrieInterface> inner = ReadTrieWithTypeName(image, kAlignment, &pos);
  if (inner == nullptr) return 0;
  std::unique_ptr<PhraseTableInterface> store =
      ReadPhraseTableWithTypeName(image, kAlignment, &pos);
  if (store == nullptr) return 0;
  // This destroys the former parts. Iterators and editors made before a second Load must not be
  // used after it, as their offsets belong to the old store.
  inner_ = std::move(inner);
  store_ = std::move(store);
  loaded_ = true;
  return pos;
}

// The order must match Load: trie first, then store. A false result can come after the trie has
// already been written.
bool VariableValueLengthTrie::Save(StoragePersisterInterface* writer) const {
  return loaded_ && writer != nullptr && WriteTrieWithTypeName(inner_.get(), writer) &&
         WritePhraseTableWithTypeName(store_.get(), writer);
}

uint64_t VariableValueLengthTrie::GetSerializedSize() const {
  if (!loaded_) return 0;
  // Each name block and each image is rounded up on its own, not the sum once. For a store named
  // "FixedPhraseTable" the name block is 4 + 16 = 20 bytes, which takes 24.
  return RoundUpToAlignment(4 + inner_->GetTypeName().size(), kAlignment) +
         RoundUpToAlignment(inner_->GetSerializedSize(), kAlignment) +
         RoundUpToAlignment(4 + store_->GetTypeName().size(), kAlignment) +
         RoundUpToAlignment(store_->GetSerializedSize(), kAlignment);
}

uint64_t VariableValueLengthTrie::GetNumKeys() const { return loaded_ ? inner_->GetNumKeys() : 0; }

TrieInterface::IteratorPtr VariableValueLengthTrie::NewIterator(uint32_t type) const {
  if (!loaded_) return nullptr;
  IteratorPtr inner = inner_->NewIterator(type);
  // The wrapper calls its inner iterator without checking it, so a null one must be passed on here
  // and not wrapped.
  if (inner == nullptr) return nullptr;
  return IteratorPtr(new KeyIterator(this, std::move(inner)));
}

TrieInterface::BFSIteratorPtr VariableValueLengthTrie::NewBFSIterator(
    const BFSIteratorOptions& options) const {
  if (!loaded_) return nullptr;
  BFSIteratorPtr inner = inner_->NewBFSIterator(options);
  if (inner == nullptr) return nullptr;
  return BFSIteratorPtr(new BFSKeyIterator(this, std::move(inner)));
}

bool VariableValueLengthTrie::GetKey(uint32_t id, std::string* key) const {
  return loaded_ && inner_->GetKey(id, key);
}

bool VariableValueLengthTrie::GetValue(uint32_t id, uint64_t value_index,
                                       MemoryChunk* value) const {
  if (!loaded_) return false;
  MemoryChunk inner_value;
  return inner_->GetValue(id, value_index, &inner_value) && RecordOf(inner_value, value);
}

// Fails when the inner value is not exactly four bytes or the store has no record at that offset.
// With a null `value` it only tells whether the record exists.
bool VariableValueLengthTrie::RecordOf(const MemoryChunk& inner_value, MemoryChunk* value) const {
  if (inner_value.size() != 4) return false;
  uint32_t offset;
  std::memcpy(&offset, inner_value.data(), 4);
  const char* record;
  uint64_t length;
  if (!store_->Get(offset, &record, &length)) return false;
  if (value == nullptr) return true;
  // A chunk that already has the record's length is reused, so a caller that passes the same chunk
  // again and again has it sized once.
  if (value->size() != length && !value->Resize(length)) return false;
  // An empty record succeeds before the buffer is asked for, because a chunk of size zero may have
  // no buffer.
  if (length == 0) return true;
  char* out = value->mutable_data();
  if (out == nullptr) return false;
  std::memcpy(out, record, length);
  return true;
}

// Ids are the inner trie's own, so an id found here can go straight to GetKey and GetValue.
bool VariableValueLengthTrie::Lookup(const char* key, uint64_t length, uint32_t* id) const {
  return loaded_ && inner_->Lookup(key, length, id);
}

bool VariableValueLengthTrie::IsValidKey(const char* key, uint64_t length) const {
  return loaded_ && inner_->IsValidKey(key, length);
}

bool VariableValueLengthTrie::IsValidSearchKey(const char* key, uint64_t length) const {
  return loaded_ && inner_->IsValidSearchKey(key, length);
}

TrieInterface::EditorPtr VariableValueLengthTrie::NewEditor() {
  if (!loaded_) return nullptr;
  EditorPtr inner = inner_->NewEditor();
  // The editor needs this second handle on the inner trie to find the offset of a present key.
  // Without either one no editor is made.
  IteratorPtr finder = inner_->NewIterator(kExactMatch);
  if (inner == nullptr || finder == nullptr) return nullptr;
  return EditorPtr(new EditorImpl(this, std::move(inner), std::move(finder)));
}

}  // namespace i18n_input::engine::hmm
