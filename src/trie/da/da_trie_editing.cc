/*
 * Edits the double array in place: it sets up an empty trie and inserts, updates and removes keys.
 * A DATrieEditing serves one insertion or removal and caches buffer addresses and the unit count,
 * while the set of free units stays with the trie for later edits. An insertion goes down label by
 * label; where another node holds the wanted slot, Resolve lets FindBase choose a new place and
 * Relocate move the children of one of the two nodes. The free list inside the units and the set
 * must change together, which TakeFree, PutFree and Grow take care of.
 */
#include "trie/da/da_trie_editing.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace i18n_input::engine::hmm {

using da::kEndLabel;
using da::kFreeListHead;
using da::kGrowthStep;
using da::kRoot;

namespace {

// Bytes past the first four are ignored; a shorter value is refused.
bool ReadValueWord(const MemoryChunk& value, uint32_t* word) {
  if (value.size() < sizeof(uint32_t)) return false;
  *word = LoadUnaligned<uint32_t>(value.data());
  return true;
}

}  // namespace

bool DATrie::Initialize(const uint8_t* alphabet, uint64_t count, uint8_t wildcard) {
  bool marked[da::kNumLabels] = {};
  for (uint64_t i = 0; i < count; ++i) marked[alphabet[i]] = true;
  // The order matters: the wildcard is struck out after the alphabet is marked, and the end label
  // is set last, so it stays in even if the wildcard is byte 0.
  marked[wildcard] = false;
  marked[kEndLabel] = true;

  MemoryChunk header;
  MemoryChunk units;
  if (!header.Resize(da::kHeaderSize) || !units.Resize(uint64_t{da::kMinUnits} * da::kUnitSize)) {
    return false;
  }
  char* h = header.mutable_data();
  char* u = units.mutable_data();
  if (h == nullptr || u == nullptr) return false;
  std::memset(h, 0, da::kHeaderSize);
  uint32_t codes = 0;
  // Going through the bytes in ascending order makes code order equal byte order. Given the bytes
  // 98 and 97 in any order, even repeated, byte 0 gets code 0, 97 gets 1 and 98 gets 2.
  for (uint32_t byte = 0; byte < da::kNumLabels; ++byte) {
    if (!marked[byte]) continue;
    h[da::kByteToCodeTable + byte] = static_cast<char>(codes);
    h[da::kCodeToByteTable + codes] = static_cast<char>(byte);
    ++codes;
  }
  StoreUnaligned<uint32_t>(h + da::kWildcardField, wildcard);
  StoreUnaligned<uint32_t>(h + da::kNumUnitsField, da::kMinUnits);
  StoreUnaligned<uint32_t>(h + da::kAlphabetSizeField, codes);

  // Units 2 to 255 are free, linked in order through unit 0; unit 1 is the root.
  auto set = [u](uint32_t i, int64_t base, int64_t check) {
    StoreUnaligned<int32_t>(u + uint64_t{i} * da::kUnitSize, static_cast<int32_t>(base));
    StoreUnaligned<int32_t>(u + uint64_t{i} * da::kUnitSize + 4, static_cast<int32_t>(check));
  };
  const uint32_t last = da::kMinUnits - 1;
  set(kFreeListHead, -int64_t{last}, -2);
  set(kRoot, 1, 1);
  // The outer links point to unit 0 and so are stored as 0: unit 2 gets base 0 and check -3, the
  // last unit gets check 0.
  for (uint32_t i = 2; i <= last; ++i) {
    set(i, i == 2 ? 0 : -int64_t{i - 1}, i == last ? 0 : -int64_t{i + 1});
  }
  // Nothing can fail from here on, so a failed call leaves the old content in place.
  header_ = std::move(header);
  units_ = std::move(units);
  free_units_.reset();
  loaded_ = true;
  return true;
}

