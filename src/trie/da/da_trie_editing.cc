#include "trie/da/da_trie_editing.h"

#include <algorithm>
#include <cstring>

namespace i18n_input::engine::hmm {

using da::kEndLabel;
using da::kFreeListHead;
using da::kGrowthStep;
using da::kRoot;

namespace {

bool ReadValueWord(const MemoryChunk& value, uint32_t* word) {
  if (value.size() < sizeof(uint32_t)) return false;
  *word = da::LoadU32(value.data());
  return true;
}

}  // namespace

bool DATrie::Initialize(const uint8_t* alphabet, uint64_t count, uint8_t wildcard) {
  bool marked[256] = {};
  for (uint64_t i = 0; i < count; ++i) marked[alphabet[i]] = true;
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
  for (uint32_t byte = 0; byte < 256; ++byte) {
    if (!marked[byte]) continue;
    h[da::kByteToCodeTable + byte] = static_cast<char>(codes);
    h[da::kCodeToByteTable + codes] = static_cast<char>(byte);
    ++codes;
  }
  da::StoreU32(h + da::kWildcardField, wildcard);
  da::StoreU32(h + da::kNumUnitsField, da::kMinUnits);
  da::StoreU32(h + da::kAlphabetSizeField, codes);

  // Units 2 to 255 are free, linked in order through unit 0; unit 1 is the root.
  auto set = [u](uint32_t i, int64_t base, int64_t check) {
    da::StoreI32(u + uint64_t{i} * da::kUnitSize, static_cast<int32_t>(base));
    da::StoreI32(u + uint64_t{i} * da::kUnitSize + 4, static_cast<int32_t>(check));
  };
  const uint32_t last = da::kMinUnits - 1;
  set(kFreeListHead, -int64_t{last}, -2);
  set(kRoot, 1, 1);
  for (uint32_t i = 2; i <= last; ++i) {
    set(i, i == 2 ? 0 : -int64_t{i - 1}, i == last ? 0 : -int64_t{i + 1});
  }
  header_ = std::move(header);
  units_ = std::move(units);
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

bool DATrie::Update(const char* key, uint64_t length, uint32_t value) {
  if (!loaded_) return false;
  const uint32_t end = KeyEndOf(Walk(key, length, kRoot), nullptr);
  if (end == 0) return false;
  char* units = units_.mutable_data();
  if (units == nullptr) return false;
  da::StoreU32(units + uint64_t{end} * da::kUnitSize, value);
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
}

bool DATrieEditing::Grow() {
  const uint64_t n = n_;
  const uint64_t grown = n + kGrowthStep;
  if (grown > da::kMaxUnits) return false;
  const uint64_t capacity = trie_->units_.size() / da::kUnitSize;
  if (grown >= capacity) {
    const uint64_t larger = std::max(capacity * 5 / 4, capacity + 512);
    if (!trie_->units_.Resize(larger * da::kUnitSize)) return false;
    char* units = trie_->units_.mutable_data();
    if (units == nullptr) return false;
    units_ = units;
    std::memset(units_ + capacity * da::kUnitSize, 0xff, (larger - capacity) * da::kUnitSize);
  }
  // The new units join the tail of the free list.
  const auto first = static_cast<uint32_t>(n);
  const auto last = static_cast<uint32_t>(grown - 1);
  const auto old_last = static_cast<uint32_t>(-int64_t{base(kFreeListHead)});
  for (uint32_t i = first; i <= last; ++i) {
    set_base(i, -int64_t{i - 1});
    set_check(i, -int64_t{i + 1});
  }
  set_base(first, -int64_t{old_last});
  set_check(last, 0);
  set_check(old_last, -int64_t{first});
  set_base(kFreeListHead, -int64_t{last});
  n_ = static_cast<uint32_t>(grown);
  SetHeader(da::kNumUnitsField, n_);
  return true;
}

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

void DATrieEditing::ChildrenOf(uint32_t s, Labels* labels) const {
  labels->count = 0;
  const uint32_t codes = trie_->alphabet_size();
  for (uint32_t code = 0; code < codes; ++code) {
    const uint8_t label = trie_->ByteOfCode(code);
    const int64_t t = int64_t{base(s)} + label;
    if (t >= n_) break;
    if (t > kRoot && check(static_cast<uint32_t>(t)) == static_cast<int32_t>(s)) {
      labels->label[labels->count++] = label;
    }
  }
}

bool DATrieEditing::HasChildren(uint32_t s) const {
  Labels labels;
  ChildrenOf(s, &labels);
  return labels.count > 0;
}

bool DATrieEditing::FindBase(const Labels& labels, uint8_t extra, int32_t* found) {
  uint32_t prev = kFreeListHead;
  while (true) {
    const auto f = static_cast<uint32_t>(-int64_t{check(prev)});
    if (f == kFreeListHead) {
      // The list ended: growing links new units after `prev`.
      if (!Grow()) return false;
      continue;
    }
    if (f <= extra) {
      prev = f;
      continue;
    }
    while (int64_t{f} + 256 - extra >= int64_t{n_} - 1) {
      if (!Grow()) return false;
    }
    const int64_t b = int64_t{f} - extra;
    bool fits = true;
    for (uint32_t i = 0; i < labels.count && fits; ++i) {
      fits = check(static_cast<uint32_t>(b + labels.label[i])) < 0;
    }
    if (fits) {
      *found = static_cast<int32_t>(b);
      return true;
    }
    prev = f;
  }
}

void DATrieEditing::TakeFree(uint32_t t) {
  const auto prev = static_cast<uint32_t>(-int64_t{base(t)});
  const auto next = static_cast<uint32_t>(-int64_t{check(t)});
  set_check(prev, -int64_t{next});
  set_base(next, -int64_t{prev});
}

uint32_t DATrieEditing::LastFreeBelow(uint32_t start, uint32_t t) const {
  uint32_t prev = start;
  auto next = static_cast<uint32_t>(-int64_t{check(prev)});
  while (next != kFreeListHead && next < t) {
    prev = next;
    next = static_cast<uint32_t>(-int64_t{check(prev)});
  }
  return prev;
}

uint32_t DATrieEditing::FreeUnitBefore(uint32_t t, uint32_t hint) const {
  // Forward from the hint: the units between it and `t` are few.
  if (hint > kRoot && hint < t && IsFree(hint)) return LastFreeBelow(hint, t);
  // Free units are usually near: look back a little, else walk the list from its head.
  constexpr uint32_t kWindow = 256;
  const uint32_t low = t > kWindow + 2 ? t - kWindow : 2;
  for (uint32_t u = t; u > low;) {
    --u;
    if (IsFree(u)) return u;
  }
  return LastFreeBelow(kFreeListHead, t);
}

void DATrieEditing::PutFree(uint32_t t, uint32_t hint) {
  const uint32_t prev = FreeUnitBefore(t, hint);
  const auto next = static_cast<uint32_t>(-int64_t{check(prev)});
  set_base(t, -int64_t{prev});
  set_check(t, -int64_t{next});
  set_check(prev, -int64_t{t});
  set_base(next, -int64_t{t});
}

uint32_t DATrieEditing::Relocate(uint32_t s, uint32_t p, int32_t b, const Labels& labels,
                                 Callback2<unsigned, unsigned>* moved) {
  int32_t old_base[256];
  const int32_t parent_base = base(p);
  for (uint32_t i = 0; i < labels.count; ++i) {
    old_base[i] = base(static_cast<uint32_t>(parent_base + labels.label[i]));
  }
  const uint32_t codes = trie_->alphabet_size();
  uint32_t freed = 0;
  uint32_t old_key_end = 0;
  for (uint32_t i = 0; i < labels.count; ++i) {
    const uint8_t c = labels.label[i];
    const auto y = static_cast<uint32_t>(b + c);
    const auto x = static_cast<uint32_t>(parent_base + c);
    TakeFree(y);
    set_check(y, p);
    if (c != kEndLabel && old_base[i] > 0) {
      // The grandchildren stay where they are and follow their parent.
      for (uint32_t code = 0; code < codes; ++code) {
        const int64_t g = int64_t{old_base[i]} + trie_->ByteOfCode(code);
        if (g >= n_) break;
        if (g > kRoot && check(static_cast<uint32_t>(g)) == static_cast<int32_t>(x)) {
          set_check(static_cast<uint32_t>(g), y);
        }
      }
    }
    if (x == s) s = y;
    if (x != kRoot) {
      PutFree(x, freed);
      freed = x;
    }
    if (c == kEndLabel) old_key_end = x;
  }
  set_base(p, b);
  for (uint32_t i = 0; i < labels.count; ++i) set_base(b + labels.label[i], old_base[i]);
  if (old_key_end != 0 && moved != nullptr) moved->Run(old_key_end, static_cast<unsigned>(b));
  return s;
}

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
    if (p == kRoot || (s != kRoot && other.count > own.count + 1)) {
      if (!FindBase(own, label, &b)) return false;
      Relocate(s, s, b, own, moved);
      t = static_cast<uint32_t>(b + label);
    } else {
      if (other.count == 0) return false;
      Labels all_but_last = other;
      --all_but_last.count;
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
    const int32_t parent = check(node);
    PutFree(node, 0);
    if (parent < 1 || static_cast<uint32_t>(parent) >= n_) return;
    node = static_cast<uint32_t>(parent);
    --depth;
  }
}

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
      next = static_cast<uint32_t>(base(node) + c);
      if (!created) {
        created = true;
        first_new = i + 1;
      }
      if (i < length) {
        Labels none;
        int32_t b;
        if (!FindBase(none, i + 1 < length ? key[i + 1] : kEndLabel, &b)) {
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
  set_base(node, static_cast<int32_t>(value));
  return true;
}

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
  PutFree(path[depth], 0);
  const uint32_t keys = Header(da::kNumKeysField);
  if (keys > 0) SetHeader(da::kNumKeysField, keys - 1);
  for (uint64_t d = depth - 1; d > 0 && !HasChildren(path[d]); --d) PutFree(path[d], 0);
  return true;
}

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
