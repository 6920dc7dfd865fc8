// Building a static dictionary of 350,000 entries, and loading dictionaries of growing size
// from a mapped file: a load reads the image in place, so its time does not grow with the size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dictionary/dictionary_interface.h"
#include "dictionary/static_dictionary.h"
#include "storage/memory_chunk.h"
#include "storage/mmap.h"
#include "storage/persister.h"
#include "tests/support/test_files.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr size_t kBuildEntries = 350000;

// Entries shaped like a keyboard lexicon: syllable keys, most with one word and some with
// several, words that several keys share, a one-byte score and a little value data.
struct Lexicon {
  // The fixed seed makes a given size yield the same entries on every run, so the basic and the
  // compacted form are measured on equal input.
  explicit Lexicon(size_t size) {
    // The empty onset lets different draws spell one key: "x" + "ian" and "x" + "i" followed by ""
    // + "an" both give "xian", and they share one count below.
    static const char* const kOnsets[] = {"",   "b",  "p", "m", "f", "d", "t", "n",
                                          "l",  "g",  "k", "h", "j", "q", "x", "zh",
                                          "ch", "sh", "r", "z", "c", "s", "y", "w"};
    static const char* const kRimes[] = {"a",  "o",  "e",   "i",   "u",   "ai",  "ei", "ao",
                                         "ou", "an", "en",  "ang", "eng", "ong", "ia", "ie",
                                         "iu", "in", "ing", "uo",  "un",  "ui",  "er", "ian"};
    std::mt19937 random(350);
    std::map<std::string, int> values_of_key;
    while (keys.size() < size) {
      std::string key;
      for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n) {
        key += kOnsets[random() % std::size(kOnsets)];
        key += kRimes[random() % std::size(kRimes)];
      }
      // A key keeps at most 40 entries. The two tables give at most 576 one-syllable keys, while
      // about a quarter of the draws have one syllable, some 87,500 for 350,000 entries, so
      // without the cap each would gather about 150. A dropped draw adds nothing and the loop
      // draws again until the size is reached.
      if (++values_of_key[key] > 40) continue;
      // Drawn from size / 2 + 1 words, so a word serves about two entries on average: 350,000
      // entries share at most 175,001 words.
      std::string value = "w" + std::to_string(random() % (size / 2 + 1));
      keys.push_back(std::move(key));
      values.push_back(std::move(value));
    }
  }

  // Builds a new vector on each call, because the builder takes its entries through a mutable
  // pointer and the lexicon has to stay usable for the next build.
  std::vector<DictionaryBuilderInterface::Entry> Entries() const {
    std::vector<DictionaryBuilderInterface::Entry> entries(keys.size());
    MemoryChunk payload;
    payload.Resize(1);
    payload.mutable_data()[0] = 7;
    MemoryChunk value_data;
    value_data.Resize(2);
    value_data.mutable_data()[0] = 1;
    value_data.mutable_data()[1] = 2;
    for (size_t i = 0; i < keys.size(); ++i) {
      entries[i].key = keys[i];
      entries[i].value = values[i];
      entries[i].payload = payload;
      entries[i].value_data = value_data;
    }
    return entries;
  }

  // Parallel to `values`: keys[i] and values[i] make one entry, so both must grow together.
  std::vector<std::string> keys;
  std::vector<std::string> values;
};

DictionaryBuilderInterface::Options Options(bool compact) {
  DictionaryBuilderInterface::Options options;
  options.key_trie_options.trie_type = "MarisaTrie";
  options.value_trie_options.trie_type = "MarisaTrie";
  options.compact = compact;
  return options;
}

void BM_Build(benchmark::State& state) {
  const Lexicon lexicon(kBuildEntries);
  const bool compact = state.range(0) != 0;
  for (auto _ : state) {
    // Filling the entries is kept off the clock; only the work from the build call on is timed.
    state.PauseTiming();
    std::vector<DictionaryBuilderInterface::Entry> entries = lexicon.Entries();
    state.ResumeTiming();
    auto dictionary = BuildWithRegisteredBuilder("StaticDictionary", Options(compact), &entries);
    if (dictionary == nullptr) state.SkipWithError("the build failed");
    benchmark::DoNotOptimize(dictionary.get());
  }
  state.SetLabel(compact ? "compacted" : "basic");
}
// The count is fixed at three since one build of this size is long.
BENCHMARK(BM_Build)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// A dictionary's image in a file of its own, mapped for reading.
class MappedImage {
 public:
  // A failure at any step returns early and leaves the chunk empty, which the caller detects by
  // its size of 0.
  MappedImage(size_t size, bool compact) {
    const Lexicon lexicon(size);
    std::vector<DictionaryBuilderInterface::Entry> entries = lexicon.Entries();
    auto dictionary = BuildWithRegisteredBuilder("StaticDictionary", Options(compact), &entries);
    MemoryChunk bytes;
    MemoryChunkStoragePersister writer(&bytes);
    if (dictionary == nullptr || !dictionary->Save(&writer)) return;
    const std::string path = dir_.File("image");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is mapped.
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    auto mapping = std::make_unique<FileMMap>(path);
    int32_t status = 0;
    if (!mapping->Map(kMMapReadOnly, &status)) return;
    chunk_ = MemoryChunk(std::move(mapping));
  }

  const MemoryChunk& chunk() const { return chunk_; }

 private:
  // Declared before the chunk so that it is destroyed after it: the mapping goes first, then the
  // directory that holds its file.
  engine::testing::ScopedTempDir dir_;
  MemoryChunk chunk_;
};

void BM_Load(benchmark::State& state) {
  const bool compact = state.range(1) != 0;
  const MappedImage image(static_cast<size_t>(state.range(0)), compact);
  if (image.chunk().size() == 0) {
    state.SkipWithError("no image");
    return;
  }
  for (auto _ : state) {
    StaticDictionary dictionary;
    const uint64_t consumed = dictionary.Load(image.chunk());
    // A load counts as good only if it consumed the whole image; a smaller count, 0 included,
    // marks the run as failed.
    if (consumed != image.chunk().size()) state.SkipWithError("the load failed");
    benchmark::DoNotOptimize(consumed);
  }
  state.counters["image_bytes"] = static_cast<double>(image.chunk().size());
  state.SetLabel(compact ? "compacted" : "basic");
}
BENCHMARK(BM_Load)->ArgsProduct({{10000, 100000, 350000}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace i18n_input::engine::hmm
