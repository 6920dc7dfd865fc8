/*
 * Loads a dictionary image, answers lookups from its tables and writes the same tables back.
 * Loading collects the stored chunks in a local set of parts, checks them and only then replaces
 * the members, which the const lookups share and do not change. A lookup by id first resolves the
 * id to a trie id, through the key's range and the key-value table when it names an entry, and
 * then reads the string, data record or fingerprint of that trie id. Until a load has succeeded,
 * lookups fail and no iterator or lexicon is handed out.
 */
#include "dictionary/single_trie_static_dictionary.h"

#include <cstring>
#include <new>
#include <utility>

#include "base/callback.h"
#include "base/logging.h"
#include "dictionary/single_trie_static_dictionary_iterators.h"
#include "dictionary/trie_image.h"
#include "storage/framing.h"
#include "storage/score_quantizer.h"
#include "trie/trie_lexicon.h"

namespace i18n_input::engine::hmm {
namespace {

using static_dictionary_internal::IsMatchType;
using static_dictionary_internal::WrapTrieIterator;

using dictionary_utils::EntryPosition;
using dictionary_utils::IdLow32;
using dictionary_utils::IsEntryId;
using dictionary_utils::kNumValuesPerKeyBits;
using dictionary_utils::kPositionMask;
using dictionary_utils::kSelfValuePosition;

constexpr uint64_t kValueIdBytes = sizeof(uint32_t);
constexpr uint32_t kValueFlag = 1;

DictionaryInterface* NewSingleTrieStaticDictionary() { return new SingleTrieStaticDictionary; }

// Runs during static initialization, so the class name is registered with its factory before any
// explicit call is made.
const DictionaryRegisterer::Registration kRegistration = DictionaryRegisterer::Register(
    SingleTrieStaticDictionary::kClassName, "dictionary/single_trie_static_dictionary.h",
    NewPermanentCallback(&NewSingleTrieStaticDictionary));

// Works on a copy of the position, so the caller's position moves only when the whole header was
// read.
bool ReadHeader(const MemoryChunk& image, uint64_t* pos,
                SingleTrieStaticDictionary::Header* header) {
  uint64_t at = *pos;
  if (!ReadStringAligned(image.data(), image.size(), &at, kDictionaryAlignment,
                         &header->trie_type) ||
      !ReadHeaderFields(image, &at, header)) {
    return false;
  }
  *pos = at;
  return true;
}

// A sized chunk whose padding lies within the image too.
bool ReadSized(const MemoryChunk& image, uint64_t* pos, MemoryChunk* out) {
  return ReadSizedChunkAligned(image, pos, kDictionaryAlignment, out) && *pos <= image.size();
}

// The stored size of a chunk with its u64 length: 13 bytes of content take 8 + 16 = 24.
uint64_t SizedChunkBytes(const MemoryChunk& chunk) {
  return sizeof(uint64_t) + RoundUpToAlignment(chunk.size(), kDictionaryAlignment);
}

}  // namespace

// The lexicon walks the trie; a node ends a word when its string is a key with entries, and the
// word is the key's first value.
class SingleTrieStaticDictionary::TraversableLexiconImpl : public TrieLexicon {
 public:
  // Keeps a plain pointer, so the dictionary must outlive the lexicon.
  explicit TraversableLexiconImpl(const SingleTrieStaticDictionary* dictionary)
      : dictionary_(dictionary) {}

  // The negated quantized cost that the first byte of the word's data record holds.
  bool GetWordCost(const LexiconNode& node, float* cost) override {
    uint32_t value_id;
    MemoryChunk record;
    if (!ResolveWord(node, &value_id) || !dictionary_->GetValueData(value_id, &record)) {
      return false;
    }
    // An empty record counts as level 0 instead of failing, so the word still gets a cost.
    const uint8_t level = record.size() == 0 ? 0 : static_cast<uint8_t>(record.data()[0]);
    if (cost != nullptr) *cost = -quantizer_.Dequantize(level);
    return true;
  }
  bool GetPrefixCost(const LexiconNode& /*node*/, float* /*cost*/) const override { return false; }
  bool IsWord(const LexiconNode& node) override {
    uint32_t value_id;
    return ResolveWord(node, &value_id);
  }
  bool HasPrefixCosts() const override { return false; }

 protected:
  const TrieInterface* trie() const override { return dictionary_->trie(); }

