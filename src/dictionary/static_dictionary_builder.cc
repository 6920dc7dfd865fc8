/*
 * Turns a list of entries into a static dictionary, through a checked entry point and one of two
 * builders over a shared base. Both builders sort the caller's entries in place, group them by
 * key, build the tries, copy the ids that the tries assigned back into the entries, fill the
 * tables and assemble the parts. The working lists refer to each other by index, so their order
 * must hold from grouping to the end, and ids can be read only after the trie that assigns them is
 * built. A failed step gives null, but the entries may by then be reordered and carry new ids.
 */
#include "dictionary/static_dictionary_builder.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "base/callback.h"
#include "base/crc.h"
#include "base/logging.h"
#include "dictionary/entry_id.h"
#include "dictionary/static_dictionary.h"
#include "storage/flat_vector.h"
#include "storage/persister.h"
#include "trie/darts_clone/darts_clone_trie.h"
#include "trie/marisa/marisa_trie.h"
#include "trie/trie_builder_interface.h"
#include "trie/trie_factory.h"

namespace i18n_input::engine::hmm {
namespace {

using Entry = DictionaryBuilderInterface::Entry;
using Options = DictionaryBuilderInterface::Options;
using TrieEntry = TrieBuilderInterface::Entry;

// The texts of the two limit checks.
constexpr char kEntryLimitCheck[] =
    "options.build_value_only || Bits::Log2Ceiling(entries.size() +1) <= sizeof(TrieValueType) "
    "* 8 - dictionary_utils::kNumValuesPerKeyBits";
// With 9 bits for the count, 511 values pass because Log2Ceiling(512) is 9, while 512 values would
// need 10. The code tests the same limit by comparing with `kMaxValuesPerKey`.
constexpr char kValueLimitCheck[] =
    "options.build_value_only || Bits::Log2Ceiling(kv_size + 1) <= "
    "dictionary_utils::kNumValuesPerKeyBits";

// A basic-layout key value packs the first entry index into the bits above the count.
constexpr uint64_t kMaxBasicEntries =
    (uint64_t{1} << (32 - dictionary_utils::kNumValuesPerKeyBits)) - 1;
// Must stay the size of the `packed` word that the basic build copies into each key's trie value.
constexpr uint32_t kBasicKeyValueSize = sizeof(uint32_t);

// Callers still return false after this, so the build also ends where a fatal log does not stop
// the process.
void LogFailedCheck(const char* text) { LOG(FATAL) << "Check failed: " << text << ". "; }

// The caller owns the new builder.
DictionaryBuilderInterface* NewStaticDictionaryBuilder() { return new StaticDictionaryBuilder; }

// Runs during static initialization, so the builder can be found by name without any code here
// being called. The callback is a permanent one because it may be run more than once.
const DictionaryBuilderRegisterer::Registration kRegistration =
    DictionaryBuilderRegisterer::Register(StaticDictionaryBuilder::kClassName,
                                          "dictionary/static_dictionary_builder.h",
                                          NewPermanentCallback(&NewStaticDictionaryBuilder));
// Ties the dictionary's own class name to this builder, so that it can be asked for by the name of
// what it builds.
const DictionaryBuilderRegisterer::AliasRegistration kAlias =
    DictionaryBuilderRegisterer::RegisterAlias(StaticDictionaryBuilder::kClassName,
                                               "dictionary/static_dictionary_builder.h",
                                               StaticDictionary::kClassName);

// Where one dictionary entry went in the lists of a build.
struct EntryRecord {
  // Index of the entry's key trie entry; meaningless for an entry without a key.
  uint32_t key_index;
  // Equal to the entry's own index, since grouping adds one value entry per dictionary entry,
  // repeated values included.
  uint32_t value_index;
  // Counts from 0 within the entry's key and becomes the position part of its entry id.
  uint32_t position;
};

// The working lists of one build, all in sorted entry order.
struct BuildLists {
  // One per distinct non-empty key. The trie build fills in each `key_id`, which stays 0 until
  // then.
  std::vector<TrieEntry> key_entries;
  // The entries of each key trie entry.
  std::vector<StaticDictionary::Range> key_ranges;
  // One per dictionary entry, keyless ones included; equal value strings are not merged here.
  std::vector<TrieEntry> value_entries;
  // Parallel to the sorted entries: record i describes entry i, so the entries must not move once
  // this is filled.
  std::vector<EntryRecord> records;
  // The longest value data of the build, counted without trailing zero bytes.
  uint32_t value_data_width = 0;
};

// Bytes 'a', 'b', 0, 0 give 2, and data that is empty or all zeros gives 0. Longer lengths are
// capped to what 32 bits hold.
uint32_t TrimmedLength(const MemoryChunk& data) {
  uint64_t length = data.size();
  while (length > 0 && data.data()[length - 1] == 0) --length;
  return static_cast<uint32_t>(std::min<uint64_t>(length, UINT32_MAX));
}

// The value data cut or zero-padded to `width` bytes.
MemoryChunk FitValueData(const MemoryChunk& data, uint32_t width) {
  // No entry has a nonzero data byte, so all of them get an empty chunk.
  if (width == 0) return {};
  // What is cut off is zeros only, since the width is at least this entry's own trimmed length.
  if (data.size() >= width) return data.SubChunk(0, width);
  MemoryChunk fitted;
  // Caught in `StaticDictionaryBuilder::Build`, which turns it into a null result.
  if (!fitted.Resize(width) || fitted.mutable_data() == nullptr) throw std::bad_alloc();
  char* bytes = fitted.mutable_data();
  // Supplies the padding: with a width of 3, the data "ab" becomes 'a', 'b', 0.
  std::memset(bytes, 0, width);
  // Empty data may have no buffer, and `memcpy` must not be given a null pointer even for a length
  // of 0.
  if (data.size() != 0) std::memcpy(bytes, data.data(), data.size());
  return fitted;
}

// A 16-bit CRC of the string's bytes, taken from the low word. Equal strings always get the same
// fingerprint, but different strings can share one, so a match does not prove equality.
uint16_t Fingerprint(TextSpan text) {
  const CRC* crc = CRC::Default(16, 0);
  uint64_t lo = 0;
  uint64_t hi = 0;
  crc->Empty(&lo, &hi);
  crc->Extend(&lo, &hi, text.data(), text.size());
  return static_cast<uint16_t>(lo);
}

// The payload tables hold one byte per entry, at the entry's index, so any other size cannot be
// stored.
bool IsPayloadByte(const Entry& entry) { return entry.payload.size() == 1; }

}  // namespace

// The steps that both layouts share. A derived `Build` calls them in a fixed order: `Sort`,
// `Prepare`, the trie builds, `WriteBackIds`, its own tables and then `Finish`.
class StaticDictionaryBuilder::BuilderBase {
 public:
  virtual ~BuilderBase() = default;
  virtual std::unique_ptr<DictionaryInterface> Build(const Options& options,
                                                     std::vector<Entry>* entries) = 0;

