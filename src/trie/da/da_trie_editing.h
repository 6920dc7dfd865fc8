// In-place editing of a double-array trie: insertion with relocation of conflicting children,
// removal with freeing of the branch, and growth of the unit array.
//
// When the unit that a new transition needs belongs to another node, the children of one of the
// two parents move to a new base: those of the current node, unless the other parent is not the
// root and has at most one child more. The root's children never move. A moved node's children
// are re-linked to it, and when a key end moves the owner's callback hears (old id, new id).
#ifndef KEYLATTICE_TRIE_DA_DA_TRIE_EDITING_H_
#define KEYLATTICE_TRIE_DA_DA_TRIE_EDITING_H_

#include <cstdint>

#include "base/callback.h"
#include "storage/memory_chunk.h"
#include "trie/da/da_trie.h"
#include "trie/trie_interface.h"

namespace i18n_input::engine::hmm {

// The work of one edit on a loaded trie. Makes the units writable first, and the trie's set of
// free units when it has none; `ok` tells whether that succeeded.
class DATrieEditing {
 public:
  explicit DATrieEditing(DATrie* trie);
  DATrieEditing(const DATrieEditing&) = delete;
  DATrieEditing& operator=(const DATrieEditing&) = delete;

  bool ok() const { return units_ != nullptr && header_ != nullptr && free_ != nullptr; }

  // The key must be a valid key of the trie and not empty.
  bool Insert(const uint8_t* key, uint64_t length, uint32_t value, uint32_t* id,
              Callback2<unsigned, unsigned>* moved);
  bool Remove(const uint8_t* key, uint64_t length);

 private:
  // At most one label per byte value.
  struct Labels {
    uint8_t label[da::kNumLabels];
    uint32_t count = 0;
  };

  int32_t base(uint32_t i) const {
    return LoadUnaligned<int32_t>(units_ + uint64_t{i} * da::kUnitSize);
  }
  int32_t check(uint32_t i) const {
    return LoadUnaligned<int32_t>(units_ + uint64_t{i} * da::kUnitSize + 4);
  }
  void set_base(uint32_t i, int64_t v) {
    StoreUnaligned<int32_t>(units_ + uint64_t{i} * da::kUnitSize, static_cast<int32_t>(v));
  }
  void set_check(uint32_t i, int64_t v) {
    StoreUnaligned<int32_t>(units_ + uint64_t{i} * da::kUnitSize + 4, static_cast<int32_t>(v));
  }
  bool IsFree(uint32_t i) const { return check(i) <= 0; }
  bool InAlphabet(uint8_t label) const { return label == 0 || byte_to_code_[label] != 0; }
  void SetHeader(uint64_t field, uint32_t value) {
    StoreUnaligned<uint32_t>(header_ + field, value);
  }
  uint32_t Header(uint64_t field) const { return LoadUnaligned<uint32_t>(header_ + field); }

  // Adds 256 free units at the end; false when the array may not or cannot grow.
  bool Grow();
  // The unit for `label` below `s`, growing the array once when it lies just past the end;
  // false when there is none.
  bool ChildSlot(uint32_t s, uint8_t label, uint32_t* t);
  // Calls `visit`(label, unit) for the children of `s` at base `b` in code order while it
  // answers true; false when it stopped.
  template <typename Visit>
  bool ForEachChild(uint32_t s, int64_t b, Visit visit) const;
  // The children of `s` in code order.
  void ChildrenOf(uint32_t s, Labels* labels) const;
  bool HasChildren(uint32_t s) const;
  // A base that puts `extra` on a free unit and every label on a free unit that is not the last:
  // the first in the order of the free list, growing the array as a walk of the list would.
  bool FindBase(const Labels& labels, uint8_t extra, int32_t* base);
  // The first free unit f in [from, limit) for which f - extra is such a base, or 0. Nothing in
  // the range makes the array grow, so the set of free units answers it alone.
  uint32_t FirstFitBelow(const Labels& labels, uint8_t extra, uint32_t from, int64_t limit) const;
  // The first free unit above `unit`, growing the array while there is none.
  bool NextFree(uint32_t unit, uint32_t* next);
  // Moves the children of `p` with the given labels to base `b`; returns where `s` is now.
  uint32_t Relocate(uint32_t s, uint32_t p, int32_t b, const Labels& labels,
                    Callback2<unsigned, unsigned>* moved);
  // Makes the transition from *s by `label` free for *s; *s may move.
  bool Resolve(uint32_t* s, uint8_t label, Callback2<unsigned, unsigned>* moved);
  void TakeFree(uint32_t t);
  // Puts `t` into the free list at its place.
  void PutFree(uint32_t t);
  // Frees the nodes without children from `node` up to, at most, depth `lowest`.
  void PruneBranch(uint32_t node, uint64_t depth, uint64_t lowest);

  DATrie* trie_;
  char* units_ = nullptr;
  char* header_ = nullptr;
  // Alphabets up to this size are walked code by code.
  static constexpr uint32_t kFewCodes = 64;

  const uint8_t* byte_to_code_ = nullptr;
  const uint8_t* code_to_byte_ = nullptr;
  uint32_t codes_ = 0;
  da::FreeUnits* free_ = nullptr;
  uint32_t n_ = 0;
};

class DATrieEditor : public TrieInterface::Editor {
 public:
  explicit DATrieEditor(DATrie* trie) : trie_(trie) {}

  // The value is the first 4 bytes of the chunk; a shorter chunk is refused.
  bool Insert(const char* key, uint64_t length, const MemoryChunk& value, uint32_t* id,
              Callback2<unsigned, unsigned>* moved) override;
  bool Update(const char* key, uint64_t length, const MemoryChunk& value) override;
  bool Remove(const char* key, uint64_t length) override;

 private:
  DATrie* trie_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TRIE_DA_DA_TRIE_EDITING_H_
