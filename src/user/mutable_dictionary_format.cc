/*
 * Reads, writes and measures the pieces of a dictionary image, and computes the fingerprints and
 * entry count kept with the entries. Readers take a shared position and move it past one piece at
 * a time, so a loader must call them in the order in which the pieces were written. Each size
 * function repeats the arithmetic of its writer, length prefixes and padding included, so a change
 * to one must be made to the other. The last two functions check that a loaded table or trie
 * agrees with the widths its metadata implies.
 */
#include "user/mutable_dictionary_format.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "base/crc.h"
#include "base/logging.h"
#include "storage/framing.h"
#include "trie/phrase_table_container.h"
#include "trie/trie_container.h"

namespace i18n_input::engine::hmm {
namespace mutable_dictionary {
namespace {

bool WritePadding(uint64_t written, StoragePersisterInterface* persister) {
  static constexpr char kZeros[kAlignment] = {};
  // A piece of 13 bytes gets 16 - 13 = 3 zeros. Counting from the piece's own length is enough
  // because each piece starts at a multiple of 8, and the padding never exceeds 7 bytes, so kZeros
  // is long enough.
  const uint64_t padding = RoundUpToAlignment(written, kAlignment) - written;
  return padding == 0 || persister->Write(kZeros, padding);
}

// Type names and the metadata are prefixed by their u32 length.
constexpr uint64_t kLengthSize = sizeof(uint32_t);

// A 13-byte name takes 4 + 13 = 17 bytes, rounded up to 24.
uint64_t TypeNameSize(const std::string& name) {
  return RoundUpToAlignment(kLengthSize + uint64_t{name.size()}, kAlignment);
}

// Moves *pos past a part of `used` bytes and its padding; false when that leaves the image.
bool AdvancePast(const MemoryChunk& image, uint64_t used, uint64_t* pos) {
  // Needs *pos to be at most the image size, or the subtraction wraps. Comparing with the bytes
  // left also keeps a huge `used` from overflowing a sum. Zero counts as a failed load.
  if (used == 0 || used > image.size() - *pos) return false;
  const uint64_t end = RoundUpToAlignment(*pos + used, kAlignment);
  // The padding must be present too: from position 8, a part of 13 bytes ends at 21 and needs an
  // image of at least 24 bytes.
  if (end > image.size()) return false;
  *pos = end;
  return true;
}

bool ReadLegacyHeader(const MemoryChunk& image, uint64_t* pos,
                      MutableDictionaryMetaData* metadata) {
  uint32_t words[kLegacyHeaderSize / sizeof(uint32_t)];
  // The words go to a local array first, so a short image leaves the metadata as it was.
  if (!ReadBytes(image.data(), image.size(), pos, kLegacyHeaderSize, words)) {
    LOG(ERROR) << "Failed to load meta data for user dictionary.";
    return false;
  }
  metadata->Clear();
  metadata->set_payload_size(static_cast<int32_t>(words[1]));
  metadata->set_value_record_size(static_cast<int32_t>(words[2]));
  metadata->set_key_record_extended(words[3] != 0);
  metadata->set_value_record_extended(words[4] != 0);
  // Despite its name, this field is the entry count that AddToEntryCount maintains.
  metadata->set_legacy_word_5(static_cast<int32_t>(words[5]));
  metadata->set_token_category(0);
  return true;
}

}  // namespace

uint16_t Fingerprint(TextSpan text) {
  static const CRC* const crc = CRC::Default(16, 0);
  // Without a CRC every text gets fingerprint 0, so equal fingerprints never prove equal texts.
  if (crc == nullptr) return 0;
  uint64_t lo = 0;
  uint64_t hi = 0;
  crc->Empty(&lo, &hi);
  crc->Extend(&lo, &hi, text.data(), text.size());
  return static_cast<uint16_t>(lo);
}

bool CopyToChunk(const char* bytes, uint64_t length, MemoryChunk* out) {
  if (out == nullptr) return false;
  if (out->size() != length && !out->Resize(length)) return false;
  // The guard keeps memcpy from being called for an empty text, whose pointer may be null.
  if (length > 0) std::memcpy(out->mutable_data(), bytes, length);
  return true;
}

void AddToEntryCount(MutableDictionaryMetaData* metadata, int32_t delta) {
  // The sum is made in 64 bits so that it cannot overflow before the clamp: 0 with delta -1 stays
  // 0, and INT32_MAX with delta 1 stays INT32_MAX.
  const int64_t count = int64_t{metadata->legacy_word_5()} + delta;
  metadata->set_legacy_word_5(static_cast<int32_t>(std::clamp<int64_t>(count, 0, INT32_MAX)));
}

bool ReadMetadata(const MemoryChunk& image, uint32_t major, uint64_t* pos,
                  MutableDictionaryMetaData* metadata) {
  if (major <= kLastLegacyMajor) return ReadLegacyHeader(image, pos, metadata);
  // Position and metadata are worked on as copies and handed over only at the end, so a failure
  // changes neither.
  uint64_t end = *pos;
  std::string bytes;
  if (!ReadStringAligned(image.data(), image.size(), &end, kAlignment, &bytes)) return false;
  if (end > image.size()) return false;
  MutableDictionaryMetaData parsed;
  if (!parsed.ParseFromString(bytes)) return false;
  *metadata = std::move(parsed);
  *pos = end;
  return true;
}

bool WriteMetadata(const MutableDictionaryMetaData& metadata,
                   StoragePersisterInterface* persister) {
  const std::string bytes = metadata.SerializeAsString();
  return WriteStringPadded(bytes.data(), bytes.size(), kAlignment, persister);
}

uint64_t MetadataSize(const MutableDictionaryMetaData& metadata, uint32_t major) {
  if (major <= kLastLegacyMajor) return kLegacyHeaderSize;
  return RoundUpToAlignment(kLengthSize + metadata.ByteSizeLong(), kAlignment);
}

std::unique_ptr<TrieInterface> ReadTrie(const MemoryChunk& image, uint64_t* pos) {
  return ReadTrieWithTypeName(image, kAlignment, pos);
}

bool WriteTrie(const TrieInterface& trie, StoragePersisterInterface* persister) {
  return WriteTrieWithTypeName(&trie, persister);
}

uint64_t TrieSize(const TrieInterface& trie) {
  return TypeNameSize(trie.GetTypeName()) +
         RoundUpToAlignment(trie.GetSerializedSize(), kAlignment);
}

std::unique_ptr<PTable> ReadSlotTable(const MemoryChunk& image, uint64_t* pos) {
  if (*pos >= image.size()) return nullptr;
  auto table = std::make_unique<PTable>();
  uint64_t end = *pos;
  // Load's result is taken as the number of bytes the table used.
  if (!AdvancePast(image, table->Load(image.SubChunk(end, image.size() - end)), &end)) {
    return nullptr;
  }
  *pos = end;
  return table;
}

bool WriteSlotTable(const PTable& table, StoragePersisterInterface* persister) {
  return table.Save(persister) && WritePadding(table.GetSerializedSize(), persister);
}

uint64_t SlotTableSize(const PTable& table) {
  return RoundUpToAlignment(table.GetSerializedSize(), kAlignment);
}

std::unique_ptr<PhraseTableInterface> ReadRecordTable(const MemoryChunk& image, uint64_t* pos) {
  return ReadPhraseTableWithTypeName(image, kAlignment, pos);
}

bool WriteRecordTable(const PhraseTableInterface& table, StoragePersisterInterface* persister) {
  return WritePhraseTableWithTypeName(&table, persister);
}

uint64_t RecordTableSize(const PhraseTableInterface& table) {
  return TypeNameSize(table.GetTypeName()) +
         RoundUpToAlignment(table.GetSerializedSize(), kAlignment);
}

bool HasRecordSize(const PhraseTableInterface& table, uint64_t record_size) {
  // A fixed table knows its width even when empty; another kind is judged by its first record
  // alone, and passes when it has none.
  if (const auto* fixed = dynamic_cast<const FixedPhraseTable*>(&table)) {
    return fixed->record_size() == record_size;
  }
  uint64_t length = 0;
  return table.size() == 0 || (table.Get(0, nullptr, &length) && length == record_size);
}

bool FirstNodeHasSize(const TrieInterface& trie, uint64_t node_size) {
  TrieInterface::IteratorPtr iterator = trie.NewIterator(TrieInterface::kPrefixMatch);
  if (iterator == nullptr) return true;  // nothing to judge by; every read checks the size
  // The empty prefix matches every string, so this stops at the first node; an empty trie passes.
  if (!iterator->Extend("", 0) || iterator->Done()) return true;
  MemoryChunk value;
  return iterator->GetValue(&value) && value.size() == node_size;
}

}  // namespace mutable_dictionary
}  // namespace i18n_input::engine::hmm
