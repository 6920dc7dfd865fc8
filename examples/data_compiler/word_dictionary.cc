/*
 * Packs word entries into a static dictionary image. The entries are first sorted by key and cost
 * and cut down to the limit of each key; the later steps rely on that order to count keys and to
 * pick the value data that the entries of a word share.
 */
#include "examples/data_compiler/word_dictionary.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "base/log_sink.h"
#include "dictionary/static_dictionary_builder.h"
#include "examples/data_compiler/compiled_data.h"
#include "token/token_key.h"

namespace i18n_input::engine::hmm::examples {
namespace {

// The low byte takes the cost index and the next three the low 24 bits of the model id. Index 5
// with id 0x010203 gives 0x01020305, stored as the bytes 05 03 02 01 and four zeros.
std::string ValueData(const WordEntry& entry) {
  const uint64_t value =
      uint64_t{CostIndex(entry.value_cost)} | uint64_t{entry.language_model_id & 0xFFFFFF} << 8;
  std::string bytes(8, '\0');
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

// Keeps the cheapest `kMaxWordsPerKey` words of each key and one entry per key and word.
size_t LimitWordsPerKey(std::vector<WordEntry>* entries) {
  // Sorting puts equal keys side by side, cheapest total cost first, so the first entry met for a
  // key and text is the one to keep. Ties stay in input order.
  std::stable_sort(entries->begin(), entries->end(), [](const WordEntry& a, const WordEntry& b) {
    if (a.key != b.key) return a.key < b.key;
    return a.entry_cost + a.value_cost < b.entry_cost + b.value_cost;
  });
  std::vector<WordEntry> kept;
  kept.reserve(entries->size());
  std::unordered_set<std::string> texts_of_key;
  std::string key;
  for (size_t i = 0; i < entries->size(); ++i) {
    WordEntry& entry = (*entries)[i];
    if (i == 0 || entry.key != key) {
      // A copy, because the entry's own key is moved away with it when it is kept.
      key = entry.key;
      texts_of_key.clear();
    }
    // The set holds just the texts kept for this key, so its size is the number of words kept so
    // far.
    if (texts_of_key.size() < kMaxWordsPerKey && texts_of_key.insert(entry.text).second) {
      kept.push_back(std::move(entry));
    }
  }
  // Counts repeated texts of a key as well as words past the limit, and must be taken before
  // `entries` is replaced.
  const size_t dropped = entries->size() - kept.size();
  *entries = std::move(kept);
  return dropped;
}

}  // namespace

std::string BuildWordDictionary(std::vector<WordEntry> entries, uint32_t token_category,
                                WordDictionaryStats* stats) {
  const size_t dropped = LimitWordsPerKey(&entries);
  // All entries of one word carry the value data of its first entry.
  std::unordered_map<std::string, std::string> value_data;
  // Both vectors get their final size up front, so the payload strings that `built` is filled from
  // don't move before the build.
  std::vector<std::string> payloads(entries.size());
  std::vector<DictionaryBuilderInterface::Entry> built(entries.size());
  size_t keys = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const WordEntry& entry = entries[i];
    if (i == 0 || entries[i - 1].key != entry.key) ++keys;
    // Entries come in key order, so a word under keys "a" and "b" takes the data of its "a" entry.
    // References to map values stay valid when later insertions rehash the map.
    const std::string& data = value_data.try_emplace(entry.text, ValueData(entry)).first->second;
    payloads[i] = std::string(1, static_cast<char>(CostIndex(entry.entry_cost)));
    built[i].key = TextSpan(entry.key);
    built[i].value = TextSpan(entry.text);
    built[i].payload = ChunkOf(payloads[i]);
    built[i].value_data = ChunkOf(data);
  }
  DictionaryBuilderInterface::Options options;
  options.key_trie_options.trie_type = "MarisaTrie";
  options.value_trie_options.trie_type = "MarisaTrie";
  options.token_category = token_category;
  // Declared outside the block so that it outlives the log capture.
  std::unique_ptr<DictionaryInterface> dictionary;
  {
    const ScopedLogCapture quiet;  // the builder reports what it built
    dictionary = StaticDictionaryBuilder().Build(options, &built);
  }
  // Filled in even when the build fails; `entries` is the number left after the limit.
  if (stats != nullptr) *stats = {entries.size(), keys, dropped};
  return dictionary == nullptr ? std::string() : SavedImage(*dictionary);
}

std::string TokenKeyOf(const std::vector<uint32_t>& ids) {
  std::string key;
  for (const uint32_t id : ids) AppendTokenKey(id, &key);
  return key;
}

}  // namespace i18n_input::engine::hmm::examples
