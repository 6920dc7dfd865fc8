/*
 * Merges the entries into one record per distinct string, builds a trie of those strings and
 * serialises the sections around it. The steps depend on each other: collecting fixes the ranges
 * that the trie may carry as values, and building the trie hands out the ids that the node vector,
 * the range index and the value bitmaps are written in. The encoded form replaces the values
 * first, runs the same writer and appends the encoding. Failure at each stage comes out as an
 * empty string.
 */
#include "tools/dictionary/single_trie_dictionary_writer.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "base/crc.h"
#include "dictionary/entry_id.h"
#include "dictionary/trie_image.h"
#include "storage/flat_vector.h"
#include "storage/framing.h"
#include "storage/memory_chunk.h"
#include "storage/persister.h"
#include "token/unicode_block_encoding.h"
#include "tools/storage/bit_vector_writer.h"
#include "tools/storage/image_bytes.h"
#include "trie/trie_builder_interface.h"
#include "trie/trie_factory.h"

namespace i18n_input::engine::hmm {
namespace {

using dictionary_utils::kMaxValuesPerKey;
using dictionary_utils::kNumValuesPerKeyBits;

constexpr char kTrieType[] = "MarisaTrie";
// A range word holds the start above the count bits. The total is itself used as a start, for
// strings that are only values, so it has to fit too: with 9 count bits the largest total is
// 8388607.
constexpr uint32_t kMaxBasicEntries = (1u << (32 - kNumValuesPerKeyBits)) - 1;
constexpr unsigned kWordBits = 32;

// What one trie string is to the dictionary.
struct StringInfo {
  // The entries of the string as a key, in the order given.
  std::vector<const SingleTrieEntry*> entries;
  bool is_key = false;
  bool is_identity = false;
  bool is_value = false;
  std::string value_data;
  // Set by the first non-empty record; later records for the same value are ignored.
  bool has_value_data = false;
  uint32_t trie_id = 0;
  // Outside the compacted layout: where its entries start in the table.
  uint32_t start = 0;
};

std::string PackedVectorImage(const std::vector<uint32_t>& values) {
  FlatVector vector(values);
  return BytesWrittenBy([&](StoragePersisterInterface* writer) {
    return vector.Write(kDictionaryAlignment, writer);
  });
}

// Records of `width` bytes for the ids whose `records` entry is given.
std::string BitmapIndexedImage(const std::vector<const std::string*>& records, uint32_t width) {
  // The bitmap has a bit for each id, but the data holds only the records given, so a record's
  // place is the number of set bits before its id. With records for ids 1 and 3 of four, the
  // record of id 3 starts at 1 * width.
  std::vector<bool> bitmap(records.size(), false);
  std::string data;
  for (size_t id = 0; id < records.size(); ++id) {
    if (records[id] == nullptr) continue;
    bitmap[id] = true;
    std::string record = records[id]->substr(0, width);
    // Equal widths are what makes a record reachable by multiplication: at width 4, "ab" is stored
    // as "ab" and two zero bytes.
    record.resize(width, '\0');
    data += record;
  }
  return SizedField(WriteBitVector(bitmap, kBitVectorRank, kWordBits)) + SizedField(data) +
         LittleEndianBytes<uint32_t>(width);
}

uint16_t Fingerprint(const std::string& text) {
  // A checksum of degree 16 lies wholly in the low word; the high one is there only because the
  // calls take both.
  const CRC* crc = CRC::Default(16, 0);
  uint64_t lo;
  uint64_t hi;
  crc->Empty(&lo, &hi);
  crc->Extend(&lo, &hi, text.data(), text.size());
  return static_cast<uint16_t>(lo);
}

// The number of entries leaves out identity entries, as they have no place in the table. The
// fields take 4 + 4 + 3 + 2 = 13 bytes before padding.
std::string Header(const SingleTrieImageOptions& options, uint32_t num_entries) {
  std::string header = StringField(kTrieType);
  std::string fields = LittleEndianBytes<uint32_t>(num_entries) +
                       LittleEndianBytes<uint32_t>(options.token_category);
  for (bool flag : {options.fingerprints, options.compacted, options.value_only}) {
    fields.push_back(flag ? 1 : 0);
  }
  fields.push_back(static_cast<char>(options.carried_flag));
  fields.push_back(static_cast<char>(options.read_only_flag));
  return header + Padded(fields);
}

// Serves a single Write: the collected strings stay in the object. It keeps a reference to the
// options and pointers into the entries, so both must outlive the call.
class ImageWriter {
 public:
  explicit ImageWriter(const SingleTrieImageOptions& options) : options_(options) {}