bool DATrie::Insert(const char* key, uint64_t length, uint32_t value, uint32_t* id,
                    Callback2<unsigned, unsigned>* moved) {
  if (!loaded_ || length == 0 || !IsValidKey(key, length)) return false;
  DATrieEditing editing(this);
  return editing.ok() &&
         editing.Insert(reinterpret_cast<const uint8_t*>(key), length, value, id, moved);
}

// Overwrites the value in the key end. No unit moves, so the ids stay valid and neither the free
// list nor its set is involved.
bool DATrie::Update(const char* key, uint64_t length, uint32_t value) {
  if (!loaded_) return false;
  const uint32_t end = KeyEndOf(Walk(key, length, kRoot), nullptr);
  if (end == 0) return false;
  char* units = units_.mutable_data();
  if (units == nullptr) return false;
  StoreUnaligned<uint32_t>(units + uint64_t{end} * da::kUnitSize, value);
  return true;
}

bool DATrie::Remove(const char* key, uint64_t length) {
  // A key that holds a zero byte, or is longer than any key, is never stored.
  if (!loaded_ || length == 0 || length > da::kMaxKeyLength ||
      std::memchr(key, kEndLabel, length) != nullptr) {
    return false;
  }
  DATrieEditing editing(this);
  return editing.ok() && editing.Remove(reinterpret_cast<const uint8_t*>(key), length);
}

DATrieEditing::DATrieEditing(DATrie* trie) : trie_(trie), n_(trie->num_units()) {
  units_ = trie->units_.mutable_data();
  header_ = trie->header_.mutable_data();
  if (units_ == nullptr || header_ == nullptr) return;
  byte_to_code_ = reinterpret_cast<const uint8_t*>(header_ + da::kByteToCodeTable);
  code_to_byte_ = reinterpret_cast<const uint8_t*>(header_ + da::kCodeToByteTable);
  codes_ = std::min(trie->alphabet_size(), da::kNumLabels);
  // Building the set reads all units once; later edits reuse it until the content is replaced.
  if (trie->free_units_ == nullptr) {
    // A loaded or initialised trie keeps exactly its free units in the list: those whose check
    // is not positive.
    try {
      auto free_units = std::make_unique<da::FreeUnits>(n_);
      for (uint32_t u = kRoot + 1; u < n_; ++u) {
        if (IsFree(u)) free_units->Insert(u);
      }
      trie->free_units_ = std::move(free_units);
    } catch (const std::bad_alloc&) {
      return;
    }
  }
  // Assigned last, when the buffers and the set are all there.
  free_ = trie->free_units_.get();
}

