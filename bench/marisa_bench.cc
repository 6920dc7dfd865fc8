// Our reader of the compact trie images against the trie library's own, on the same mapped image
// of 200,000 keys: exact look-up (bare and through the trie interface), the key of an id,
// predictive walks below short prefixes, and the lattice's way of searching, which extends one
// node by many bytes in turn.
#include <benchmark/benchmark.h>
#include <marisa.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "trie/marisa/marisa_image.h"
#include "trie/marisa/marisa_trie.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr size_t kNumKeys = 200000;

// Words of one to four syllables, the shape of the keyboard's keys.
std::vector<std::string> MakeKeys() {
  static const char* const kOnsets[] = {"",  "b", "p", "m", "f",  "d",  "t",  "n", "l", "g", "k",
                                        "h", "j", "q", "x", "zh", "ch", "sh", "r", "z", "c", "s"};
  static const char* const kRimes[] = {"a",   "o",  "e",   "i",   "u",    "ai",  "ei", "ao",
                                       "ou",  "an", "en",  "ang", "eng",  "ong", "ia", "ie",
                                       "iao", "iu", "ian", "in",  "iang", "ing", "uo", "uan"};
  std::mt19937 random(2024);
  std::set<std::string> keys;
  // The 22 onsets and 24 rimes make 528 combinations, so two syllables already allow up to 278,784
  // strings, and longer keys far more. There is ample room for kNumKeys distinct ones, and the set
  // discards the repeats.
  while (keys.size() < kNumKeys) {
    std::string key;
    for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n) {
      key += kOnsets[random() % std::size(kOnsets)];
      key += kRimes[random() % std::size(kRimes)];
    }
    keys.insert(key);
  }
  std::vector<std::string> shuffled(keys.begin(), keys.end());
  // The set hands the keys over sorted; shuffling keeps the look-up loops from visiting
  // neighbouring keys in turn.
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  return shuffled;
}

// One serialized image feeds all three readers, so they are compared on equal data. Both map calls
// receive the buffer of `bytes`, and the library reads it in place. That string must therefore
// live as long as the readers and not change after the constructor, and the fixture must not be
// copied or moved.
struct Fixture {
  Fixture() : keys(MakeKeys()) {
    marisa::Keyset keyset;
    for (const std::string& key : keys) keyset.push_back(key.data(), key.size());
    marisa::Trie built;
    // Label order arranges sibling nodes by their byte rather than by weight.
    built.build(keyset, MARISA_LABEL_ORDER);
    std::ostringstream stream;
    stream << built;
    bytes = stream.str();
    library.map(bytes.data(), bytes.size());
    ours.Map(bytes.data(), bytes.size());
    // The same image as a trie of the engine: its size, no values, the image.
    const uint64_t header[2] = {bytes.size(), 0};
    MemoryChunk chunk;
    // Sixteen bytes for the two header words, then the image, then eight spare bytes: an image of
    // 1000 bytes needs a chunk of 1024. Zero() has to come before the copies, which leave the
    // spare bytes at zero.
    chunk.Resize(16 + bytes.size() + 8);
    chunk.Zero();
    std::memcpy(chunk.mutable_data(), header, 16);
    std::memcpy(chunk.mutable_data() + 16, bytes.data(), bytes.size());
    trie.Load(chunk);
  }
  std::vector<std::string> keys;
  std::string bytes;
  marisa::Trie library;
  MarisaImage ours;
  MarisaTrie trie;
};

const Fixture& GetFixture() {
  // Allocated once and never destroyed, so its address stays valid for the whole run. The
  // benchmarks fetch it before their timed loops, which keeps the building out of the
  // measurements.
  static const Fixture* fixture = new Fixture();
  return *fixture;
}

// One iteration looks up the whole key list, so the items are iterations times keys and the
// reported rate is per key. Summing the results and passing on the sum keeps the look-ups from
// being optimized away.
void BM_LibraryLookup(benchmark::State& state) {
  const Fixture& f = GetFixture();
  marisa::Agent agent;
  for (auto _ : state) {
    size_t found = 0;
    for (const std::string& key : f.keys) {
      agent.set_query(key.data(), key.size());
      found += f.library.lookup(agent);
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * f.keys.size()));
}
BENCHMARK(BM_LibraryLookup);

void BM_OurLookup(benchmark::State& state) {
  const Fixture& f = GetFixture();
  for (auto _ : state) {
    size_t found = 0;
    uint32_t id;
    for (const std::string& key : f.keys) found += f.ours.Lookup(key, &id);
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * f.keys.size()));
}
BENCHMARK(BM_OurLookup);

