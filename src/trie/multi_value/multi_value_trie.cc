/*
 * Resolves the values of an inner trie, each of which is either the value itself or a packed
 * reference to a run in the table. Key questions go straight to the inner trie; value questions
 * read the inner value first and pass it through `RunOf`. `KeyIterator` wraps an inner iterator
 * and stays on a key until its run is used up. `Load` and `Save` handle the same sequence of
 * header, inner image and table, so a change to one needs the same change in the other and in
 * `GetSerializedSize`.
 */
#include "trie/multi_value/multi_value_trie.h"

#include <cstring>

#include "storage/framing.h"
#include "storage/persister.h"
#include "trie/nested_trie_scope.h"
#include "trie/trie_container.h"
#include "trie/trie_factory.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr uint64_t kAlignment = 8;
constexpr char kZeros[8] = {};

// The first 4 bytes of a value as a u32; false when it is shorter.
bool ReadU32(const MemoryChunk& value, uint32_t* out) {
  if (value.size() < 4) return false;
  // Copied rather than cast, since the bytes need not be aligned for a u32.
  std::memcpy(out, value.data(), 4);
  return true;
}

// Visits each value of each matching key of the inner iterator; a key whose run lies outside the
// table is skipped.
class KeyIterator final : public TrieInterface::Iterator {
 public:
  KeyIterator(const MultiValueTrie* trie, TrieInterface::IteratorPtr inner)
      : trie_(trie), inner_(std::move(inner)) {}

  bool Extend(const char* text, uint64_t length) override {
    const bool extended = inner_->Extend(text, length);
    // The inner iterator now stands on another key, so the run has to be worked out again. A
    // failed extension leaves the current run as it was.
    if (extended) Settle();
    return extended;
  }
  bool Pop() override {
    // Leaves no run selected: `GetValue` then writes nothing, and the next `Next` moves the inner
    // iterator on.
    ClearRun();
    return inner_->Pop();
  }
  uint64_t GetDepth() override { return inner_->GetDepth(); }
  bool GetKey(std::string* key) override { return inner_->GetKey(key); }
  bool GetValue(MemoryChunk* value) override {
    // Having no current value is not an error: the call succeeds and leaves `value` untouched.
    if (value == nullptr || Done() || index_ >= count_) return true;
    if (!in_table_) return current_.GetSubChunk(0, 4, value);
    return trie_->table().GetSubChunk((run_offset_ + index_) * 4, 4, value);
  }
  bool GetValueIndex(uint64_t* index) override {
    if (index != nullptr) *index = index_;
    return true;
  }
  bool GetId(uint32_t* id) override { return inner_->GetId(id); }
  bool Done() override { return inner_->Done(); }
  void Next() override {
    // A run of 3 is visited at indexes 0, 1 and 2; the third call finds 3 < 3 false and moves to
    // the next key. A single value has a count of 1, so the first call already moves on.
    if (++index_ < count_) return;
    inner_->Next();
    Settle();
  }
  void Reset() override {
    ClearRun();
    inner_->Reset();
  }

 private:
  void ClearRun() {
    count_ = 0;
    index_ = 0;
    in_table_ = false;
  }
  // Positions on the first value of the inner iterator's current key, or of the next key that
  // has one.
  void Settle() {
    // `run_offset_` may keep its old value, as it is read only while `in_table_` is set.
    ClearRun();
    for (; !inner_->Done(); inner_->Next()) {
      uint32_t value;
      if (!inner_->GetValue(&current_) || !ReadU32(current_, &value)) continue;
      uint64_t offset, count;
      if (!trie_->RunOf(value, &offset, &count)) {
        count_ = 1;
        return;
      }
      // The run has to end within the table: offset 5 with count 3 fits a table of 8 values but
      // not one of 7. Both numbers were unpacked into 64 bits from a 32-bit value, so their sum
      // can't wrap.
      if (count == 0 || offset + count > trie_->table().size() / 4) continue;
      in_table_ = true;
      run_offset_ = offset;
      count_ = count;
      return;
    }
  }

  const MultiValueTrie* trie_;
  TrieInterface::IteratorPtr inner_;
  // The inner value of the current key.
  MemoryChunk current_;
  // False while the current key has a single value, which is then read from `current_`.
  bool in_table_ = false;
  uint64_t run_offset_ = 0;
  uint64_t count_ = 0;
  uint64_t index_ = 0;
};

}  // namespace

MultiValueTrie::MultiValueTrie(Metadata metadata, std::unique_ptr<TrieInterface> inner,
                               MemoryChunk table)
    : loaded_(inner != nullptr),
      metadata_(std::move(metadata)),
      inner_(std::move(inner)),
      table_(std::move(table)) {}

