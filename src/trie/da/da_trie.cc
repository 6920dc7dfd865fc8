/*
 * Loads, checks, saves and reads a trie held as a double array, where a unit's child for a byte
 * sits at the unit's base plus that byte and names the unit in its check. Load tests a candidate
 * built over the image and replaces the current content only when the checksum and the validator
 * pass. Lookups run Walk and then KeyEndOf, and the index of the unit that ends a key is its id.
 * Ordered traversal rests on FirstKeyBelow and NextKeyAfter. Unit 0 heads the free list, unit 1 is
 * the root, and a returned index of 0 means no unit.
 */
#include "trie/da/da_trie.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "base/crc.h"
#include "base/logging.h"
#include "trie/da/da_trie_editing.h"
#include "trie/da/da_trie_iterators.h"

namespace i18n_input::engine::hmm {

using da::ConstUnits;
using da::kRoot;

namespace {

// The checks that a loaded image must pass before it replaces the trie's content. The image's
// checksum guards against accidents only, so everything that a walk later relies on is proven
// here: the code tables agree with each other, every used unit reaches the root in a bounded
// number of steps, and the free list is ordered and holds every free unit.
class ImageValidator {
 public:
  ImageValidator(const char* header, ConstUnits units) : header_(header), units_(units) {}

  bool Validate() const { return CodeTablesAgree() && UnitsReachRoot() && FreeListIsSound(); }

 private:
  uint8_t CodeToByte(uint32_t code) const {
    return static_cast<uint8_t>(header_[da::kCodeToByteTable + code]);
  }
  uint8_t ByteToCode(uint32_t byte) const {
    return static_cast<uint8_t>(header_[da::kByteToCodeTable + byte]);
  }

  // Codes must map to strictly ascending bytes from byte 0 on, and each table must undo the other.
  // For the bytes 0, 97 and 98 the codes are 0, 1 and 2; a table that also gives byte 100 the code
  // 1 is refused, because code 1 leads back to 97. The ordered walks depend on the ascent, since
  // they take code order for byte order.
  bool CodeTablesAgree() const {
    const uint32_t size = LoadUnaligned<uint32_t>(header_ + da::kAlphabetSizeField);
    if (CodeToByte(0) != 0 || ByteToCode(0) != 0) return false;
    for (uint32_t code = 1; code < size; ++code) {
      const uint8_t byte = CodeToByte(code);
      if (byte <= CodeToByte(code - 1) || ByteToCode(byte) != code) return false;
    }
    for (uint32_t byte = 1; byte < da::kNumLabels; ++byte) {
      const uint8_t code = ByteToCode(byte);
      // Code 0 under a nonzero byte means that the byte is outside the alphabet, so there is
      // nothing to compare.
      if (code != 0 && (code >= size || CodeToByte(code) != byte)) return false;
    }
    return true;
  }

  // The base alone does not tell: a key end keeps its value there, which can be 0 or negative as a
  // signed number. Its check names the parent and is positive.
  static bool IsFree(int32_t base, int32_t check) { return base <= 0 && check <= 0; }

  // The steps from `u` to the root, following check links; -1 after logging the failure.
  int StepsToRoot(uint32_t u) const {
    uint32_t cur = u;
    int steps = 0;
    while (cur != kRoot) {
      // The bound also ends a cycle of check links, which would never meet the root.
      if (steps == da::kMaxDepth) {
        LOG(ERROR) << cur << " loop back failed.";
        return -1;
      }
      const int32_t next = units_.check(cur);
      if (next < 0 || static_cast<uint32_t>(next) >= units_.size()) {
        LOG(ERROR) << "cur " << next << " cross boundary.";
        return -1;
      }
      cur = static_cast<uint32_t>(next);
      ++steps;
    }
    return steps;
  }