  std::string Write(const std::vector<SingleTrieEntry>& entries) {
    // Collect must come first, because the range words stored in the trie need every start and the
    // final total.
    if (!Collect(entries) || !BuildTrie()) return {};
    std::string image = Header(options_, num_entries_);
    if (!options_.value_only) {
      image += SizedField(NodeVector()) + SizedField(PayloadTable());
      if (options_.compacted) image += SizedField(RangeIndex());
    }
    // The trie goes in without a size field around it, unlike the sections before and after it.
    image += BytesWrittenBy(
        [&](StoragePersisterInterface* writer) { return SaveTriePadded(*trie_, writer); });
    std::vector<uint32_t> flags(by_id_.size(), 0);
    std::vector<const std::string*> fingerprints(by_id_.size(), nullptr);
    std::vector<const std::string*> value_data(by_id_.size(), nullptr);
    // Sized in advance so that the pointers taken into it below stay valid.
    std::vector<std::string> fingerprint_bytes(by_id_.size());
    uint32_t width = 0;
    for (size_t id = 0; id < by_id_.size(); ++id) {
      const auto& [text, info] = *by_id_[id];
      // A string that is only a key keeps flag 0 and gets neither a fingerprint nor a data record.
      if (!info.is_value) continue;
      flags[id] = 1;
      const uint16_t fingerprint = Fingerprint(text);
      fingerprint_bytes[id].assign(reinterpret_cast<const char*>(&fingerprint),
                                   sizeof(fingerprint));
      fingerprints[id] = &fingerprint_bytes[id];
      if (info.has_value_data) {
        value_data[id] = &info.value_data;
        // The longest record sets the width for all. It stays 0 when no value has data, and the
        // section is still written, with an empty bitmap and no records.
        width = std::max<uint32_t>(width, info.value_data.size());
      }
    }
    image += SizedField(PackedVectorImage(flags));
    if (options_.fingerprints) {
      image += SizedField(BitmapIndexedImage(fingerprints, sizeof(uint16_t)));
    }
    return image + SizedField(BitmapIndexedImage(value_data, width));
  }

 private:
  using Strings = std::map<std::string, StringInfo>;

  bool Collect(const std::vector<SingleTrieEntry>& entries) {
    for (const SingleTrieEntry& entry : entries) {
      // A string used both as a key and as a value shares one record, and so one trie id.
      StringInfo& value = strings_[entry.value];
      value.is_value = true;
      if (!value.has_value_data && !entry.value_data.empty()) {
        value.value_data = entry.value_data;
        value.has_value_data = true;
      }
      if (options_.value_only || entry.key.empty()) continue;
      StringInfo& key = strings_[entry.key];
      key.is_key = true;
      // Repeated pairs are kept, each with its own table entry and payload.
      key.entries.push_back(&entry);
    }
    uint64_t num_entries = 0;
    for (auto& [text, info] : strings_) {
      if (!info.is_key) continue;
      if (info.entries.size() > kMaxValuesPerKey) return false;
      // Identity needs exactly one value: a key "a" with the values "a" and "b" keeps both in the
      // table.
      info.is_identity =
          options_.identity_entries && info.entries.size() == 1 && info.entries[0]->value == text;
      if (info.is_identity) continue;
      // Starts are running totals in byte order: if "a" has two values and "b" one, they start at
      // 0 and 2 and the total is 3. A start cut to 32 bits is never written, since the check below
      // then rejects the whole input.
      info.start = static_cast<uint32_t>(num_entries);
      num_entries += info.entries.size();
    }
    if (num_entries > (options_.compacted ? UINT32_MAX : kMaxBasicEntries)) return false;
    num_entries_ = static_cast<uint32_t>(num_entries);
    // No strings at all counts as failure, so empty input gives an empty image.
    return !strings_.empty();
  }

  // Outside the compacted layout each string's trie value is its range.
  std::string RangeWord(const StringInfo& info) const {
    // The start is the table's size, just past its last entry. With 3 entries and 9 count bits the
    // word is 3 * 512 + 1 = 1537, while a key with one value at start 2 gets 1025. Count 0 is left
    // to mark identity entries.
    if (!info.is_key) return LittleEndianBytes<uint32_t>(num_entries_ << kNumValuesPerKeyBits | 1);
    if (info.is_identity) return LittleEndianBytes<uint32_t>(0);
    return LittleEndianBytes<uint32_t>(info.start << kNumValuesPerKeyBits |
                                       static_cast<uint32_t>(info.entries.size()));
  }

