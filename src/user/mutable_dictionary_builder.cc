/*
 * Builds a mutable dictionary by making empty parts and then inserting the entries one at a time
 * through the dictionary's own editor. `Build` runs its work inside `Guarded`, which sorts the
 * caller's list and turns `std::bad_alloc` into null. Within it the sizes are checked, the tries
 * and tables are made, the dictionary takes them over, and `Fill` inserts. The value and record
 * widths chosen here have to agree with what the editor later writes.
 */
#include "user/mutable_dictionary_builder.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <utility>

#include "base/callback.h"
#include "proto/mutable_dictionary_metadata.pb.h"
#include "storage/p_table.h"
#include "storage/phrase_table.h"
#include "trie/trie_builder_interface.h"
#include "trie/trie_factory.h"
#include "user/mutable_dictionary.h"
#include "user/mutable_dictionary_interface.h"
#include "user/single_trie_mutable_dictionary.h"
#include "user/single_trie_parts.h"

namespace i18n_input::engine::hmm {
namespace {

using mutable_dictionary::kFingerprintSize;
using mutable_dictionary::kRangeWordSize;
using Entry = DictionaryBuilderInterface::Entry;
using Options = DictionaryBuilderInterface::Options;

DictionaryBuilderInterface* NewMutableDictionaryBuilder() { return new MutableDictionaryBuilder; }

DictionaryBuilderInterface* NewSingleTrieMutableDictionaryBuilder() {
  return new SingleTrieMutableDictionaryBuilder;
}

constexpr char kBuilderHeader[] = "user/mutable_dictionary_builder.h";

// A permanent callback does not delete itself after a run, so one registration can make any number
// of builders.
const DictionaryBuilderRegisterer::Registration kBuilder =
    DictionaryBuilderRegisterer::Register(MutableDictionaryBuilder::kClassName, kBuilderHeader,
                                          NewPermanentCallback(&NewMutableDictionaryBuilder));
const DictionaryBuilderRegisterer::AliasRegistration kBuilderAlias =
    DictionaryBuilderRegisterer::RegisterAlias(MutableDictionaryBuilder::kClassName, kBuilderHeader,
                                               MutableDictionary::kClassName);
const DictionaryBuilderRegisterer::Registration kSingleTrieBuilder =
    DictionaryBuilderRegisterer::Register(
        SingleTrieMutableDictionaryBuilder::kClassName, kBuilderHeader,
        NewPermanentCallback(&NewSingleTrieMutableDictionaryBuilder));
const DictionaryBuilderRegisterer::AliasRegistration kSingleTrieBuilderAlias =
    DictionaryBuilderRegisterer::RegisterAlias(SingleTrieMutableDictionaryBuilder::kClassName,
                                               kBuilderHeader,
                                               SingleTrieMutableDictionary::kClassName);

// The largest record or node value that the metadata's 32-bit sizes can describe with room for
// the ids and range words in front.
constexpr uint32_t kMaxPartSize = std::numeric_limits<int32_t>::max() - 16;

// An empty trie of the block's kind whose values are `value_size` bytes long.
std::unique_ptr<TrieInterface> BuildEmptyTrie(const DictionaryBuilderInterface::TrieOptions& block,
                                              int32_t value_size) {
  std::unique_ptr<TrieBuilderInterface> builder = CreateTrieBuilder(block.trie_type);
  if (builder == nullptr) return nullptr;
  TrieBuilderInterface::Options options;
  options.alphabet = block.alphabet;
  options.wildcard = block.wildcard;
  options.key_order = TrieBuilderInterface::kAlphabetOrder;
  options.inner_type_name = block.inner_trie_type;
  options.value_size = value_size;
  // The trie is built from no entries because its values locate lists in the slot table, which
  // exist only once the editor has inserted something.
  std::vector<TrieBuilderInterface::Entry> no_entries;
  return builder->Build(options, &no_entries);
}

std::unique_ptr<PTable> NewSlotTable() {
  auto slots = std::make_unique<PTable>();
  // A table whose `Init` fails is dropped here, so callers need to test only for null.
  return slots->Init() ? std::move(slots) : nullptr;
}

std::unique_ptr<PhraseTableInterface> NewRecordTable(uint64_t record_size) {
  // The narrowing loses nothing because `HasSoundSizes` has run: a payload is at most 2147483631
  // bytes, which leaves 16 for what stands in front of it.
  auto records = std::make_unique<FixedPhraseTable>(static_cast<uint32_t>(record_size));
  return records->Init() ? std::move(records) : nullptr;
}

// The entry count is not set here; for `MutableDictionary` the editor raises it by one for each
// new entry that `Fill` inserts. `key_record_extended` stays false, in line with a key trie whose
// values are just a range word.
proto::MutableDictionaryMetaData MakeMetadata(const Options& options) {
  proto::MutableDictionaryMetaData metadata;
  metadata.set_payload_size(static_cast<int32_t>(options.payload_size));
  metadata.set_value_record_size(static_cast<int32_t>(options.value_data_size));
  metadata.set_key_record_extended(false);
  metadata.set_value_record_extended(options.value_fingerprints);
  metadata.set_token_category(static_cast<int32_t>(options.token_category));
  return metadata;
}

// Has to pass before any part is made, since the sizes are then cast to `int32_t`. A payload size
// of 2147483631 passes and 2147483632 does not.
bool HasSoundSizes(const Options& options) {
  return options.payload_size <= kMaxPartSize && options.value_data_size <= kMaxPartSize;
}

// The chunk to hand to the editor: an empty one where the dictionary keeps nothing is the same as
// none, and is not given.
const MemoryChunk* Given(const MemoryChunk& chunk, uint32_t width) {
  // With a width of 4 an empty chunk is still passed on, and the editor of `MutableDictionary`
  // refuses it because 0 is not 4. With a width of 0 it becomes null, which that editor takes as
  // nothing given.
  return chunk.size() == 0 && width == 0 ? nullptr : &chunk;
}

// Inserts the sorted entries into a new dictionary; null when it is not loaded or refuses one.
std::unique_ptr<DictionaryInterface> Fill(std::unique_ptr<MutableDictionaryInterface> dictionary,
                                          const Options& options, std::vector<Entry>* entries) {
  DictionaryInterface::EditorPtr editor = dictionary->NewEditor();
  if (editor == nullptr) return nullptr;
  for (const Entry& entry : *entries) {
    if (!editor->Insert(entry.key, entry.value, Given(entry.payload, options.payload_size),
                        Given(entry.value_data, options.value_data_size))) {
      return nullptr;
    }
  }
  // The editor works on the dictionary through a raw pointer, so it goes before the dictionary is
  // handed over. On the early return scope gives the same order, as locals are destroyed before
  // parameters.
  editor.reset();
  return dictionary;
}

// Runs a build, turning a lack of memory into a failed one.
template <typename Build>
std::unique_ptr<DictionaryInterface> Guarded(std::vector<Entry>* entries, Build build) {
  if (entries == nullptr) return nullptr;
  // The order decides what lasts in a `MutableDictionary`: value data sits in the value's node, so
  // when two keys share a value, the data of the later key overwrites that of the earlier one.
  std::sort(entries->begin(), entries->end(), CompareBuilderEntries);
  try {
    return build();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

bool CompareBuilderEntries(const Entry& a, const Entry& b) {
  // The value counts only between equal keys: ("a", "z") comes before ("ab", "a"). Two equal pairs
  // give false both ways, as `std::sort` requires.
  const int order = a.key.compare(b.key);
  return order != 0 ? order < 0 : a.value.compare(b.value) < 0;
}

std::unique_ptr<DictionaryInterface> MutableDictionaryBuilder::Build(const Options& options,
                                                                     std::vector<Entry>* entries) {
  return Guarded(entries, [&]() -> std::unique_ptr<DictionaryInterface> {
    if (!HasSoundSizes(options)) return nullptr;
    // A value node holds its range word, the fingerprint if values keep one, and the value data.
    // The width is fixed when the trie is built, so it has to match the node size of the
    // dictionary's layout.
    const uint64_t value_node_size = kRangeWordSize + options.value_data_size +
                                     (options.value_fingerprints ? kFingerprintSize : 0);
    // The payload widens only the key side: a key record is a value node id followed by the
    // payload, while a value record is a key node id alone.
    MutableDictionary::Side key_side{
        BuildEmptyTrie(options.key_trie_options, static_cast<int32_t>(kRangeWordSize)),
        NewSlotTable(), NewRecordTable(kRangeWordSize + options.payload_size)};
    MutableDictionary::Side value_side{
        BuildEmptyTrie(options.value_trie_options, static_cast<int32_t>(value_node_size)),
        NewSlotTable(), NewRecordTable(kRangeWordSize)};
    if (!key_side.complete() || !value_side.complete()) return nullptr;
    auto dictionary = std::make_unique<MutableDictionary>(
        MakeMetadata(options), std::move(key_side), std::move(value_side));
    return Fill(std::move(dictionary), options, entries);
  });
}

std::unique_ptr<DictionaryInterface> SingleTrieMutableDictionaryBuilder::Build(
    const Options& options, std::vector<Entry>* entries) {
  return Guarded(entries, [&]() -> std::unique_ptr<DictionaryInterface> {
    if (!HasSoundSizes(options)) return nullptr;
    // Every node value has room for the fingerprint, whether values keep one or not: the
    // editor writes all of them at that length.
    std::unique_ptr<TrieInterface> trie =
        BuildEmptyTrie(options.key_trie_options, single_trie::kNodeValueSize);
    std::unique_ptr<PTable> slots = NewSlotTable();
    std::unique_ptr<PhraseTableInterface> records =
        NewRecordTable(single_trie::kRecordHeaderSize + options.payload_size);
    // Tested before the moves below, so the dictionary is never made over a null part.
    if (trie == nullptr || slots == nullptr || records == nullptr) return nullptr;
    auto dictionary = std::make_unique<SingleTrieMutableDictionary>(
        MakeMetadata(options), std::move(trie), std::move(slots), std::move(records));
    return Fill(std::move(dictionary), options, entries);
  });
}

}  // namespace i18n_input::engine::hmm
