/*
 * Turns a stored image, or a set of built parts, into a loaded two-trie dictionary, and answers
 * lookups by id from it. `Load` reads the header, the key side, the value trie and the
 * fingerprints in the order `Save` writes them, and collects them in a local `Parts`. `Adopt`
 * checks the parts against the header, takes them over and sets `loaded_`, the flag that the
 * lookups and `Save` depend on. An entry id then goes through its key's range to an entry index,
 * from there to a payload byte or a value id, and a value id leads to the string, data and
 * fingerprint.
 */
#include "dictionary/static_dictionary.h"

#include <cstring>
#include <new>
#include <utility>

#include "base/callback.h"
#include "base/logging.h"
#include "dictionary/static_dictionary_iterators.h"
#include "dictionary/trie_image.h"
#include "storage/framing.h"

namespace i18n_input::engine::hmm {
namespace {

using static_dictionary_internal::IsMatchType;
using static_dictionary_internal::WrapTrieIterator;

using dictionary_utils::EntryPosition;
using dictionary_utils::IdLow32;
using dictionary_utils::IsEntryId;
using dictionary_utils::kNumValuesPerKeyBits;
using dictionary_utils::kPositionMask;

DictionaryInterface* NewStaticDictionary() { return new StaticDictionary; }

// Runs during static initialization, so the class is registered by name before `main` starts.
const DictionaryRegisterer::Registration kRegistration =
    DictionaryRegisterer::Register(StaticDictionary::kClassName, "dictionary/static_dictionary.h",
                                   NewPermanentCallback(&NewStaticDictionary));

// The trie kinds, each a u32 length and its bytes, then the shared fields.
void AppendU32(std::string* out, uint32_t value) {
  // The four bytes are copied as they lie in memory, so the stored length has the byte order of
  // the machine that writes it.
  out->append(reinterpret_cast<const char*>(&value), sizeof(value));
}

// Field order must stay in step with `ReadHeader`. `GetSerializedSize` also measures this string,
// so a change here moves the written bytes and the reported size together.
std::string EncodeHeader(const StaticDictionary::Header& header) {
  std::string bytes;
  AppendU32(&bytes, static_cast<uint32_t>(header.key_trie_type.size()));
  bytes += header.key_trie_type;
  AppendU32(&bytes, static_cast<uint32_t>(header.value_trie_type.size()));
  bytes += header.value_trie_type;
  return bytes + EncodeHeaderFields(header);
}

bool ReadHeader(const MemoryChunk& image, uint64_t* pos, StaticDictionary::Header* header) {
  // Reading advances a copy, so `*pos` moves only once the whole header has been read. On failure
  // `header` may already be partly filled.
  uint64_t at = *pos;
  if (!ReadString(image.data(), image.size(), &at, &header->key_trie_type) ||
      !ReadString(image.data(), image.size(), &at, &header->value_trie_type) ||
      !ReadHeaderFields(image, &at, header)) {
    return false;
  }
  *pos = at;
  return true;
}

// The key trie, the node and payload tables and the range index of an image that has keys.
bool ReadKeyParts(const MemoryChunk& image, uint64_t* pos, StaticDictionary::Parts* parts) {
  parts->key_trie = LoadTrieAt(parts->header.key_trie_type, image, pos);
  if (parts->key_trie == nullptr) return false;
  uint64_t table_size = 0;
  if (!ReadBytes(image.data(), image.size(), pos, sizeof(table_size), &table_size) ||
      !ReadChunkAligned(image, pos, table_size, kDictionaryAlignment, &parts->node_table) ||
      !ReadChunkAligned(image, pos, parts->header.num_entries, kDictionaryAlignment,
                        &parts->payloads)) {
    return false;
  }
  // The basic layout ends here: its ranges are the key trie's own values, so there is no range
  // index to read.
  if (parts->header.compacted == 0) return true;
  return parts->range_keys.ReadAligned(image, kDictionaryAlignment, pos) != 0 &&
         parts->range_starts.ReadAligned(image, kDictionaryAlignment, pos) != 0;
}

}  // namespace

StaticDictionary::~StaticDictionary() = default;

std::unique_ptr<StaticDictionary> StaticDictionary::FromParts(Parts parts) {
  // On failure the parts are destroyed along with this call, because they were passed by value.
  auto dictionary = std::make_unique<StaticDictionary>();
  if (!dictionary->Adopt(std::move(parts))) return nullptr;
  return dictionary;
}

// Checks that the tables can hold what the header counts, so that every later read only needs
// to compare an index with the entry count. Nothing is scanned.
bool StaticDictionary::Adopt(Parts parts) {
  const Header& header = parts.header;
  const uint64_t n = header.num_entries;
  if (parts.value_trie == nullptr) return false;
  // Parsed into a local so that a failed check below leaves the members as they were. The vector's
  // length is not compared with the entry count here, which is why the reads of `compact_nodes_`
  // compare the entry with its size as well.
  FlatVector compact_nodes;
  if (header.value_only == 0) {
    if (parts.key_trie == nullptr || parts.payloads.size() < n) return false;
    if (header.compacted != 0) {
      if (compact_nodes.Read(parts.node_table) == 0) return false;
      // `GetCompactedRange` takes `size() - 1` as its last index and uses one index for both
      // vectors, so an empty index or unequal lengths would send it out of bounds.
      if (parts.range_keys.size() == 0 || parts.range_keys.size() != parts.range_starts.size()) {
        return false;
      }
    } else if (parts.node_table.size() / kValueIdBytes < n) {
      return false;
    }
  }
  // Fingerprints are counted per value id, not per entry. `GetValueFingerprint` compares the id
  // only with the number of values, so a shorter table would be read past its end.
  if (header.has_fingerprints != 0 &&
      parts.fingerprints.size() / kFingerprintBytes < parts.value_trie->GetNumKeys()) {
    return false;
  }
  // `header` refers to `parts.header`, so the checks that use it have to come before this move.
  header_ = std::move(parts.header);
  key_trie_ = std::move(parts.key_trie);
  value_trie_ = std::move(parts.value_trie);
  node_table_ = std::move(parts.node_table);
  compact_nodes_ = std::move(compact_nodes);
  payloads_ = std::move(parts.payloads);
  fingerprints_ = std::move(parts.fingerprints);
  // These pointers are taken from the members after the moves, so they must be set again whenever
  // a table is replaced.
  node_bytes_ = node_table_.data();
  payload_bytes_ = payloads_.data();
  fingerprint_bytes_ = fingerprints_.data();
  num_values_ = value_trie_->GetNumKeys();
  // The two table flags become true only in this method. That lets `GetRange` and `GetValueWord`
  // use the tables without testing `loaded_`.
  has_value_table_ = value_trie_->GetValueTable(&value_table_);
  has_key_table_ = key_trie_ != nullptr && key_trie_->GetValueTable(&key_table_);
  range_keys_ = std::move(parts.range_keys);
  range_starts_ = std::move(parts.range_starts);
  loaded_ = true;
  return true;
}

uint64_t StaticDictionary::Load(const MemoryChunk& image) {
  try {
    uint64_t pos = 0;
    Parts parts;
    if (!ReadHeader(image, &pos, &parts.header)) return 0;
    if (parts.header.value_only == 0 && !ReadKeyParts(image, &pos, &parts)) return 0;
    parts.value_trie = LoadTrieAt(parts.header.value_trie_type, image, &pos);
    if (parts.value_trie == nullptr) return 0;
    if (parts.header.has_fingerprints != 0) {
      const uint64_t num_values = parts.value_trie->GetNumKeys();
      // Keeps the byte count from wrapping, since a wrapped product would ask for a chunk far too
      // short.
      if (num_values > UINT64_MAX / kFingerprintBytes ||
          !ReadChunkAligned(image, &pos, num_values * kFingerprintBytes, kDictionaryAlignment,
                            &parts.fingerprints)) {
        return 0;
      }
    }
    // A failed read or check returns 0 and leaves the dictionary with what it held before, because
    // the parts were local until this call.
    return Adopt(std::move(parts)) ? pos : 0;
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory while loading the dictionary.";
    return 0;
  }
}

bool StaticDictionary::Save(StoragePersisterInterface* writer) const {
  if (!loaded_ || writer == nullptr) return false;
  const std::string header = EncodeHeader(header_);
  if (!WritePadded(header.data(), header.size(), kDictionaryAlignment, writer)) return false;
  if (header_.value_only == 0) {
    // The stored size is the table's own length without padding; the zeros up to the next multiple
    // of 8 are not counted in it.
    const uint64_t table_size = node_table_.size();
    if (!SaveTriePadded(*key_trie_, writer) || !writer->Write(&table_size, sizeof(table_size)) ||
        !WriteChunkPadded(node_table_, kDictionaryAlignment, writer) ||
        !WriteChunkPadded(payloads_, kDictionaryAlignment, writer)) {
      return false;
    }
    if (header_.compacted != 0 && (!range_keys_.Write(kDictionaryAlignment, writer) ||
                                   !range_starts_.Write(kDictionaryAlignment, writer))) {
      return false;
    }
  }
  if (!SaveTriePadded(*value_trie_, writer)) return false;
  return header_.has_fingerprints == 0 ||
         WriteChunkPadded(fingerprints_, kDictionaryAlignment, writer);
}

// Adds up the same pieces under the same conditions as `Save`, so the two must change together. A
// table of 13 bytes counts as 16.
uint64_t StaticDictionary::GetSerializedSize() const {
  if (!loaded_) return 0;
  uint64_t size = RoundUpToAlignment(EncodeHeader(header_).size(), kDictionaryAlignment);
  if (header_.value_only == 0) {
    size += PaddedTrieSize(*key_trie_) + sizeof(uint64_t) +
            RoundUpToAlignment(node_table_.size(), kDictionaryAlignment) +
            RoundUpToAlignment(payloads_.size(), kDictionaryAlignment);
    if (header_.compacted != 0) {
      size += range_keys_.GetSerializedSize() + range_starts_.GetSerializedSize();
    }
  }
  size += PaddedTrieSize(*value_trie_);
  if (header_.has_fingerprints != 0) {
    size += RoundUpToAlignment(fingerprints_.size(), kDictionaryAlignment);
  }
  return size;
}

DictionaryInterface::IteratorPtr StaticDictionary::NewKeyIterator(uint32_t type) const {
  // Past this test `key_trie_` is not null, because `Adopt` refuses a dictionary with keys but no
  // key trie.
  if (!loaded_ || header_.value_only != 0 || !IsMatchType(type)) return nullptr;
  return WrapTrieIterator<KeyIterator>(this, key_trie_->NewIterator(type));
}

DictionaryInterface::IteratorPtr StaticDictionary::NewValueIterator(uint32_t type) const {
  if (!loaded_ || !IsMatchType(type)) return nullptr;
  return WrapTrieIterator<ValueIterator>(this, value_trie_->NewIterator(type));
}

DictionaryInterface::BFSIteratorPtr StaticDictionary::NewBFSKeyIterator(
    const TrieInterface::BFSIteratorOptions& options) const {
  if (!loaded_ || header_.value_only != 0) return nullptr;
  if (!IsMatchType(options.type)) {
    LOG(ERROR) << "Unknown BFSIterator Type : " << options.type;
    return nullptr;
  }
  return WrapTrieIterator<BFSKeyIterator>(
      this, key_trie_->NewBFSIterator({options.min_input_count, options.type}));
}

DictionaryInterface::BFSIteratorPtr StaticDictionary::NewBFSValueIterator(
    const TrieInterface::BFSIteratorOptions& options) const {
  if (!loaded_ || !IsMatchType(options.type)) return nullptr;
  return WrapTrieIterator<BFSValueIterator>(
      this, value_trie_->NewBFSIterator({options.min_input_count, options.type}));
}

bool StaticDictionary::GetRangeThroughTrie(uint32_t key_id, Range* range) const {
  if (!loaded_ || key_trie_ == nullptr) return false;
  // Must come before the read of a trie value, since the compacted layout's key trie has none.
  if (header_.compacted != 0) return GetCompactedRange(key_id, range);
  uint32_t packed;
  if (!key_trie_->GetValueU32(key_id, 0, &packed)) return false;
  // With 9 bits for the count, a packed value of 2563 is 5 * 512 + 3: first entry 5, count 3.
  range->first = packed >> kNumValuesPerKeyBits;
  range->count = packed & kPositionMask;
  return true;
}

// Keys that are not listed in A have one entry each, so a key's first entry index follows from
// the nearest listed key at or above it.
bool StaticDictionary::GetCompactedRange(uint32_t key_id, Range* range) const {
  // Example: six keys with 1, 1, 3, 1, 2 and 1 entries give A = {2, 4, 6} and B = {2, 6, 9}. The
  // last element of A is the number of keys, so key 6 is refused. Key 1 lies below the first
  // listed key, and with only single-entry keys before it, its entry index equals its id.
  const uint32_t last = range_keys_.size() - 1;
  if (key_id >= range_keys_.Get(last)) return false;
  if (key_id < range_keys_.Get(0)) {
    *range = {key_id, 1};
    return true;
  }
  // Finds the first element of A that is not below `key_id`. Starting `hi` at the last element is
  // enough, as that one is known to be above `key_id`.
  uint32_t lo = 0;
  uint32_t hi = last;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (range_keys_.Get(mid) < key_id) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  const uint64_t listed = range_keys_.Get(lo);
  const uint64_t start = range_starts_.Get(lo);
  if (listed == key_id) {
    if (lo == last) return false;
    const uint64_t next_listed = range_keys_.Get(lo + 1);
    const uint64_t next_start = range_starts_.Get(lo + 1);
    // In the example, key 2 starts at 2 and the next listed key, 4, at 6. One single-entry key
    // lies between, so the count is 6 - 2 - 1 = 3. If A is out of order this subtraction may wrap,
    // but the next test then returns before the result is used.
    const uint64_t singles_between = next_listed - key_id - 1;
    if (next_listed <= key_id || next_start < start + singles_between) return false;
    *range = {static_cast<uint32_t>(start),
              static_cast<uint32_t>(next_start - start - singles_between)};
    return true;
  }
  // In the example, key 3 finds listed key 4 with start 6, so its entry is 6 - (4 - 3) = 5. The
  // test turns an unordered or inconsistent index into a failed lookup instead of a wrapped index.
  if (listed < key_id || start < listed - key_id) return false;
  *range = {static_cast<uint32_t>(start - (listed - key_id)), 1};
  return true;
}

bool StaticDictionary::GetEntryIndex(uint64_t id, uint32_t* entry) const {
  if (!loaded_ || !IsEntryId(id)) return false;
  Range range;
  if (!GetRange(IdLow32(id), &range)) return false;
  // Added in 64 bits, so a large first index cannot wrap around to a small one and pass the
  // comparison with the entry count.
  const uint64_t index = uint64_t{range.first} + EntryPosition(id);
  if (index >= header_.num_entries) return false;
  *entry = static_cast<uint32_t>(index);
  return true;
}

bool StaticDictionary::GetEntryPayload(uint32_t entry, MemoryChunk* payload) const {
  if (!loaded_ || header_.value_only != 0 || entry >= header_.num_entries) return false;
  if (payload == nullptr) return true;
  // The byte is copied into the caller's chunk. A chunk that already has size 1 is reused without
  // a resize, which helps a caller that passes the same one for many entries.
  if (payload->size() != 1 && !payload->Resize(1)) return false;
  char* byte = payload->mutable_data();
  if (byte == nullptr) return false;
  *byte = payload_bytes_[entry];
  return true;
}

bool StaticDictionary::GetValueString(uint32_t value_id, std::string* value) const {
  // `value_trie_` is null until `Adopt` succeeds, so `loaded_` has to be tested first here and in
  // the two methods below.
  return loaded_ && value_trie_->GetKey(value_id, value);
}

bool StaticDictionary::GetValueWordThroughTrie(uint32_t value_id, uint64_t* word) const {
  return loaded_ && value_trie_->GetValueWord(value_id, 0, word);
}

bool StaticDictionary::GetValueData(uint32_t value_id, MemoryChunk* value_data) const {
  return loaded_ && value_trie_->GetValue(value_id, 0, value_data);
}

bool StaticDictionary::GetValueIdOf(uint64_t id, uint32_t* value_id) const {
  if (!loaded_) return false;
  // An id that is not an entry id carries the value id itself. It is passed on without a check
  // that such a value exists; that is left to the trie, `GetValueFingerprint` or `IsValueId`.
  if (!IsEntryId(id)) {
    *value_id = IdLow32(id);
    return true;
  }
  uint32_t entry;
  return GetEntryIndex(id, &entry) && GetEntryValueId(entry, value_id);
}

bool StaticDictionary::GetKeyById(uint64_t id, std::string* key) const {
  // A value id has no key, and a value-only dictionary has no key trie, so both give false. The
  // position in the id is not used: ids that differ only in it give the same key.
  if (!loaded_ || !IsEntryId(id) || key_trie_ == nullptr) return false;
  return key_trie_->GetKey(IdLow32(id), key);
}

bool StaticDictionary::GetValueById(uint64_t id, std::string* value) const {
  uint32_t value_id;
  return GetValueIdOf(id, &value_id) && GetValueString(value_id, value);
}

bool StaticDictionary::GetPayloadById(uint64_t id, MemoryChunk* payload) const {
  uint32_t entry;
  // Payloads belong to entries, so a plain value id fails in `GetEntryIndex`, while the value
  // lookups around this one accept both kinds of id.
  return GetEntryIndex(id, &entry) && GetEntryPayload(entry, payload);
}

bool StaticDictionary::GetValueDataById(uint64_t id, MemoryChunk* value_data) const {
  uint32_t value_id;
  return GetValueIdOf(id, &value_id) && GetValueData(value_id, value_data);
}

bool StaticDictionary::GetFingerprintById(uint64_t id, uint16_t* fingerprint) const {
  uint32_t value_id;
  // Entries that share a value share its fingerprint. The result is false when the dictionary was
  // stored without fingerprints.
  return GetValueIdOf(id, &value_id) && GetValueFingerprint(value_id, fingerprint);
}

}  // namespace i18n_input::engine::hmm