  bool BuildTrie() {
    // The compacted layout keeps its ranges in the range index and a value-only image has none, so
    // in both the trie values stay empty.
    const bool ranges_in_trie = !options_.compacted && !options_.value_only;
    std::vector<TrieBuilderInterface::Entry> trie_entries;
    std::vector<std::string> words;
    words.reserve(strings_.size());
    for (const auto& [text, info] : strings_) {
      words.push_back(ranges_in_trie ? RangeWord(info) : std::string());
      MemoryChunk value;
      if (!words.back().empty()) {
        value.Resize(words.back().size());
        std::memcpy(value.mutable_data(), words.back().data(), words.back().size());
      }
      trie_entries.push_back({text, {value}, 0.0f, 0});
    }
    TrieBuilderInterface::Options trie_options;
    trie_ = CreateTrieBuilder(kTrieType)->Build(trie_options, &trie_entries);
    // Ids serve as indices into by_id_, so each string must have come out as a key of its own.
    if (trie_ == nullptr || trie_->GetNumKeys() != strings_.size()) return false;
    by_id_.assign(strings_.size(), nullptr);
    size_t i = 0;
    for (auto& string : strings_) {
      // The builder returns the ids in the entries, which are matched to the strings by position;
      // both must still be in map order here.
      string.second.trie_id = trie_entries[i++].key_id;
      by_id_[string.second.trie_id] = &string;
    }
    return true;
  }

  // The keys with table entries, in table order: byte order outside the compacted layout, trie
  // id order in it.
  std::vector<const StringInfo*> TableKeys() const {
    std::vector<const StringInfo*> keys;
    // Each order must agree with where the ranges come from: RangeIndex walks the trie ids, while
    // the starts in the range words were counted in map order.
    if (options_.compacted) {
      for (const Strings::value_type* string : by_id_) keys.push_back(&string->second);
    } else {
      for (const auto& [text, info] : strings_) keys.push_back(&info);
    }
    std::erase_if(keys, [](const StringInfo* info) { return !info->is_key || info->is_identity; });
    return keys;
  }

  // Position i here and position i in PayloadTable describe the same entry, so both must walk
  // TableKeys and its entries alike.
  std::string NodeVector() const {
    std::vector<uint32_t> value_ids;
    for (const StringInfo* key : TableKeys()) {
      for (const SingleTrieEntry* entry : key->entries) {
        value_ids.push_back(strings_.at(entry->value).trie_id);
      }
    }
    if (options_.compacted) return PackedVectorImage(value_ids);
    std::string bytes;
    for (uint32_t id : value_ids) bytes += LittleEndianBytes<uint32_t>(id);
    return bytes;
  }

  std::string PayloadTable() const {
    std::string bytes;
    for (const StringInfo* key : TableKeys()) {
      for (const SingleTrieEntry* entry : key->entries) bytes.push_back(entry->payload);
    }
    return bytes;
  }

  // Writes a one for each trie id, then a zero for each of its table entries. The range of an id
  // starts at select1(id) - id and ends where that of id + 1 starts. Ids with 2, 0 and 1 entries
  // give 1001101: id 2 has its one at position 4, so it starts at 4 - 2 = 2 and ends at 6 - 3 = 3.
  std::string RangeIndex() const {
    std::vector<bool> bits;
    for (const Strings::value_type* string : by_id_) {
      const StringInfo& info = string->second;
      bits.push_back(true);
      if (info.is_key && !info.is_identity) bits.insert(bits.end(), info.entries.size(), false);
    }
    // The closing one gives the last id an end.
    bits.push_back(true);
    return WriteBitVector(bits, kBitVectorSelect1, kWordBits);
  }

  const SingleTrieImageOptions& options_;
  Strings strings_;
  uint32_t num_entries_ = 0;
  std::unique_ptr<TrieInterface> trie_;
  // Indexed by trie id; the pointers hold because map nodes do not move.
  std::vector<const Strings::value_type*> by_id_;
};

}  // namespace

std::string SingleTrieDictionaryImage(const std::vector<SingleTrieEntry>& entries,
                                      const SingleTrieImageOptions& options) {
  return ImageWriter(options).Write(entries);
}

std::string EncodedSingleTrieDictionaryImage(const std::vector<SingleTrieEntry>& entries,
                                             const SingleTrieImageOptions& options, int language) {
  UnicodeBlockEncoding encoding(/*writes_separators=*/false);
  if (!encoding.Initialize(language)) return {};
  // Works on a copy, as the values are overwritten while the keys stay plain. Identity is
  // therefore tested between a plain key and an encoded value.
  std::vector<SingleTrieEntry> encoded = entries;
  for (SingleTrieEntry& entry : encoded) {
    std::string value;
    if (!encoding.Encode(entry.value.data(), static_cast<int>(entry.value.size()), &value)) {
      return {};
    }
    entry.value = std::move(value);
  }
  const std::string image = SingleTrieDictionaryImage(encoded, options);
  // Without this check a failed image would come back as the encoding alone, which is not empty
  // and would pass for success.
  if (image.empty()) return {};
  return image + BytesWrittenBy([&](StoragePersisterInterface* writer) {
           return SaveTokenEncoding(encoding, writer);
         });
}

}  // namespace i18n_input::engine::hmm