void BM_TrieInterfaceLookup(benchmark::State& state) {
  const Fixture& f = GetFixture();
  // Calling through the interface type, on the trie loaded from the chunk with the header, is what
  // sets this apart from the bare look-up above.
  const TrieInterface& trie = f.trie;
  for (auto _ : state) {
    size_t found = 0;
    uint32_t id;
    for (const std::string& key : f.keys) found += trie.Lookup(key.data(), key.size(), &id);
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * f.keys.size()));
}
BENCHMARK(BM_TrieInterfaceLookup);

void BM_LibraryReverseLookup(benchmark::State& state) {
  const Fixture& f = GetFixture();
  marisa::Agent agent;
  for (auto _ : state) {
    size_t bytes = 0;
    // The library numbers n distinct keys from 0 to n - 1, so this loop restores each key once, in
    // the order of ids rather than of f.keys.
    for (size_t id = 0; id < f.keys.size(); ++id) {
      agent.set_query(id);
      f.library.reverse_lookup(agent);
      bytes += agent.key().length();
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * f.keys.size()));
}
BENCHMARK(BM_LibraryReverseLookup);

void BM_TrieInterfaceGetKey(benchmark::State& state) {
  const Fixture& f = GetFixture();
  const TrieInterface& trie = f.trie;
  std::string key;
  for (auto _ : state) {
    size_t bytes = 0;
    for (uint32_t id = 0; id < f.keys.size(); ++id) {
      trie.GetKey(id, &key);
      bytes += key.size();
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * f.keys.size()));
}
BENCHMARK(BM_TrieInterfaceGetKey);

// Every key below each prefix of two bytes that some key starts with.
std::vector<std::string> Prefixes(const Fixture& f) {
  std::set<std::string> prefixes;
  // A key of one byte, such as "a", is kept whole and becomes a prefix of its own. Its walk
  // overlaps those of longer prefixes: "ai" is found below both "a" and "ai".
  for (const std::string& key : f.keys) prefixes.insert(key.substr(0, 2));
  return {prefixes.begin(), prefixes.end()};
}

void BM_LibraryPredictive(benchmark::State& state) {
  const Fixture& f = GetFixture();
  const std::vector<std::string> prefixes = Prefixes(f);
  marisa::Agent agent;
  size_t found = 0;
  for (auto _ : state) {
    for (const std::string& prefix : prefixes) {
      // Setting the query starts a new search; each call in the loop then yields one more match,
      // until false ends it.
      agent.set_query(prefix.data(), prefix.size());
      while (f.library.predictive_search(agent)) ++found;
    }
  }
  benchmark::DoNotOptimize(found);
  // `found` grows over all iterations, so it is already the total of matches and is not multiplied
  // by the iteration count.
  state.SetItemsProcessed(static_cast<int64_t>(found));
}
BENCHMARK(BM_LibraryPredictive);

void BM_OurPredictive(benchmark::State& state) {
  const Fixture& f = GetFixture();
  const std::vector<std::string> prefixes = Prefixes(f);
  MarisaAgent agent;
  size_t found = 0;
  for (auto _ : state) {
    for (const std::string& prefix : prefixes) {
      // Follows the same protocol as the library's agent: a new query restarts the walk, and the
      // agent carries the position between calls.
      agent.set_query(prefix);
      while (f.ours.resumable_predictive_search(&agent)) ++found;
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(static_cast<int64_t>(found));
}
BENCHMARK(BM_OurPredictive);

// Each key is reached as a lattice search reaches it: one extension a byte, each byte tried
// against every letter first, as the lattice offers its alternatives.
void BM_LatticeExtensions(benchmark::State& state) {
  const Fixture& f = GetFixture();
  TrieInterface::IteratorPtr iterator = f.trie.NewIterator(TrieInterface::kExactMatch);
  size_t steps = 0;
  for (auto _ : state) {
    // Every sixteenth key is enough: 12,500 of the 200,000 per iteration.
    for (size_t i = 0; i < f.keys.size(); i += 16) {
      const std::string& key = f.keys[i];
      iterator->Reset();
      for (const char byte : key) {
        for (char other = 'a'; other <= 'z'; ++other) {
          if (other == byte) continue;
          // A successful trial is popped, so that the next letter is tried from the same node. A
          // failed one is not, so this relies on a failed Extend leaving the iterator where it
          // was.
          if (iterator->Extend(&other, 1)) iterator->Pop();
          ++steps;
        }
        // This extension is kept and moves one byte down the key. With the 25 trials before it,
        // each byte counts 26 steps, so "zhang" makes 130; the pops are not counted.
        if (!iterator->Extend(&byte, 1)) break;
        ++steps;
      }
    }
  }
  benchmark::DoNotOptimize(steps);
  state.SetItemsProcessed(static_cast<int64_t>(steps));
}
BENCHMARK(BM_LatticeExtensions);

}  // namespace
}  // namespace i18n_input::engine::hmm