 protected:
  enum class Layout { kBasic, kCompact };

  static void Sort(const Options& options, std::vector<Entry>* entries);
  static bool Prepare(const Options& options, const std::vector<Entry>& entries, Layout layout,
                      BuildLists* lists);
  static std::unique_ptr<TrieInterface> BuildTrie(const TrieOptions& options, int32_t value_size,
                                                  std::vector<TrieEntry>* trie_entries);
  // The key trie, which must hold every distinct key.
  static std::unique_ptr<TrieInterface> BuildKeyTrie(const Options& options, int32_t value_size,
                                                     BuildLists* lists);
  static void WriteBackIds(const BuildLists& lists, bool has_key_trie, std::vector<Entry>* entries);
  static StaticDictionary::Header MakeHeader(const Options& options, uint32_t num_entries);
  static bool BuildFingerprints(const TrieInterface& value_trie, const BuildLists& lists,
                                MemoryChunk* table);
  static std::unique_ptr<DictionaryInterface> Finish(StaticDictionary::Parts parts,
                                                     const BuildLists& lists);
};

// Keeps the entries in sorted order, so a key's range can be packed into its trie value. Also does
// the builds of values alone, which skip the key trie and the tables.
class StaticDictionaryBuilder::BasicBuilder final : public BuilderBase {
 public:
  std::unique_ptr<DictionaryInterface> Build(const Options& options,
                                             std::vector<Entry>* entries) override;

