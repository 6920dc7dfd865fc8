// The expansion of one decoded token, which the token decoders pay on every token of every
// keystroke: each expander kind alone over 20,000 sources of three targets each, and the chain
// that merges a primary and a secondary expander.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "storage/memory_chunk.h"
#include "tests/storage/image_test_util.h"
#include "token/expander/direct_mapping_token_expander.h"
#include "token/expander/in_memory_token_expander.h"
#include "token/expander/token_expander_factory.h"
#include "token/expander/token_expander_manager.h"
#include "token/expander/trie_token_expander.h"
#include "tools/token/token_expander_writer.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr uint32_t kSources = 20000;
constexpr uint32_t kTargetsPerSource = 3;

proto::TokenExpanderMetaData Metadata(int32_t type) {
  proto::TokenExpanderMetaData metadata;
  metadata.set_type(static_cast<proto::TokenExpanderMetaData::ExpanderType>(type));
  metadata.set_category(kAnyCategory);
  metadata.set_language(kAnyLanguage);
  return metadata;
}

// Source i expands to targets 3i, 3i + 1, 3i + 2 with score indices 0, 1, 2.
std::string Image(const std::string& kind, int32_t type) {
  if (kind == TrieTokenExpander::kTypeName) {
    std::vector<TrieExpanderSource> sources;
    for (uint32_t i = 0; i < kSources; ++i) {
      TrieExpanderSource source{i + 1, {}};
      for (uint32_t t = 0; t < kTargetsPerSource; ++t) {
        source.targets.emplace_back(kTargetsPerSource * i + t, t);
      }
      sources.push_back(std::move(source));
    }
    return TrieTokenExpanderImage(Metadata(type), sources);
  }
  if (kind == InMemoryTokenExpander::kTypeName) {
    std::vector<InMemoryExpanderSource> sources;
    for (uint32_t i = 0; i < kSources; ++i) {
      InMemoryExpanderSource source{i + 1, {}};
      for (uint32_t t = 0; t < kTargetsPerSource; ++t) {
        source.targets.emplace_back(kTargetsPerSource * i + t, -static_cast<float>(t));
      }
      sources.push_back(std::move(source));
    }
    return InMemoryTokenExpanderImage(Metadata(type), sources);
  }
  // One run from index 1: slot i - 1 of each source is an indirection to its three targets.
  DirectMappingTables tables;
  tables.key_ids = {1, kSources + 1};
  tables.start_positions = {0, kSources};
  for (uint32_t i = 0; i < kSources; ++i) {
    tables.expansions.push_back(DirectMappingTokenExpander::kIndirectionBit |
                                (kSources + kTargetsPerSource * i));
    tables.scores.push_back(kTargetsPerSource);
  }
  for (uint32_t i = 0; i < kSources * kTargetsPerSource; ++i) {
    tables.expansions.push_back(i);
    tables.scores.push_back(static_cast<uint8_t>(i % kTargetsPerSource));
  }
  return DirectMappingTokenExpanderImage(Metadata(type), tables);
}

struct LoadedExpander {
  std::string image;
  std::unique_ptr<TokenExpanderInterface> expander;
};

LoadedExpander Load(const std::string& kind, int32_t type) {
  LoadedExpander loaded{Image(kind, type), CreateTokenExpander(kind)};
  loaded.expander->Load(engine::testing::ChunkOf(loaded.image));
  return loaded;
}

const char* const kKinds[] = {TrieTokenExpander::kTypeName, InMemoryTokenExpander::kTypeName,
                              DirectMappingTokenExpander::kTypeName};

void BM_ExpandOneToken(benchmark::State& state) {
  const LoadedExpander loaded = Load(kKinds[state.range(0)], 1);
  state.SetLabel(kKinds[state.range(0)]);
  const TokenExpanderInterface::IteratorPtr iterator = loaded.expander->NewIterator();
  TokenValue source;
  TokenValue target;
  float score;
  uint32_t id = 0;
  for (auto _ : state) {
    source.id = id % kSources + 1;
    ++id;
    iterator->Expand(source);
    for (; !iterator->Done(); iterator->Next()) iterator->GetValue(&target, &score);
    benchmark::DoNotOptimize(target);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExpandOneToken)->DenseRange(0, 2);

// A trie expander's three targets of a source, each expanded again by a direct-mapping one: nine
// results in all.
void BM_ChainPrimaryAndSecondary(benchmark::State& state) {
  const LoadedExpander primary = Load(TrieTokenExpander::kTypeName, 1);
  const LoadedExpander secondary = Load(DirectMappingTokenExpander::kTypeName, 2);
  std::vector<TokenExpanderInterface::IteratorPtr> members;
  members.push_back(primary.expander->NewIterator());
  members.push_back(secondary.expander->NewIterator());
  TokenExpanderManager::ManagerIterator iterator(std::move(members));
  TokenValue source;
  TokenValue target;
  float score;
  uint32_t id = 0;
  for (auto _ : state) {
    // Sources whose targets are sources of the secondary too.
    source.id = id % (kSources / kTargetsPerSource) + 1;
    ++id;
    iterator.Expand(source);
    for (; !iterator.Done(); iterator.Next()) iterator.GetValue(&target, &score);
    benchmark::DoNotOptimize(target);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChainPrimaryAndSecondary);

}  // namespace
}  // namespace i18n_input::engine::hmm