 private:
  // Fails when the node has no key id or the dictionary gives no range, as in a value-only one.
  // With count 0 the key is its own value, so its key id serves as the value id; otherwise the
  // range start is the table index of the first value.
  bool ResolveWord(const LexiconNode& node, uint32_t* value_id) const {
    uint32_t key_id;
    Range range;
    if (!GetKeyIdAt(node, &key_id) || !dictionary_->GetRange(key_id, &range)) return false;
    if (range.count == 0) {
      *value_id = key_id;
      return true;
    }
    return dictionary_->GetEntryValueId(range.start, value_id);
  }

  const SingleTrieStaticDictionary* dictionary_;
  ScoreQuantizer quantizer_;
};

// Everything a load reads, taken over whole once every part has been checked.
struct SingleTrieStaticDictionary::Parts {
  Header header;
  std::unique_ptr<TrieInterface> trie;
  MemoryChunk node_vector_chunk;
  MemoryChunk payload_table;
  MemoryChunk range_index_chunk;
  MemoryChunk node_flags_chunk;
  MemoryChunk fingerprints_chunk;
  MemoryChunk value_data_chunk;
};

SingleTrieStaticDictionary::SingleTrieStaticDictionary() = default;
SingleTrieStaticDictionary::~SingleTrieStaticDictionary() = default;

// Returns the number of bytes consumed, or 0 for a refused image. The parts stay local until the
// takeover at the end of Adopt, so a refusal before it leaves an earlier loaded dictionary usable.
// The reads must follow the stored order, since each one starts where the last ended.
uint64_t SingleTrieStaticDictionary::Load(const MemoryChunk& image) {
  try {
    uint64_t pos = 0;
    Parts parts;
    if (!ReadHeader(image, &pos, &parts.header)) return 0;
    const Header& header = parts.header;
    // A value-only image stores none of these chunks, so trying to read them would take the trie's
    // bytes for a chunk size.
    if (header.value_only == 0 &&
        (!ReadSized(image, &pos, &parts.node_vector_chunk) ||
         !ReadSized(image, &pos, &parts.payload_table) ||
         (header.compacted != 0 && !ReadSized(image, &pos, &parts.range_index_chunk)))) {
      return 0;
    }
    parts.trie = LoadTrieAt(header.trie_type, image, &pos);
    if (parts.trie == nullptr || !ReadSized(image, &pos, &parts.node_flags_chunk) ||
        (header.has_fingerprints != 0 && !ReadSized(image, &pos, &parts.fingerprints_chunk)) ||
        !ReadSized(image, &pos, &parts.value_data_chunk)) {
      return 0;
    }
    return Adopt(std::move(parts)) ? pos : 0;
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory while loading the dictionary.";
    return 0;
  }
}

// Builds the views and checks that the tables hold what the header counts, so that every later
// read only compares an index with the entry count or a table's size. Nothing is scanned.
bool SingleTrieStaticDictionary::Adopt(Parts parts) {
  // Refers into the parts, so it must not be read once the header has been moved out below.
  const Header& header = parts.header;
  FlatVector node_flags;
  if (node_flags.Read(parts.node_flags_chunk) == 0) {
    LOG(ERROR) << "Failed to load node flag vector.";
    return false;
  }
  BitmapIndexedVector fingerprints;
  if (header.has_fingerprints != 0 && fingerprints.Load(parts.fingerprints_chunk) == 0) {
    LOG(ERROR) << "Failed to load value fingerprint vector.";
    return false;
  }
  BitmapIndexedVector value_data;
  if (value_data.Load(parts.value_data_chunk) == 0) {
    LOG(ERROR) << "Failed to load value payload vector.";
    return false;
  }
  FlatVector compact_nodes;
  MappedBitVector range_index;
  if (header.value_only == 0) {
    // Both layouts must hold at least N value ids, and more are accepted. In the basic layout, N =
    // 3 needs 12 bytes; 11 bytes divide to 2 and are refused.
    const bool nodes_loaded =
        header.compacted != 0
            ? compact_nodes.Read(parts.node_vector_chunk) != 0 &&
                  compact_nodes.size() >= header.num_entries
            : parts.node_vector_chunk.size() / kValueIdBytes >= header.num_entries;
    if (!nodes_loaded) {
      LOG(ERROR) << "Failed to load key-value node vector.";
      return false;
    }
    if (parts.payload_table.size() < header.num_entries) return false;
    if (header.compacted != 0 && !range_index.Load(parts.range_index_chunk)) return false;
  }
  // No check may come after this point, because a refusal halfway would leave old and new tables
  // mixed. The views were built from these chunks, so both are taken over together.
  header_ = std::move(parts.header);
  trie_ = std::move(parts.trie);
  node_vector_chunk_ = std::move(parts.node_vector_chunk);
  payload_table_ = std::move(parts.payload_table);
  range_index_chunk_ = std::move(parts.range_index_chunk);
  node_flags_chunk_ = std::move(parts.node_flags_chunk);
  fingerprints_chunk_ = std::move(parts.fingerprints_chunk);
  value_data_chunk_ = std::move(parts.value_data_chunk);
  compact_nodes_ = std::move(compact_nodes);
  range_index_ = std::move(range_index);
  node_flags_ = std::move(node_flags);
  fingerprints_ = std::move(fingerprints);
  value_data_ = std::move(value_data);
  loaded_ = true;
  return true;
}

// Writes the items in the order in which Load reads them and under the same header flags; a change
// to one needs the same change in the other and in GetSerializedSize.
bool SingleTrieStaticDictionary::Save(StoragePersisterInterface* writer) const {
  if (!loaded_ || writer == nullptr) return false;
  const std::string fields = EncodeHeaderFields(header_);
  if (!WriteStringPadded(header_.trie_type.data(), header_.trie_type.size(), kDictionaryAlignment,
                         writer) ||
      !WritePadded(fields.data(), fields.size(), kDictionaryAlignment, writer)) {
    return false;
  }
  if (header_.value_only == 0 &&
      (!WriteSizedChunkPadded(node_vector_chunk_, kDictionaryAlignment, writer) ||
       !WriteSizedChunkPadded(payload_table_, kDictionaryAlignment, writer) ||
       (header_.compacted != 0 &&
        !WriteSizedChunkPadded(range_index_chunk_, kDictionaryAlignment, writer)))) {
    return false;
  }
  return SaveTriePadded(*trie_, writer) &&
         WriteSizedChunkPadded(node_flags_chunk_, kDictionaryAlignment, writer) &&
         (header_.has_fingerprints == 0 ||
          WriteSizedChunkPadded(fingerprints_chunk_, kDictionaryAlignment, writer)) &&
         WriteSizedChunkPadded(value_data_chunk_, kDictionaryAlignment, writer);
}

uint64_t SingleTrieStaticDictionary::GetSerializedSize() const {
  if (!loaded_) return 0;
  // The u32 counts the length stored before the trie kind. A kind of 10 characters takes 4 + 10 =
  // 14, padded to 16, and the 13 field bytes are padded to 16, so the header takes 32.
  uint64_t size =
      RoundUpToAlignment(sizeof(uint32_t) + header_.trie_type.size(), kDictionaryAlignment) +
      RoundUpToAlignment(kStaticHeaderFieldBytes, kDictionaryAlignment);
  if (header_.value_only == 0) {
    size += SizedChunkBytes(node_vector_chunk_) + SizedChunkBytes(payload_table_);
    if (header_.compacted != 0) size += SizedChunkBytes(range_index_chunk_);
  }
  size += PaddedTrieSize(*trie_) + SizedChunkBytes(node_flags_chunk_) +
          SizedChunkBytes(value_data_chunk_);
  if (header_.has_fingerprints != 0) size += SizedChunkBytes(fingerprints_chunk_);
  return size;
}

// The type is checked before the trie is asked for an iterator. The wrapper is given this
// dictionary along with the trie's iterator.
DictionaryInterface::IteratorPtr SingleTrieStaticDictionary::NewKeyIterator(uint32_t type) const {
  if (!loaded_ || header_.value_only != 0 || !IsMatchType(type)) return nullptr;
  return WrapTrieIterator<KeyIterator>(this, trie_->NewIterator(type));
}

DictionaryInterface::IteratorPtr SingleTrieStaticDictionary::NewValueIterator(uint32_t type) const {
  if (!loaded_ || !IsMatchType(type)) return nullptr;
  return WrapTrieIterator<ValueIterator>(this, trie_->NewIterator(type));
}

// A value-only dictionary has no keys to walk, so it gives no key iterator of either kind.
DictionaryInterface::BFSIteratorPtr SingleTrieStaticDictionary::NewBFSKeyIterator(
    const TrieInterface::BFSIteratorOptions& options) const {
  // The type check comes before the value-only check, so an unknown type is logged for a
  // value-only dictionary too.
  if (!loaded_) return nullptr;
  if (!IsMatchType(options.type)) {
    LOG(ERROR) << "Unknown BFSIterator Type : " << options.type;
    return nullptr;
  }
  if (header_.value_only != 0) return nullptr;
  return WrapTrieIterator<BFSKeyIterator>(this, trie_->NewBFSIterator(options));
}

DictionaryInterface::BFSIteratorPtr SingleTrieStaticDictionary::NewBFSValueIterator(
    const TrieInterface::BFSIteratorOptions& options) const {
  if (!loaded_ || !IsMatchType(options.type)) return nullptr;
  return WrapTrieIterator<BFSValueIterator>(this, trie_->NewBFSIterator(options));
}

std::unique_ptr<keyboard::decoder::LexiconInterface>
SingleTrieStaticDictionary::NewTraversableLexicon() const {
  if (!loaded_) return nullptr;
  return std::make_unique<TraversableLexiconImpl>(this);
}

// The trie id is compared with the number of keys first, so both layouts refuse an id that names
// no string.
bool SingleTrieStaticDictionary::GetRange(uint32_t trie_id, Range* range) const {
  if (!loaded_ || header_.value_only != 0 || trie_id >= trie_->GetNumKeys()) return false;
  if (header_.compacted != 0) return range_index_.GetRange(trie_id, range);
  MemoryChunk value;
  *range = {};
  // A missing or empty trie value is no error: the range stays (0, 0), which callers read as an
  // identity entry. A value of 1 to 3 bytes is refused, as it cannot hold the packed u32.
  if (!trie_->GetValue(trie_id, 0, &value) || value.size() == 0) return true;
  if (value.size() < sizeof(uint32_t)) return false;
  // A stored 5123 is 10 * 512 + 3, which gives start 10 and count 3.
  const uint32_t packed = LoadUnaligned<uint32_t>(value.data());
  *range = {packed >> kNumValuesPerKeyBits, packed & kPositionMask};
  return true;
}

// With count 0 the start is ignored, since no table entry is read. The sum is taken in 64 bits
// because a start of 4294967295 with count 2 would wrap to 1 in 32 bits and pass.
bool SingleTrieStaticDictionary::HasEntries(const Range& range) const {
  return loaded_ && header_.value_only == 0 &&
         (range.count == 0 || uint64_t{range.start} + range.count <= header_.num_entries);
}

// A trie id beyond the flag vector is simply not a value; bits other than bit 0 are ignored.
bool SingleTrieStaticDictionary::IsValue(uint32_t trie_id) const {
  return loaded_ && trie_id < node_flags_.size() && (node_flags_.Get(trie_id) & kValueFlag) != 0;
}

// Comparing with the entry count is enough for either layout, because Adopt has made sure that the
// node vector holds at least that many ids.
bool SingleTrieStaticDictionary::GetEntryValueId(uint32_t index, uint32_t* value_id) const {
  if (!loaded_ || header_.value_only != 0 || index >= header_.num_entries) return false;
  if (header_.compacted != 0) {
    *value_id = compact_nodes_.Get(index);
  } else {
    *value_id =
        LoadUnaligned<uint32_t>(node_vector_chunk_.data() + uint64_t{index} * kValueIdBytes);
  }
  return true;
}

bool SingleTrieStaticDictionary::GetEntryPayload(uint32_t index, MemoryChunk* payload) const {
  if (!loaded_ || header_.value_only != 0 || index >= header_.num_entries) return false;
  if (payload == nullptr) return true;
  // A chunk that already has one byte is written in place, so a caller can reuse it from entry to
  // entry.
  if (payload->size() != 1 && !payload->Resize(1)) return false;
  char* byte = payload->mutable_data();
  if (byte == nullptr) return false;
  *byte = payload_table_.data()[index];
  return true;
}

// With N entries this reads index N - 1, so a table without entries has no identity payload and
// the call fails.
bool SingleTrieStaticDictionary::GetIdentityPayload(MemoryChunk* payload) const {
  return loaded_ && header_.num_entries != 0 && GetEntryPayload(header_.num_entries - 1, payload);
}

bool SingleTrieStaticDictionary::GetString(uint32_t trie_id, std::string* text) const {
  return loaded_ && trie_->GetKey(trie_id, text);
}

bool SingleTrieStaticDictionary::GetValueData(uint32_t value_id, MemoryChunk* value_data) const {
  return loaded_ && value_data_.GetRecord(value_id, value_data);
}

// Fingerprints are read at the place of the id whether or not the bitmap marks it.
bool SingleTrieStaticDictionary::GetValueFingerprint(uint32_t value_id,
                                                     uint16_t* fingerprint) const {
  // A null fingerprint pointer only asks whether one is stored. The id is checked against the
  // trie's key count, since it is used directly as the record's position.
  MemoryChunk record;
  if (!loaded_ || header_.has_fingerprints == 0 || value_id >= trie_->GetNumKeys() ||
      !fingerprints_.GetRecordAtRank(value_id, sizeof(uint16_t), &record)) {
    return false;
  }
  if (fingerprint != nullptr) std::memcpy(fingerprint, record.data(), sizeof(uint16_t));
  return true;
}

// The table entry that an entry id names; an id beyond the table logs.
bool SingleTrieStaticDictionary::EntryIndexOf(uint64_t id, uint32_t* index) const {
  // An id with key id 7 and position 2, where key 7 has the range start 10, gives index 12. The
  // sum is kept in 64 bits so that a large start cannot wrap back into the table.
  Range range;
  if (!GetRange(IdLow32(id), &range)) return false;
  const uint32_t offset = EntryPosition(id);
  const uint64_t at = uint64_t{range.start} + offset;
  if (at >= header_.num_entries) {
    LOG(ERROR) << "Invalid index for key-value table: "
               << "start_index: " << range.start << "\toffset: " << offset;
    return false;
  }
  *index = static_cast<uint32_t>(at);
  return true;
}

// A value id already carries the trie id in its low 32 bits and passes without a range check here,
// so the reads that follow must check it. It also resolves in a value-only dictionary, where entry
// ids are refused.
bool SingleTrieStaticDictionary::ResolveValueId(uint64_t id, uint32_t* value_id) const {
  if (!loaded_) return false;
  if (!IsEntryId(id)) {
    *value_id = IdLow32(id);
    return true;
  }
  if (header_.value_only != 0) return false;
  // Must come before the table lookup: an identity entry has no table entry, and adding 511 to its
  // range start could land on an entry of another key.
  if (EntryPosition(id) == kSelfValuePosition) {
    *value_id = IdLow32(id);
    return true;
  }
  uint32_t index;
  return EntryIndexOf(id, &index) && GetEntryValueId(index, value_id);
}

// Needs only the low 32 bits, so the ids of all entries of one key give the same string. Value ids
// are refused because they name no key.
bool SingleTrieStaticDictionary::GetKeyById(uint64_t id, std::string* key) const {
  if (!loaded_ || !IsEntryId(id) || header_.value_only != 0) return false;
  return trie_->GetKey(IdLow32(id), key);
}

bool SingleTrieStaticDictionary::GetValueById(uint64_t id, std::string* value) const {
  uint32_t value_id;
  return ResolveValueId(id, &value_id) && GetString(value_id, value);
}

// Payloads belong to entries, not to values, so a value id is refused here, unlike in the lookups
// that go through ResolveValueId.
bool SingleTrieStaticDictionary::GetPayloadById(uint64_t id, MemoryChunk* payload) const {
  if (!loaded_ || !IsEntryId(id) || header_.value_only != 0) return false;
  if (EntryPosition(id) == kSelfValuePosition) return GetIdentityPayload(payload);
  uint32_t index;
  return EntryIndexOf(id, &index) && GetEntryPayload(index, payload);
}

// Entries that share a value string resolve to the same value id and so get the same record.
bool SingleTrieStaticDictionary::GetValueDataById(uint64_t id, MemoryChunk* value_data) const {
  uint32_t value_id;
  return ResolveValueId(id, &value_id) && GetValueData(value_id, value_data);
}

// Fails for an id that does not resolve and also when the image was stored without fingerprints.
bool SingleTrieStaticDictionary::GetFingerprintById(uint64_t id, uint16_t* fingerprint) const {
  uint32_t value_id;
  return ResolveValueId(id, &value_id) && GetValueFingerprint(value_id, fingerprint);
}

}  // namespace i18n_input::engine::hmm