  // Every used unit reaches the root within the depth bound. The steps of each unit are kept,
  // so that a chain is followed only as far as a unit already measured.
  bool UnitsReachRoot() const {
    const uint32_t n = units_.size();
    if (units_.base(0) > 0 || units_.check(0) > 0) return false;
    if (units_.base(kRoot) < 1 || units_.check(kRoot) != static_cast<int32_t>(kRoot)) return false;
    // Marks a unit not measured yet, so real depths must stay below 0xff.
    constexpr uint8_t kUnknown = 0xff;
    std::vector<uint8_t> depth(n, kUnknown);
    depth[kRoot] = 0;
    std::vector<uint32_t> chain;
    for (uint32_t u = 2; u < n; ++u) {
      if (IsFree(units_.base(u), units_.check(u)) || depth[u] != kUnknown) continue;
      chain.clear();
      uint32_t cur = u;
      bool bad = false;
      // With check(9) = 5 and check(5) = 1, starting at 9 collects 9 and 5 and stops at the root,
      // whose depth is 0. The reverse pass below then gives 5 the depth 1 and 9 the depth 2, and a
      // later unit whose check is 9 stops after one step.
      while (depth[cur] == kUnknown && !bad) {
        const int32_t next = units_.check(cur);
        chain.push_back(cur);
        // A link into a free unit fails here too: the check of that unit is negative, or it is 0
        // and leads to unit 0, from where the chain cannot reach the root.
        bad = next < 0 || static_cast<uint32_t>(next) >= n || chain.size() > da::kMaxDepth;
        if (!bad) cur = static_cast<uint32_t>(next);
      }
      if (bad || chain.size() + depth[cur] > da::kMaxDepth) {
        StepsToRoot(u);  // Logs the failure as a walk from `u` meets it.
        return false;
      }
      int d = depth[cur];
      for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        depth[*it] = static_cast<uint8_t>(++d);
    }
    return true;
  }

  // Negated checks lead forward and negated bases lead back, with unit 0 closing the ring. If only
  // units 2 and 3 are free, check(0) = -2, base(2) = 0, check(2) = -3, base(3) = -2, check(3) = 0
  // and base(0) = -3.
  bool FreeListIsSound() const {
    const uint32_t n = units_.size();
    uint64_t free_units = 0;
    for (uint32_t u = 2; u < n; ++u) free_units += IsFree(units_.base(u), units_.check(u));
    uint32_t prev = da::kFreeListHead;
    uint64_t listed = 0;
    while (true) {
      // Widened before the negation, since the smallest int32 has no positive counterpart in 32
      // bits.
      const int64_t next = -int64_t{units_.check(prev)};
      if (next == da::kFreeListHead) break;
      // Ascending order makes the walk end; index 1 is the root, never free.
      if (next <= prev || next <= kRoot || next >= n) return false;
      const auto u = static_cast<uint32_t>(next);
      if (units_.base(u) != -static_cast<int64_t>(prev)) return false;
      prev = u;
      ++listed;
    }
    // A listed unit has no positive field and the ascent rules out repeats, so equal counts mean
    // that no free unit is missing from the list.
    return units_.base(da::kFreeListHead) == -static_cast<int64_t>(prev) && listed == free_units;
  }