 private:
  static bool BuildTables(const std::vector<Entry>& entries, const BuildLists& lists,
                          StaticDictionary::Parts* parts);
};

// Lays the entries out by key id instead of by sorted order, so a key's place follows from its id
// and a short index.
class StaticDictionaryBuilder::CompactBuilder final : public BuilderBase {
 public:
  std::unique_ptr<DictionaryInterface> Build(const Options& options,
                                             std::vector<Entry>* entries) override;

 private:
  static bool BuildTables(const std::vector<Entry>& entries, const BuildLists& lists,
                          const TrieInterface& key_trie, StaticDictionary::Parts* parts);
};

std::unique_ptr<DictionaryInterface> StaticDictionaryBuilder::Build(const Options& options,
                                                                    std::vector<Entry>* entries) {
  // Past this point there is at least one entry, which `Prepare` relies on when it reads the last
  // one.
  if (entries == nullptr || entries->empty()) {
    LOG(WARNING) << "There is no input entries.";
    return nullptr;
  }
  if (!IsValidTrieType(options.key_trie_options.trie_type)) {
    LOG(ERROR) << "Invalid underlying trie type for keys: " << options.key_trie_options.trie_type;
    return nullptr;
  }
  if (!IsValidTrieType(options.value_trie_options.trie_type)) {
    LOG(ERROR) << "Invalid underlying trie type for values: "
               << options.value_trie_options.trie_type;
    return nullptr;
  }
  const std::string& key_type = options.key_trie_options.trie_type;
  // The compact tables are indexed by key id, so the key trie must be of a kind accepted here;
  // `BuildTables` checks the ids themselves.
  if (options.compact && key_type != MarisaTrie::kTypeName &&
      key_type != DartsCloneTrie::kTypeName) {
    LOG(ERROR) << "Invalid underlying trie type for compacted dictionary.";
    return nullptr;
  }
  try {
    // A build of values alone has no key ranges to compact, so it takes the basic path even when
    // the compact layout is asked for.
    if (options.compact && !options.build_value_only) {
      return CompactBuilder().Build(options, entries);
    }
    return BasicBuilder().Build(options, entries);
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory while building the dictionary.";
    return nullptr;
  }
}

// Sorts with the options' order (by key when none is given), keeping equal entries in their
// order, and then moves the entries without a key behind all others.
void StaticDictionaryBuilder::BuilderBase::Sort(const Options& options,
                                                std::vector<Entry>* entries) {
  // A custom order may rank entries within a key as it likes, but it must still put the keys in
  // ascending order, or `Prepare` rejects the list.
  if (options.comparator) {
    std::stable_sort(entries->begin(), entries->end(), options.comparator);
  } else {
    std::stable_sort(entries->begin(), entries->end(),
                     [](const Entry& a, const Entry& b) { return a.key < b.key; });
  }
  // An empty key sorts before all others, yet the key ranges must start at index 0 without gaps.
  // Being stable, the move keeps the order just established.
  std::stable_partition(entries->begin(), entries->end(),
                        [](const Entry& entry) { return !entry.key.empty(); });
}

// Groups the sorted entries by key into the trie entries and entry records of the build.
bool StaticDictionaryBuilder::BuilderBase::Prepare(const Options& options,
                                                   const std::vector<Entry>& entries, Layout layout,
                                                   BuildLists* lists) {
  // Only the basic layout packs the first index into 23 bits, so the compact one and builds of
  // values alone are not held to this limit.
  if (layout == Layout::kBasic && !options.build_value_only && entries.size() > kMaxBasicEntries) {
    LogFailedCheck(kEntryLimitCheck);
    return false;
  }
  uint32_t width = 0;
  // Needs a pass of its own, because every value must be fitted to the final width.
  for (const Entry& entry : entries) width = std::max(width, TrimmedLength(entry.value_data));
  lists->value_data_width = width;
  lists->value_entries.reserve(entries.size());
  lists->records.reserve(entries.size());

  // Ids can name at most 511 values of a key, whatever the layout.
  auto emit_key = [&](TextSpan key, uint32_t first, uint32_t count) {
    // The run of keyless entries at the end gets no trie entry and no range, which is not an
    // error.
    if (key.empty()) return true;
    if (!options.build_value_only && count > dictionary_utils::kMaxValuesPerKey) {
      LogFailedCheck(kValueLimitCheck);
      return false;
    }
    // The values are left empty here, for each layout to add what it stores with a key.
    lists->key_entries.push_back({key, {}, 0.0f, 0});
    // Pushed together with the key entry, so that one index serves both lists.
    lists->key_ranges.push_back({first, count});
    return true;
  };

  // Index of the first entry of the current run of equal keys.
  uint32_t key_start = 0;
  for (uint32_t i = 0; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    if (i > 0) {
      const TextSpan previous = entries[i - 1].key;
      const int order = entry.key.compare(previous);
      // A step down is allowed only into the keyless entries at the end. Anywhere else it means
      // the comparator did not sort by key, and the same key could then turn up in two separate
      // runs.
      if (order < 0 && !entry.key.empty()) {
        LOG(ERROR) << "The input entries should be sorted by using key string "
                   << "as the primary key. Error is " << entry.key << " after " << previous;
        return false;
      }
      if (order != 0) {
        // A run is emitted when the next one begins. For the keys a, a, b, index 2 emits a with
        // first 0 and count 2, and the call after the loop emits b with first 2 and count 1.
        if (!emit_key(previous, key_start, i - key_start)) return false;
        key_start = i;
      }
    }
    // The current key is not yet in `key_entries`, so the list's size is the index it will get
    // when its run ends.
    lists->records.push_back({static_cast<uint32_t>(lists->key_entries.size()),
                              static_cast<uint32_t>(lists->value_entries.size()), i - key_start});
    lists->value_entries.push_back({entry.value, {FitValueData(entry.value_data, width)}, 0.0f, 0});
  }
  const uint32_t total = static_cast<uint32_t>(entries.size());
  // No later key closes the last run, so it is closed here.
  if (!emit_key(entries.back().key, key_start, total - key_start)) return false;
  LOG(INFO) << "totally " << lists->key_entries.size() << " keys with "
            << lists->value_entries.size() << " key-value pairs.";
  return true;
}

std::unique_ptr<TrieInterface> StaticDictionaryBuilder::BuilderBase::BuildTrie(
    const TrieOptions& options, int32_t value_size, std::vector<TrieEntry>* trie_entries) {
  std::unique_ptr<TrieBuilderInterface> builder = CreateTrieBuilder(options.trie_type);
  if (builder == nullptr) return nullptr;
  TrieBuilderInterface::Options trie_options;
  trie_options.alphabet = options.alphabet;
  trie_options.wildcard = options.wildcard;
  trie_options.key_order = TrieBuilderInterface::kAlphabetOrder;
  trie_options.value_size = value_size;
  // The builder stores each string's id in its trie entry. Later steps look those up by the index
  // recorded earlier, so they depend on the list keeping its order.
  return builder->Build(trie_options, trie_entries);
}

std::unique_ptr<TrieInterface> StaticDictionaryBuilder::BuilderBase::BuildKeyTrie(
    const Options& options, int32_t value_size, BuildLists* lists) {
  std::unique_ptr<TrieInterface> trie =
      BuildTrie(options.key_trie_options, value_size, &lists->key_entries);
  if (trie == nullptr) {
    LOG(ERROR) << "Failed to build the trie for key set.";
    return nullptr;
  }
  // The keys are distinct, so a trie with fewer would give two keys one id.
  if (trie->GetNumKeys() != lists->key_entries.size()) {
    LOG(ERROR) << "The trie for key set holds " << trie->GetNumKeys() << " of "
               << lists->key_entries.size() << " keys.";
    return nullptr;
  }
  return trie;
}

// Must run after the trie builds, as it copies the ids they assigned. Every entry gets a value id,
// but a keyless entry, or any entry of a build without a key trie, keeps its `entry_id` as it was.
void StaticDictionaryBuilder::BuilderBase::WriteBackIds(const BuildLists& lists, bool has_key_trie,
                                                        std::vector<Entry>* entries) {
  for (size_t i = 0; i < entries->size(); ++i) {
    Entry& entry = (*entries)[i];
    const EntryRecord& record = lists.records[i];
    entry.value_id = lists.value_entries[record.value_index].key_id;
    if (has_key_trie && !entry.key.empty()) {
      entry.entry_id = dictionary_utils::MakeEntryId(lists.key_entries[record.key_index].key_id,
                                                     record.position);
    }
  }
}

// Fills what both layouts share. The compact build then sets its own flag, and `Finish` sets the
// one for fingerprints.
StaticDictionary::Header StaticDictionaryBuilder::BuilderBase::MakeHeader(const Options& options,
                                                                          uint32_t num_entries) {
  StaticDictionary::Header header;
  header.key_trie_type = options.key_trie_options.trie_type;
  header.value_trie_type = options.value_trie_options.trie_type;
  header.num_entries = num_entries;
  header.token_category = options.token_category;
  header.value_only = options.build_value_only ? 1 : 0;
  header.carried_flag = options.carried_flag;
  header.read_only_flag = options.read_only_flag;
  return header;
}

// Only the compact trie kind has dense value ids to index a table with.
bool StaticDictionaryBuilder::BuilderBase::BuildFingerprints(const TrieInterface& value_trie,
                                                             const BuildLists& lists,
                                                             MemoryChunk* table) {
  // This turns down every other kind of value trie, and as `Finish` depends on the table, the
  // whole build then fails.
  if (value_trie.GetTypeName() != MarisaTrie::kTypeName) return false;
  const uint64_t num_values = value_trie.GetNumKeys();
  if (num_values == 0) return true;
  if (!table->Resize(num_values * sizeof(uint16_t)) || table->mutable_data() == nullptr) {
    LOG(ERROR) << "Failed to allocate space for fingerprint table.";
    return false;
  }
  char* bytes = table->mutable_data();
  std::memset(bytes, 0, table->size());
  for (const TrieEntry& value : lists.value_entries) {
    // Keeps the write below inside the table, which has one slot per distinct value.
    if (value.key_id >= num_values) return false;
    const uint16_t fingerprint = Fingerprint(value.key);
    // Value id 3 is written at byte 6. A value that occurs in several entries writes the same
    // fingerprint to the same slot again.
    std::memcpy(bytes + uint64_t{value.key_id} * sizeof(uint16_t), &fingerprint,
                sizeof(fingerprint));
  }
  return true;
}

std::unique_ptr<DictionaryInterface> StaticDictionaryBuilder::BuilderBase::Finish(
    StaticDictionary::Parts parts, const BuildLists& lists) {
  // Has to come before the parts are moved away below, since it reads the value trie and fills a
  // table among them.
  if (!BuildFingerprints(*parts.value_trie, lists, &parts.fingerprints)) {
    LOG(ERROR) << "Failed to build the fingerprint table.";
    return nullptr;
  }
  parts.header.has_fingerprints = 1;
  std::unique_ptr<StaticDictionary> dictionary = StaticDictionary::FromParts(std::move(parts));
  if (dictionary == nullptr) LOG(ERROR) << "The built parts of the dictionary do not agree.";
  return dictionary;
}

std::unique_ptr<DictionaryInterface> StaticDictionaryBuilder::BasicBuilder::Build(
    const Options& options, std::vector<Entry>* entries) {
  Sort(options, entries);
  BuildLists lists;
  if (!Prepare(options, *entries, Layout::kBasic, &lists)) return nullptr;

  StaticDictionary::Parts parts;
  if (!options.build_value_only) {
    for (size_t i = 0; i < lists.key_entries.size(); ++i) {
      const StaticDictionary::Range& range = lists.key_ranges[i];
      // First entry 5 with count 3 gives 5 * 512 + 3 = 2563. The limits checked in `Prepare` keep
      // the count within the low 9 bits and the index within the upper 23.
      const uint32_t packed = (range.first << dictionary_utils::kNumValuesPerKeyBits) | range.count;
      MemoryChunk value;
      if (!value.Resize(kBasicKeyValueSize) || value.mutable_data() == nullptr) {
        throw std::bad_alloc();
      }
      std::memcpy(value.mutable_data(), &packed, sizeof(packed));
      // The ranges must be in place before the key trie is built, because the trie takes its
      // values from these entries.
      lists.key_entries[i].values.push_back(std::move(value));
    }
    parts.key_trie = BuildKeyTrie(options, kBasicKeyValueSize, &lists);
    if (parts.key_trie == nullptr) return nullptr;
  }
  parts.value_trie =
      BuildTrie(options.value_trie_options, kBasicKeyValueSize, &lists.value_entries);
  if (parts.value_trie == nullptr) {
    LOG(ERROR) << "Failed to build the trie for value set.";
    return nullptr;
  }
  WriteBackIds(lists, parts.key_trie != nullptr, entries);
  parts.header = MakeHeader(options, static_cast<uint32_t>(entries->size()));
  // A build of values alone has neither nodes nor payloads, so its tables stay empty.
  if (!options.build_value_only && !BuildTables(*entries, lists, &parts)) {
    LOG(ERROR) << "Failed to build the key value table.";
    return nullptr;
  }
  return Finish(std::move(parts), lists);
}

bool StaticDictionaryBuilder::BasicBuilder::BuildTables(const std::vector<Entry>& entries,
                                                        const BuildLists& lists,
                                                        StaticDictionary::Parts* parts) {
  // Keyless entries are counted too. They fill the end of both tables, where no key's range
  // reaches.
  const uint64_t n = entries.size();
  if (!parts->node_table.Resize(n * sizeof(uint32_t)) ||
      parts->node_table.mutable_data() == nullptr) {
    LOG(ERROR) << "Failed to allocate space for key-value node table.";
    return false;
  }
  if (!parts->payloads.Resize(n) || parts->payloads.mutable_data() == nullptr) {
    LOG(ERROR) << "Failed to allocate space for key-value payload table.";
    return false;
  }
  char* nodes = parts->node_table.mutable_data();
  char* payloads = parts->payloads.mutable_data();
  for (uint64_t i = 0; i < n; ++i) {
    if (!IsPayloadByte(entries[i])) return false;
    // Node i belongs to sorted entry i, the same numbering that the packed ranges use.
    const uint32_t value_id = lists.value_entries[lists.records[i].value_index].key_id;
    std::memcpy(nodes + i * sizeof(uint32_t), &value_id, sizeof(value_id));
    payloads[i] = entries[i].payload.data()[0];
  }
  return true;
}

std::unique_ptr<DictionaryInterface> StaticDictionaryBuilder::CompactBuilder::Build(
    const Options& options, std::vector<Entry>* entries) {
  Sort(options, entries);
  BuildLists lists;
  if (!Prepare(options, *entries, Layout::kCompact, &lists)) return nullptr;
  // Each key gets one empty value, to go with the value size of 0 that the key trie is built with.
  for (TrieEntry& key : lists.key_entries) key.values.emplace_back();

  StaticDictionary::Parts parts;
  parts.key_trie = BuildKeyTrie(options, 0, &lists);
  if (parts.key_trie == nullptr) return nullptr;
  parts.value_trie = BuildTrie(options.value_trie_options,
                               static_cast<int32_t>(lists.value_data_width), &lists.value_entries);
  if (parts.value_trie == nullptr) {
    LOG(ERROR) << "Failed to build the trie for value set.";
    return nullptr;
  }
  // Entry ids are made from the key id and the position within the key, so the renumbering in
  // `BuildTables` does not change them.
  WriteBackIds(lists, true, entries);
  parts.header = MakeHeader(options, static_cast<uint32_t>(entries->size()));
  parts.header.compacted = 1;
  parts.header.value_only = 0;
  if (!BuildTables(*entries, lists, *parts.key_trie, &parts)) {
    LOG(ERROR) << "Failed to build the key value table and index.";
    return nullptr;
  }
  return Finish(std::move(parts), lists);
}

// Renumbers the entries in key id order. Keys with one entry need no index: only the keys with
// more are listed, with where their entries start.
bool StaticDictionaryBuilder::CompactBuilder::BuildTables(const std::vector<Entry>& entries,
                                                          const BuildLists& lists,
                                                          const TrieInterface& key_trie,
                                                          StaticDictionary::Parts* parts) {
  const uint32_t num_keys = static_cast<uint32_t>(lists.key_entries.size());
  // Maps a key id back to its index in `key_entries`; UINT32_MAX marks an id not seen yet.
  std::vector<uint32_t> order(num_keys, UINT32_MAX);
  for (uint32_t i = 0; i < num_keys; ++i) {
    const uint32_t key_id = lists.key_entries[i].key_id;
    // An id out of range or used twice is refused. As there are as many keys as slots, passing
    // this for every key means that each slot is filled.
    if (key_id >= num_keys || order[key_id] != UINT32_MAX) return false;
    order[key_id] = i;
  }
  if (!parts->payloads.Resize(entries.size()) || parts->payloads.mutable_data() == nullptr) {
    LOG(ERROR) << "Failed to allocate space for key-value payload table.";
    return false;
  }
  char* payloads = parts->payloads.mutable_data();
  // The loop below writes payloads for keyed entries only, so the bytes left over for keyless ones
  // stay zero.
  std::memset(payloads, 0, entries.size());

  std::vector<uint32_t> nodes;
  std::vector<uint32_t> listed_keys;
  std::vector<uint32_t> listed_starts;
  nodes.reserve(entries.size());
  uint32_t output = 0;
  for (uint32_t key_id = 0; key_id < num_keys; ++key_id) {
    const StaticDictionary::Range& range = lists.key_ranges[order[key_id]];
    // Say keys 0, 1 and 2 have 3, 2 and 1 entries. Keys 0 and 1 are listed with starts 0 and 3,
    // and key 2 is left out, as its single entry at 5 can be counted back from the end.
    if (range.count > 1) {
      listed_keys.push_back(key_id);
      listed_starts.push_back(output);
    }
    // Reads in sorted order but appends in key id order. Entries of one key stay together and keep
    // their order, so positions within a key remain valid.
    for (uint32_t i = range.first; i < range.first + range.count; ++i) {
      if (!IsPayloadByte(entries[i])) return false;
      nodes.push_back(lists.value_entries[lists.records[i].value_index].key_id);
      payloads[output++] = entries[i].payload.data()[0];
    }
  }
  // An end mark that gives the last listed key a successor. In the example above the lists become
  // 0, 1, 3 and 0, 3, 6, so key 1 has 6 - 3 = 3 entries up to the end, less one for the unlisted
  // key 2, which makes 2.
  listed_keys.push_back(num_keys);
  listed_starts.push_back(output);

  const FlatVector node_vector(nodes);
  MemoryChunkStoragePersister writer(&parts->node_table);
  // The size comparison catches a vector that did not take all the nodes. The writer must be
  // closed successfully before `node_table` counts as complete.
  if (node_vector.size() != nodes.size() || !node_vector.Write(1, &writer) || !writer.Close()) {
    return false;
  }
  parts->range_keys = FlatVector(listed_keys);
  parts->range_starts = FlatVector(listed_starts);
  // The same size test for the two index vectors, with a last check that the trie and the lists
  // agree on the number of keys, which is also the end mark's key.
  return parts->range_keys.size() == listed_keys.size() &&
         parts->range_starts.size() == listed_starts.size() && key_trie.GetNumKeys() == num_keys;
}

}  // namespace i18n_input::engine::hmm