// Appends kGrowthStep free units. The steps that can fail come before the first link is written,
// so a failure leaves the unit count and the list as they were, at most with more spare capacity.
bool DATrieEditing::Grow() {
  const uint64_t n = n_;
  const uint64_t grown = n + kGrowthStep;
  if (grown > da::kMaxUnits) return false;
  const uint64_t capacity = trie_->units_.size() / da::kUnitSize;
  if (grown >= capacity) {
    // Up to 2048 units the fixed step is at least as large as a quarter: 256 units become 768,
    // while 4096 become 5120.
    const uint64_t larger = std::max(capacity * 5 / 4, capacity + 512);
    if (!trie_->units_.Resize(larger * da::kUnitSize)) return false;
    char* units = trie_->units_.mutable_data();
    if (units == nullptr) return false;
    // Resizing may move the buffer, so the cached address is renewed before any unit is touched.
    units_ = units;
    // All bits set make base and check -1, so a spare unit names no parent until it is linked.
    std::memset(units_ + capacity * da::kUnitSize, 0xff, (larger - capacity) * da::kUnitSize);
  }
  try {
    free_->Resize(static_cast<uint32_t>(grown));
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The new units join the tail of the free list.
  const auto first = static_cast<uint32_t>(n);
  const auto last = static_cast<uint32_t>(grown - 1);
  const auto old_last = static_cast<uint32_t>(-int64_t{base(kFreeListHead)});
  for (uint32_t i = first; i <= last; ++i) {
    set_base(i, -int64_t{i - 1});
    set_check(i, -int64_t{i + 1});
  }
  // Repairs both ends of the run linked above. If the list was empty, old_last is 0 and the same
  // writes link the new units to the head, so that case needs no branch.
  set_base(first, -int64_t{old_last});
  set_check(last, 0);
  set_check(old_last, -int64_t{first});
  set_base(kFreeListHead, -int64_t{last});
  for (uint32_t i = first; i <= last; ++i) free_->Insert(i);
  n_ = static_cast<uint32_t>(grown);
  // Readers take the count from the header, so the new units become visible to them here.
  SetHeader(da::kNumUnitsField, n_);
  return true;
}

// Gives the index where the child for the label belongs, growing the array until it exists.
// Whether the unit there is free, the node's own child or another node's is left to the caller.
bool DATrieEditing::ChildSlot(uint32_t s, uint8_t label, uint32_t* t) {
  const int64_t slot = int64_t{base(s)} + label;
  // The root may be the slot: it is taken, so the transition resolves elsewhere.
  if (slot < kRoot) return false;
  // A sound node's children lie below n + 256; a base beyond that is damage, not a reason to
  // grow without end.
  if (slot >= int64_t{n_} + kGrowthStep) return false;
  while (slot >= n_) {
    if (!Grow()) return false;
  }
  *t = static_cast<uint32_t>(slot);
  return true;
}

// The labels of a node's children are the alphabet's bytes in code order, which is byte order.
// A small alphabet is walked through the code table; for a large one the units after the base are
// read in order instead, which finds the same children.
template <typename Visit>
bool DATrieEditing::ForEachChild(uint32_t s, int64_t b, Visit visit) const {
  const int64_t end = std::min(b + da::kNumLabels, int64_t{n_});
  const auto parent = static_cast<int32_t>(s);
  auto is_child = [this, parent](int64_t t) { return check(static_cast<uint32_t>(t)) == parent; };
  if (codes_ <= kFewCodes) {
    for (uint32_t code = 0; code < codes_; ++code) {
      const uint8_t label = code_to_byte_[code];
      const int64_t t = b + label;
      // The labels ascend, so no later one can fall inside the array.
      if (t >= end) break;
      if (t > kRoot && is_child(t) && !visit(label, static_cast<uint32_t>(t))) return false;
    }
    return true;
  }
  auto take = [this, b, &visit](int64_t t) {
    const auto label = static_cast<uint8_t>(t - b);
    return !InAlphabet(label) || visit(label, static_cast<uint32_t>(t));
  };
  int64_t t = std::max<int64_t>(b, kRoot + 1);
  // Nearly every unit after a base belongs to another node: four of them take one branch.
  for (; t + 4 <= end; t += 4) {
    const bool c0 = is_child(t);
    const bool c1 = is_child(t + 1);
    const bool c2 = is_child(t + 2);
    const bool c3 = is_child(t + 3);
    // The checks are joined with bitwise operators to avoid a branch for each. All four are read
    // before any visit, and the visits keep ascending order.
    if (!(c0 | c1 | c2 | c3)) continue;
    if ((c0 && !take(t)) || (c1 && !take(t + 1)) || (c2 && !take(t + 2)) || (c3 && !take(t + 3))) {
      return false;
    }
  }
  for (; t < end; ++t) {
    if (is_child(t) && !take(t)) return false;
  }
  return true;
}

void DATrieEditing::ChildrenOf(uint32_t s, Labels* labels) const {
  labels->count = 0;
  ForEachChild(s, base(s), [labels](uint8_t label, uint32_t) {
    labels->label[labels->count++] = label;
    return true;
  });
}

bool DATrieEditing::HasChildren(uint32_t s) const {
  // The visit refuses the first child it meets, so a false result means that there is one.
  return !ForEachChild(s, base(s), [](uint8_t, uint32_t) { return false; });
}

// The candidates are the free units above `extra` in ascending order, as the list holds them;
// a candidate near the end first grows the array until its labels all fall inside it.
bool DATrieEditing::FindBase(const Labels& labels, uint8_t extra, int32_t* found) {
  uint32_t f = 0;
  // Starting above `extra` keeps the base at 1 or more: for label 97 the lowest possible candidate
  // is 98, which gives base 1.
  if (!NextFree(extra, &f)) return false;
  while (true) {
    // Below this limit all labels fall inside the array. With 512 units and `extra` 97 the limit
    // is 512 - 257 + 97 = 352; candidate 351 gives base 254, whose highest slot is 254 + 255 =
    // 509.
    const int64_t limit = int64_t{n_} - (int64_t{da::kNumLabels} + 1) + extra;
    if (f < limit) {
      const uint32_t fit = FirstFitBelow(labels, extra, f, limit);
      if (fit != 0) {
        *found = static_cast<int32_t>(int64_t{fit} - extra);
        return true;
      }
      if (!NextFree(static_cast<uint32_t>(limit - 1), &f)) return false;
      continue;
    }
    while (int64_t{f} + da::kNumLabels - extra >= int64_t{n_} - 1) {
      if (!Grow()) return false;
    }
    const int64_t b = int64_t{f} - extra;
    bool fits = true;
    for (uint32_t i = 0; i < labels.count && fits; ++i) {
      // Used units have a positive check and the last free one has 0, so a negative check marks a
      // slot that can be taken.
      fits = check(static_cast<uint32_t>(b + labels.label[i])) < 0;
    }
    if (fits) {
      *found = static_cast<int32_t>(b);
      return true;
    }
    if (!NextFree(f, &f)) return false;
  }
}

uint32_t DATrieEditing::FirstFitBelow(const Labels& labels, uint8_t extra, uint32_t from,
                                      int64_t limit) const {
  if (labels.count == 0) return from;  // `from` is free
  int32_t offset[da::kNumLabels];
  // Offsets are relative to the candidate unit, not to the base: labels 97 and 98 with `extra` 99
  // become -2 and -1.
  for (uint32_t i = 0; i < labels.count; ++i) offset[i] = int32_t{labels.label[i]} - extra;
  // The last free unit has check 0 and so takes no label.
  const auto last = static_cast<uint32_t>(-int64_t{base(kFreeListHead)});
  return free_->FirstFit(offset, labels.count, from, limit, last);
}

bool DATrieEditing::NextFree(uint32_t unit, uint32_t* next) {
  // New units join above all others, so growing in the end yields a free unit beyond `unit`,
  // unless the growth itself fails.
  while ((*next = free_->After(unit)) == 0) {
    if (!Grow()) return false;
  }
  return true;
}

// Unlinks a unit that must be free: taking 8 out of 5, 8, 9 sets check(5) to -9 and base(9) to -5.
// Its own fields keep their old links, so the caller has to give it a parent and a base.
void DATrieEditing::TakeFree(uint32_t t) {
  const auto prev = static_cast<uint32_t>(-int64_t{base(t)});
  const auto next = static_cast<uint32_t>(-int64_t{check(t)});
  set_check(prev, -int64_t{next});
  set_base(next, -int64_t{prev});
  free_->Erase(t);
}

void DATrieEditing::PutFree(uint32_t t) {
  // Linking behind the nearest lower free unit keeps the list ascending, which Load requires of a
  // saved image. With no such unit the head takes that place.
  const uint32_t prev = free_->Before(t);
  const auto next = static_cast<uint32_t>(-int64_t{check(prev)});
  set_base(t, -int64_t{prev});
  set_check(t, -int64_t{next});
  set_check(prev, -int64_t{t});
  set_base(next, -int64_t{t});
  free_->Insert(t);
}

// Moves the children of `p` to base `b`, whose slots for these labels must be free. Returns the
// index of `s`, which changes when `s` is one of the moved children.
uint32_t DATrieEditing::Relocate(uint32_t s, uint32_t p, int32_t b, const Labels& labels,
                                 Callback2<unsigned, unsigned>* moved) {
  int32_t old_base[da::kNumLabels];
  const int32_t parent_base = base(p);
  for (uint32_t i = 0; i < labels.count; ++i) {
    // Saved first, because freeing an old unit turns its base into a list link.
    old_base[i] = base(static_cast<uint32_t>(parent_base + labels.label[i]));
  }
  uint32_t old_key_end = 0;
  for (uint32_t i = 0; i < labels.count; ++i) {
    const uint8_t c = labels.label[i];
    const auto y = static_cast<uint32_t>(b + c);
    const auto x = static_cast<uint32_t>(parent_base + c);
    TakeFree(y);
    set_check(y, p);
    // The base of a key end is a value and says nothing about where children are.
    if (c != kEndLabel && old_base[i] > 0) {
      // The grandchildren stay where they are and follow their parent.
      ForEachChild(x, old_base[i], [this, y](uint8_t, uint32_t g) {
        set_check(g, y);
        return true;
      });
    }
    if (x == s) s = y;
    if (x != kRoot) PutFree(x);
    if (c == kEndLabel) old_key_end = x;
  }
  set_base(p, b);
  for (uint32_t i = 0; i < labels.count; ++i) set_base(b + labels.label[i], old_base[i]);
  // The end label is 0, so the key end's new index is the base itself: a move from base 300 to 500
  // reports 300 and 500. The callback runs once all units are in place.
  if (old_key_end != 0 && moved != nullptr) moved->Run(old_key_end, static_cast<unsigned>(b));
  return s;
}

// Makes the child of `*node` for the label, moving units if the slot is taken. The node itself may
// move, so callers must go on with the index written back. If no new base is found, nothing has
// moved.
bool DATrieEditing::Resolve(uint32_t* node, uint8_t label, Callback2<unsigned, unsigned>* moved) {
  uint32_t s = *node;
  auto t = static_cast<uint32_t>(base(s) + label);
  if (!IsFree(t)) {
    const int32_t owner = check(t);
    if (owner < 1 || static_cast<uint32_t>(owner) >= n_) return false;
    const auto p = static_cast<uint32_t>(owner);
    Labels own;
    Labels other;
    ChildrenOf(s, &own);
    ChildrenOf(p, &other);
    int32_t b;
    // Compares the cost of moving: with one own child, three children of the other node make the
    // own ones move, while two make the other's move. The root's children move only when the root
    // is the node that needs the slot.
    if (p == kRoot || (s != kRoot && other.count > own.count + 1)) {
      if (!FindBase(own, label, &b)) return false;
      Relocate(s, s, b, own, moved);
      t = static_cast<uint32_t>(b + label);
    } else {
      if (other.count == 0) return false;
      Labels all_but_last = other;
      --all_but_last.count;
      // The slot in dispute is still taken during this search, so no moved child can land on it;
      // Relocate then frees it.
      if (!FindBase(all_but_last, other.label[other.count - 1], &b)) return false;
      s = Relocate(s, p, b, other, moved);
      t = static_cast<uint32_t>(base(s) + label);
    }
  }
  if (IsFree(t)) TakeFree(t);
  set_check(t, s);
  *node = s;
  return true;
}

void DATrieEditing::PruneBranch(uint32_t node, uint64_t depth, uint64_t lowest) {
  while (node != kRoot && depth >= lowest && !HasChildren(node)) {
    // Read before PutFree replaces the check with a list link. Climbing by checks also finds
    // ancestors that were moved during the insertion.
    const int32_t parent = check(node);
    PutFree(node);
    if (parent < 1 || static_cast<uint32_t>(parent) >= n_) return;
    node = static_cast<uint32_t>(parent);
    --depth;
  }
}

// Follows the existing path and adds the missing nodes and the key end. For a key already present
// no unit is made, so only its value changes and the key count stays. Moves made before a failure
// are not undone, and the callback has already reported them.
bool DATrieEditing::Insert(const uint8_t* key, uint64_t length, uint32_t value, uint32_t* id,
                           Callback2<unsigned, unsigned>* moved) {
  uint32_t node = kRoot;
  bool created = false;
  // The depth of the first node this insertion makes; a failure frees those nodes again.
  uint64_t first_new = 0;
  for (uint64_t i = 0; i <= length; ++i) {
    const uint8_t c = i < length ? key[i] : kEndLabel;
    uint32_t next;
    if (!ChildSlot(node, c, &next)) {
      if (created) PruneBranch(node, i, first_new);
      return false;
    }
    if (check(next) != static_cast<int32_t>(node)) {
      if (!Resolve(&node, c, moved)) {
        if (created) PruneBranch(node, i, first_new);
        return false;
      }
      // Computed again because Resolve may have changed both the node's index and its base.
      next = static_cast<uint32_t>(base(node) + c);
      if (!created) {
        created = true;
        first_new = i + 1;
      }
      if (i < length) {
        Labels none;
        int32_t b;
        // A base is chosen so that the next label's slot is free: if that label is 97 and the
        // first fitting unit is 300, the base is 203.
        if (!FindBase(none, i + 1 < length ? key[i + 1] : kEndLabel, &b)) {
          // The base still holds an old list link. Base 1 is a valid place to look for children,
          // and as no unit names the new node as parent, it is freed with the others.
          set_base(next, 1);
          PruneBranch(next, i + 1, first_new);
          return false;
        }
        set_base(next, b);
      }
    }
    node = next;
  }
  if (id != nullptr) *id = node;
  if (created) SetHeader(da::kNumKeysField, Header(da::kNumKeysField) + 1);
  // The end's base holds the value from here on; the id written above is final, since no unit
  // moves after the loop.
  set_base(node, static_cast<int32_t>(value));
  return true;
}

// Finds the whole path before changing anything, so an absent key leaves the trie as it was. Ids
// of other keys stay valid, since no unit moves.
bool DATrieEditing::Remove(const uint8_t* key, uint64_t length) {
  // The root first, then a node per byte, then the key end.
  uint32_t path[da::kMaxKeyLength + 2];
  uint64_t depth = 0;
  path[0] = kRoot;
  for (uint64_t i = 0; i <= length; ++i) {
    const uint8_t c = i < length ? key[i] : kEndLabel;
    const int64_t t = int64_t{base(path[depth])} + c;
    if (t <= kRoot || t >= n_ ||
        check(static_cast<uint32_t>(t)) != static_cast<int32_t>(path[depth])) {
      return false;
    }
    path[++depth] = static_cast<uint32_t>(t);
  }
  PutFree(path[depth]);
  const uint32_t keys = Header(da::kNumKeysField);
  if (keys > 0) SetHeader(da::kNumKeysField, keys - 1);
  // Frees nodes upwards until one still has a child: removing "ab" next to "a" frees the end and
  // the node of "b", then stops at the node of "a", which keeps its own key end. The root at index
  // 0 is not reached.
  for (uint64_t d = depth - 1; d > 0 && !HasChildren(path[d]); --d) PutFree(path[d]);
  return true;
}

// A value that is too short is refused before the trie is touched.
bool DATrieEditor::Insert(const char* key, uint64_t length, const MemoryChunk& value, uint32_t* id,
                          Callback2<unsigned, unsigned>* moved) {
  uint32_t word;
  return ReadValueWord(value, &word) && trie_->Insert(key, length, word, id, moved);
}

bool DATrieEditor::Update(const char* key, uint64_t length, const MemoryChunk& value) {
  uint32_t word;
  return ReadValueWord(value, &word) && trie_->Update(key, length, word);
}

bool DATrieEditor::Remove(const char* key, uint64_t length) { return trie_->Remove(key, length); }

}  // namespace i18n_input::engine::hmm