uint64_t MultiValueTrie::Load(const MemoryChunk& image) {
  // The inner trie may be of a nesting kind itself, so loads can run inside one another; the scope
  // lasts until this one returns.
  NestedTrieScope scope;
  if (!scope.allowed()) return 0;
  uint64_t pos = 0;
  // Everything is read into locals and moved into the members only at the end, so a failed load
  // leaves the trie as it was.
  Metadata metadata;
  if (!ReadBytes(image.data(), image.size(), &pos, 4, &metadata.num_values) ||
      !ReadBytes(image.data(), image.size(), &pos, 4, &metadata.pointer_bits) ||
      !ReadBytes(image.data(), image.size(), &pos, 4, &metadata.count_bits) ||
      !ReadString(image.data(), image.size(), &pos, &metadata.inner_type_name)) {
    return 0;
  }
  // Bits beyond 30 would shift past the value: no sound image has them.
  if (metadata.pointer_bits > kMaxRunBits || metadata.count_bits > kMaxRunBits ||
      metadata.pointer_bits + metadata.count_bits > kMaxRunBits) {
    return 0;
  }
  pos = RoundUpToAlignment(pos, kAlignment);
  // Keeps the subtraction below from wrapping when the padding would run past the end.
  if (pos > image.size()) return 0;
  std::unique_ptr<TrieInterface> inner = CreateTrie(metadata.inner_type_name);
  if (inner == nullptr) return 0;
  // The inner trie is offered all the remaining bytes, and its return value tells where the table
  // begins.
  const uint64_t consumed = inner->Load(image.SubChunk(pos, image.size() - pos));
  if (consumed == 0) return 0;
  pos = RoundUpToAlignment(pos + consumed, kAlignment);
  MemoryChunk table;
  if (pos > image.size() ||
      !ReadChunkAligned(image, &pos, uint64_t{metadata.num_values} * 4, kAlignment, &table)) {
    return 0;
  }
  metadata_ = std::move(metadata);
  inner_ = std::move(inner);
  table_ = std::move(table);
  loaded_ = true;
  return pos;
}

bool MultiValueTrie::Save(StoragePersisterInterface* writer) const {
  if (!loaded_ || writer == nullptr) return false;
  const auto name_length = static_cast<uint32_t>(metadata_.inner_type_name.size());
  // The 16 bytes are the four u32 fields. A 10-byte name makes a header of 26 bytes, padded with 6
  // zeros to 32; padding never exceeds 7 bytes, so `kZeros` is long enough.
  const uint64_t header = 16 + name_length;
  return writer->Write(&metadata_.num_values, 4) && writer->Write(&metadata_.pointer_bits, 4) &&
         writer->Write(&metadata_.count_bits, 4) && writer->Write(&name_length, 4) &&
         writer->Write(metadata_.inner_type_name.data(), name_length) &&
         writer->Write(kZeros, RoundUpToAlignment(header, kAlignment) - header) &&
         SaveTriePadded(*inner_, writer) && WriteChunkPadded(table_, kAlignment, writer);
}

uint64_t MultiValueTrie::GetSerializedSize() const {
  if (!loaded_) return 0;
  return RoundUpToAlignment(16 + metadata_.inner_type_name.size(), kAlignment) +
         PaddedTrieSize(*inner_) +
         RoundUpToAlignment(uint64_t{metadata_.num_values} * 4, kAlignment);
}

// Counts keys, not values: a key with three values counts once, though an iterator can stop on it
// three times.
uint64_t MultiValueTrie::GetNumKeys() const { return loaded_ ? inner_->GetNumKeys() : 0; }

TrieInterface::IteratorPtr MultiValueTrie::NewIterator(uint32_t type) const {
  if (!loaded_) return nullptr;
  IteratorPtr inner = inner_->NewIterator(type);
  if (inner == nullptr) return nullptr;
  return IteratorPtr(new KeyIterator(this, std::move(inner)));
}

bool MultiValueTrie::GetKey(uint32_t id, std::string* key) const {
  return loaded_ && inner_->GetKey(id, key);
}

bool MultiValueTrie::RunOf(uint32_t inner_value, uint64_t* offset, uint64_t* count) const {
  // Without the flag the outputs are left unset. With P = 3 and C = 2, the inner value 0x40000015
  // has low bits 10 101, which give offset 5 and count 2.
  if (!(inner_value & kRunFlag)) return false;
  const uint32_t p = metadata_.pointer_bits;
  const uint32_t c = metadata_.count_bits;
  *offset = inner_value & ((uint64_t{1} << p) - 1);
  *count = (inner_value >> p) & ((uint64_t{1} << c) - 1);
  return true;
}

bool MultiValueTrie::GetValue(uint32_t id, uint64_t value_index, MemoryChunk* value) const {
  if (!loaded_) return false;
  MemoryChunk inner_value;
  uint32_t stored;
  if (!inner_->GetValue(id, 0, &inner_value) || !ReadU32(inner_value, &stored)) return false;
  uint64_t offset, count;
  if (!RunOf(stored, &offset, &count)) {
    return value == nullptr || inner_value.GetSubChunk(0, 4, value);
  }
  // Subtracting after the first test, instead of adding index and offset, keeps a huge index from
  // wrapping past the bound.
  if (value_index >= metadata_.num_values || offset >= metadata_.num_values - value_index ||
      table_.size() == 0) {
    return false;
  }
  // With a null `value` the call only tells whether there is a value to read.
  return value == nullptr || table_.GetSubChunk((offset + value_index) * 4, 4, value);
}

bool MultiValueTrie::Lookup(const char* key, uint64_t length, uint32_t* id) const {
  return loaded_ && inner_->Lookup(key, length, id);
}

bool MultiValueTrie::IsValidKey(const char* key, uint64_t length) const {
  return loaded_ && inner_->IsValidKey(key, length);
}

bool MultiValueTrie::IsValidSearchKey(const char* key, uint64_t length) const {
  return loaded_ && inner_->IsValidSearchKey(key, length);
}

}  // namespace i18n_input::engine::hmm
