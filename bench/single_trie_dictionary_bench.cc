// Loading single-trie dictionaries of growing size from a mapped file, and exact look-ups in
// one: a load reads the image in place, so its time does not grow with the size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dictionary/single_trie_static_dictionary.h"
#include "storage/memory_chunk.h"
#include "storage/mmap.h"
#include "tests/support/test_files.h"
#include "tools/dictionary/single_trie_dictionary_writer.h"

namespace i18n_input::engine::hmm {
namespace {

// Keys of two to eight letters, about one in five its own only word, the others with one to
// three words that several keys share, and a one-byte cost record per word.
std::vector<SingleTrieEntry> Entries(size_t size) {
  std::mt19937 random(116);
  std::map<std::string, int> seen;
  std::vector<SingleTrieEntry> entries;
  while (entries.size() < size) {
    std::string key;
    for (int n = 2 + static_cast<int>(random() % 7); n > 0; --n) key += 'a' + random() % 26;
    if (seen[key]++ != 0) continue;
    if (random() % 5 == 0) {
      entries.push_back({key, key, 1, "\x20"});
      continue;
    }
    for (int n = 1 + static_cast<int>(random() % 3); n > 0; --n) {
      entries.push_back({key, "w" + std::to_string(random() % (size / 2 + 1)), 2, "\x40"});
    }
  }
  return entries;
}

// A dictionary's image in a file of its own, mapped for reading.
class MappedImage {
 public:
  MappedImage(size_t size, bool compacted) : entries_(Entries(size)) {
    SingleTrieImageOptions options;
    options.compacted = compacted;
    options.identity_entries = true;
    const std::string image = SingleTrieDictionaryImage(entries_, options);
    if (image.empty()) return;
    const std::string path = dir_.File("image");
    std::ofstream(path, std::ios::binary)
        .write(image.data(), static_cast<std::streamsize>(image.size()));
    auto mapping = std::make_unique<FileMMap>(path);
    int32_t status = 0;
    if (!mapping->Map(kMMapReadOnly, &status)) return;
    chunk_ = MemoryChunk(std::move(mapping));
  }

  const MemoryChunk& chunk() const { return chunk_; }
  const std::vector<SingleTrieEntry>& entries() const { return entries_; }

 private:
  std::vector<SingleTrieEntry> entries_;
  engine::testing::ScopedTempDir dir_;
  MemoryChunk chunk_;
};

void BM_Load(benchmark::State& state) {
  const bool compacted = state.range(1) != 0;
  const MappedImage image(static_cast<size_t>(state.range(0)), compacted);
  if (image.chunk().size() == 0) {
    state.SkipWithError("no image");
    return;
  }
  for (auto _ : state) {
    SingleTrieStaticDictionary dictionary;
    const uint64_t consumed = dictionary.Load(image.chunk());
    if (consumed != image.chunk().size()) state.SkipWithError("the load failed");
    benchmark::DoNotOptimize(consumed);
  }
  state.counters["image_bytes"] = static_cast<double>(image.chunk().size());
  state.SetLabel(compacted ? "compacted" : "basic");
}
BENCHMARK(BM_Load)->ArgsProduct({{10000, 100000, 350000}, {0, 1}})->Unit(benchmark::kMicrosecond);

// One exact look-up of a key with all its entries read, keys taken in a fixed random order.
void BM_ExactLookUp(benchmark::State& state) {
  const bool compacted = state.range(0) != 0;
  const MappedImage image(100000, compacted);
  SingleTrieStaticDictionary dictionary;
  if (dictionary.Load(image.chunk()) == 0) {
    state.SkipWithError("the load failed");
    return;
  }
  std::vector<const std::string*> keys;
  for (const SingleTrieEntry& entry : image.entries()) keys.push_back(&entry.key);
  std::shuffle(keys.begin(), keys.end(), std::mt19937(5));
  auto iterator = dictionary.NewKeyIterator(DictionaryInterface::kExactMatch);
  std::string value;
  MemoryChunk payload;
  size_t next = 0;
  for (auto _ : state) {
    const std::string& key = *keys[next++ % keys.size()];
    iterator->Reset();
    iterator->Extend(key.data(), key.size());
    for (; !iterator->Done(); iterator->Next()) {
      iterator->GetValue(&value);
      iterator->GetPayload(&payload);
      benchmark::DoNotOptimize(value.data());
    }
  }
  state.SetLabel(compacted ? "compacted" : "basic");
}
BENCHMARK(BM_ExactLookUp)->Arg(0)->Arg(1);

}  // namespace
}  // namespace i18n_input::engine::hmm