  const char* header_;
  ConstUnits units_;
};

}  // namespace

// The view ends at the header's unit count, which keeps spare capacity out of the walks. It holds
// the current address, so one taken before an edit must not be used after it: growth can move the
// chunk.
ConstUnits DATrie::units() const { return ConstUnits(units_.data(), num_units()); }

// Covers the header and then the used units, the order in which Save writes them. Spare capacity
// is left out, so a trie gives the same sum before saving and after loading.
uint64_t DATrie::Checksum() const {
  const CRC* crc = CRC::Default(64, 0);
  uint64_t lo = 0;
  uint64_t hi = 0;
  crc->Empty(&lo, &hi);
  crc->Extend(&lo, &hi, header_.data(), da::kHeaderSize);
  crc->Extend(&lo, &hi, units_.data(), uint64_t{num_units()} * da::kUnitSize);
  return lo;
}

// Returns the number of bytes the image takes, which may be less than the chunk holds, or 0 with
// the trie unchanged.
uint64_t DATrie::Load(const MemoryChunk& image) {
  const uint64_t size = image.size();
  if (size < da::kUnitsOffset || std::memcmp(image.data(), da::kMagic, da::kMagicSize) != 0) {
    return 0;
  }
  const char* header = image.data() + da::kHeaderOffset;
  const uint32_t n = LoadUnaligned<uint32_t>(header + da::kNumUnitsField);
  const uint32_t alphabet = LoadUnaligned<uint32_t>(header + da::kAlphabetSizeField);
  // Both counts come from the image, so they are bounded before sizes and table reads are derived
  // from them.
  if (n < da::kMinUnits || n > da::kMaxUnits || alphabet < 1 || alphabet > da::kNumLabels) return 0;
  const uint64_t total = da::kUnitsOffset + uint64_t{n} * da::kUnitSize;
  if (size < total) return 0;

  DATrie candidate;
  candidate.header_ = image.SubChunk(da::kHeaderOffset, da::kHeaderSize);
  candidate.units_ = image.SubChunk(da::kUnitsOffset, uint64_t{n} * da::kUnitSize);
  if (candidate.header_.size() != da::kHeaderSize || candidate.units_.size() == 0) return 0;
  if (candidate.Checksum() != LoadUnaligned<uint64_t>(image.data() + da::kMagicSize)) return 0;
  try {
    if (!ImageValidator(header, candidate.units()).Validate()) return 0;
  } catch (const std::bad_alloc&) {
    return 0;  // The validator's table of depths did not fit.
  }

  header_ = std::move(candidate.header_);
  units_ = std::move(candidate.units_);
  // The set describes the units just replaced; the next edit that needs one builds it anew.
  free_units_.reset();
  loaded_ = true;
  return total;
}

bool DATrie::Save(StoragePersisterInterface* writer) const {
  if (!loaded_ || writer == nullptr) return false;
  const uint32_t n = num_units();
  if (n < da::kMinUnits || n > da::kMaxUnits) return false;
  const uint64_t checksum = Checksum();
  // The chain stops at the first write that fails, so after a false result the writer may already
  // hold the leading parts.
  return writer->Write(da::kMagic, da::kMagicSize) && writer->Write(&checksum, da::kChecksumSize) &&
         writer->Write(header_.data(), da::kHeaderSize) &&
         writer->Write(units_.data(), uint64_t{n} * da::kUnitSize);
}

uint64_t DATrie::GetSerializedSize() const {
  return loaded_ ? da::kUnitsOffset + uint64_t{num_units()} * da::kUnitSize : 0;
}

// Counts by scanning the units, so the cost follows the size of the array and not the number of
// keys.
uint64_t DATrie::GetNumKeys() const {
  if (!loaded_) return 0;
  const ConstUnits u = units();
  uint64_t keys = 0;
  for (uint32_t t = 2; t < u.size(); ++t) keys += u.IsKeyEnd(t);
  return keys;
}

TrieInterface::IteratorPtr DATrie::NewIterator(uint32_t type) const {
  if (!loaded_) return nullptr;
  switch (type) {
    case kExactMatch:
      return IteratorPtr(new DATrie::ExactMatchIterator(this));
    case kPrefixMatch:
      return IteratorPtr(new DATrie::PrefixMatchIterator(this));
    default:
      return nullptr;
  }
}

TrieInterface::BFSIteratorPtr DATrie::NewBFSIterator(const BFSIteratorOptions& options) const {
  if (!loaded_) return nullptr;
  switch (options.type) {
    case kExactMatch:
      return BFSIteratorPtr(new DATrie::BFSExactMatchIterator(this, options));
    case kPrefixMatch:
      return BFSIteratorPtr(new DATrie::BFSPrefixIterator(this, options));
    default:
      return nullptr;
  }
}

// A label is the unit's index minus its parent's base: with base(1) = 1 the node for byte 97 below
// the root is unit 98, and 98 - 1 gives 97 back. The key end adds no byte, so the climb starts at
// its parent.
bool DATrie::GetKey(uint32_t id, std::string* key) const {
  if (!loaded_ || key == nullptr) return false;
  const ConstUnits u = units();
  if (!u.IsKeyEnd(id)) return false;
  // Collects the labels from the key's last node up to the root, then reverses them.
  char labels[da::kMaxDepth];
  int count = 0;
  uint32_t p = u.Parent(id);
  while (p != kRoot) {
    const uint32_t g = u.Parent(p);
    if (g == 0 || count == da::kMaxDepth) return false;
    const int64_t label = int64_t{p} - u.base(g);
    // Label 0 belongs to key ends, so a node inside a key cannot have it.
    if (label < 1 || label > da::kMaxLabel) return false;
    labels[count++] = static_cast<char>(label);
    p = g;
  }
  key->assign(labels, count);
  std::reverse(key->begin(), key->end());
  return true;
}

bool DATrie::WriteValue(uint32_t word, MemoryChunk* value) {
  if (value->size() != sizeof(word) && !value->Resize(sizeof(word))) return false;
  char* bytes = value->mutable_data();
  if (bytes == nullptr) return false;
  StoreUnaligned<uint32_t>(bytes, word);
  return true;
}

// A null chunk turns the call into a test of whether the id is a key end. The index is ignored
// because a key has one value.
bool DATrie::GetValue(uint32_t id, uint64_t /*value_index*/, MemoryChunk* value) const {
  if (!loaded_ || !units().IsKeyEnd(id)) return false;
  return value == nullptr || WriteValue(ValueOf(id), value);
}

// KeyEndOf turns a failed walk's 0 into 0 again, so one test covers both a missing path and a path
// on which no key ends. The id is written on success only.
bool DATrie::Lookup(const char* key, uint64_t length, uint32_t* id) const {
  if (!loaded_) return false;
  const uint32_t end = KeyEndOf(Walk(key, length, kRoot), nullptr);
  if (end == 0) return false;
  if (id != nullptr) *id = end;
  return true;
}

// Accepts the empty key, which Insert refuses by itself. Byte 0 fails the alphabet test, since it
// is the label of key ends.
bool DATrie::IsValidKey(const char* key, uint64_t length) const {
  if (!loaded_ || length > da::kMaxKeyLength) return false;
  for (uint64_t i = 0; i < length; ++i) {
    if (!InAlphabet(static_cast<uint8_t>(key[i]))) return false;
  }
  return true;
}

// Unlike IsValidKey, this takes the wildcard byte and sets no length limit.
bool DATrie::IsValidSearchKey(const char* key, uint64_t length) const {
  if (!loaded_) return false;
  const uint32_t wildcard = HeaderU32(da::kWildcardField);
  for (uint64_t i = 0; i < length; ++i) {
    const auto byte = static_cast<uint8_t>(key[i]);
    if (!InAlphabet(byte) && byte != wildcard) return false;
  }
  return true;
}

TrieInterface::EditorPtr DATrie::NewEditor() {
  if (!loaded_) return nullptr;
  return EditorPtr(new DATrieEditor(this));
}

// A start of 0 gives 0, so walks can be chained without a test between them; empty text gives the
// start itself.
uint32_t DATrie::Walk(const char* text, uint64_t length, uint32_t start) const {
  const ConstUnits u = units();
  if (start == 0 || start >= u.size()) return 0;
  uint32_t s = start;
  for (uint64_t i = 0; i < length; ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (c != da::kEndLabel && !InAlphabet(c)) return 0;
    const uint32_t t = u.Child(s, c);
    if (!u.IsChild(s, t)) return 0;
    s = t;
  }
  return s;
}

uint32_t DATrie::KeyEndOf(uint32_t s, uint32_t* value) const {
  const ConstUnits u = units();
  if (s == 0 || s >= u.size()) return 0;
  const uint32_t t = u.Child(s, da::kEndLabel);
  // The slot for label 0 may belong to another node, so the parent is tested before the value is
  // read.
  if (!u.IsChild(s, t) || !u.IsKeyEnd(t)) return 0;
  if (value != nullptr) *value = ValueOf(t);
  return t;
}

uint32_t DATrie::FirstKeyWithPrefix(const char* prefix, uint64_t length,
                                    uint32_t* prefix_unit) const {
  const ConstUnits u = units();
  uint32_t s = kRoot;
  for (uint64_t i = 0; i < length; ++i) {
    if (u.base(s) < 1) return 0;
    const uint32_t t = u.Child(s, static_cast<uint8_t>(prefix[i]));
    if (!u.IsChild(s, t)) return 0;
    s = t;
  }
  // Written once the whole prefix has been followed, even if no key lies below it, and left alone
  // when the path breaks off. NextKeyAfter takes this unit as its bound.
  if (prefix_unit != nullptr) *prefix_unit = s;
  return FirstKeyBelow(s);
}

uint32_t DATrie::FirstKeyBelow(uint32_t s) const { return FirstKeyBelow(s, 0); }

// Searches depth first in code order and backs out of a branch that holds no key. The end label
// has code 0, so a key comes before its extensions: with "a" and "ab" stored, the search below the
// node of "a" returns the end of "a".
uint32_t DATrie::FirstKeyBelow(uint32_t s, int depth) const {
  const ConstUnits u = units();
  // Every used unit lies within the depth bound of the root, so deeper calls can only come from
  // a unit that is not a node of the trie.
  if (depth > da::kMaxDepth || s == 0 || s >= u.size() || u.IsKeyEnd(s) || u.base(s) < 1) {
    return 0;
  }
  const uint32_t codes = alphabet_size();
  for (uint32_t code = 0; code < codes; ++code) {
    const uint8_t label = ByteOfCode(code);
    const uint32_t t = u.Child(s, label);
    if (!u.IsChild(s, t)) continue;
    if (label == da::kEndLabel) {
      // While the root's base is 1, its slot for label 0 is unit 1, the root itself, whose check
      // is also 1. Skipping the label keeps the root from passing as a key end.
      if (s != kRoot) return t;
      continue;
    }
    const uint32_t found = FirstKeyBelow(t, depth + 1);
    if (found != 0) return found;
  }
  return 0;
}

// Climbs from the key end and at each node tries the labels after the one it came from. With "a",
// "ab" and "b" stored, the end of "a" has label 0, so its sibling for "b" is tried next and leads
// to "ab"; from there the climb goes up to the root and finds "b".
uint32_t DATrie::NextKeyAfter(uint32_t key_end, uint32_t prefix_unit) const {
  const ConstUnits u = units();
  if (!u.IsKeyEnd(key_end)) return 0;
  // The key end must lie below the prefix's unit.
  if (prefix_unit != kRoot) {
    uint32_t p = key_end;
    int steps = 0;
    while (p != prefix_unit) {
      if (p == kRoot || p == 0 || ++steps > da::kMaxDepth) return 0;
      p = u.Parent(p);
    }
  }
  const uint32_t codes = alphabet_size();
  uint32_t x = key_end;
  uint32_t p = u.Parent(key_end);
  for (int steps = 0; p != 0 && steps <= da::kMaxDepth; ++steps) {
    const int64_t label = int64_t{x} - u.base(p);
    if (label < 0 || label > da::kMaxLabel) return 0;
    for (uint32_t code = CodeOfByte(static_cast<uint8_t>(label)) + 1u; code < codes; ++code) {
      const uint32_t y = u.Child(p, ByteOfCode(code));
      if (!u.IsChild(p, y)) continue;
      const uint32_t found = FirstKeyBelow(y);
      if (found != 0) return found;
    }
    // Tested after the node's remaining children: these still start with the prefix, while the
    // siblings of the prefix's unit do not.
    if (p == prefix_unit || p == kRoot) return 0;
    x = p;
    p = u.Parent(p);
  }
  return 0;
}

}  // namespace i18n_input::engine::hmm
