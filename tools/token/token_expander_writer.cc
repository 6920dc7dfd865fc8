#include "tools/token/token_expander_writer.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "storage/flat_vector.h"
#include "storage/framing.h"
#include "storage/memory_chunk.h"
#include "storage/persister.h"
#include "trie/trie_builder_interface.h"
#include "trie/trie_factory.h"

namespace i18n_input::engine::hmm {
namespace {

void PadTo8(std::string* bytes) { bytes->resize((bytes->size() + 7) / 8 * 8, '\0'); }

template <typename T>
void Append(std::string* bytes, T value) {
  bytes->append(reinterpret_cast<const char*>(&value), sizeof(value));
}

MemoryChunk U32Chunk(uint32_t value) {
  MemoryChunk chunk;
  chunk.Resize(sizeof(value));
  std::memcpy(chunk.mutable_data(), &value, sizeof(value));
  return chunk;
}

std::string ChunkBytes(const MemoryChunk& chunk) {
  return chunk.size() == 0 ? std::string() : std::string(chunk.data(), chunk.size());
}

// The bytes that `write` sends to a persister.
template <typename Write>
std::string Written(Write write) {
  MemoryChunk chunk;
  MemoryChunkStoragePersister persister(&chunk);
  if (!write(&persister)) return "";
  return ChunkBytes(chunk);
}

// A u64 size, then the bytes and zero padding to 8.
void AppendSizedTable(std::string* bytes, const void* data, uint64_t size) {
  Append(bytes, size);
  bytes->append(static_cast<const char*>(data), size);
  PadTo8(bytes);
}

}  // namespace

std::string ExpanderMetadataField(const proto::TokenExpanderMetaData& metadata) {
  const std::string serialized = metadata.SerializeAsString();
  std::string field;
  Append(&field, static_cast<uint32_t>(serialized.size()));
  field += serialized;
  PadTo8(&field);
  return field;
}

std::string TrieTokenExpanderImage(const proto::TokenExpanderMetaData& metadata,
                                   const std::vector<TrieExpanderSource>& sources,
                                   const std::string& inner_type_name) {
  // Keys in byte order, which every inner kind accepts.
  std::vector<std::pair<std::string, const TrieExpanderSource*>> keyed;
  for (const TrieExpanderSource& source : sources) {
    std::string key;
    AppendVarint32(&key, source.source_id);
    keyed.emplace_back(std::move(key), &source);
  }
  std::sort(keyed.begin(), keyed.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<TrieBuilderInterface::Entry> entries;
  for (const auto& [key, source] : keyed) {
    TrieBuilderInterface::Entry entry;
    entry.key = TextSpan(key.data(), key.size());
    for (const auto& [target_id, score_index] : source->targets) {
      entry.values.push_back(U32Chunk(target_id << 8 | score_index));
    }
    entries.push_back(std::move(entry));
  }
  TrieBuilderInterface::Options options;
  options.inner_type_name = inner_type_name;
  const std::unique_ptr<TrieBuilderInterface> builder = CreateTrieBuilder("MultiValueTrie");
  const std::unique_ptr<TrieInterface> trie =
      builder == nullptr ? nullptr : builder->Build(options, &entries);
  if (trie == nullptr) return "";
  const std::string trie_image =
      Written([&](StoragePersisterInterface* persister) { return trie->Save(persister); });
  if (trie_image.empty()) return "";
  std::string image = ExpanderMetadataField(metadata) + trie_image;
  PadTo8(&image);
  return image;
}

std::string InMemoryTokenExpanderImage(const proto::TokenExpanderMetaData& metadata,
                                       const std::vector<InMemoryExpanderSource>& sources) {
  std::string image = ExpanderMetadataField(metadata);
  Append(&image, static_cast<uint32_t>(sources.size()));
  for (const InMemoryExpanderSource& source : sources) {
    Append(&image, source.source_id);
    Append(&image, static_cast<uint32_t>(source.targets.size()));
    for (const auto& [target_id, score] : source.targets) {
      Append(&image, target_id);
      Append(&image, score);
    }
  }
  return image;
}

std::string DirectMappingTokenExpanderImage(const proto::TokenExpanderMetaData& metadata,
                                            const DirectMappingTables& tables) {
  std::string image = ExpanderMetadataField(metadata);
  for (const std::vector<uint32_t>* run_table : {&tables.key_ids, &tables.start_positions}) {
    image += Written([&](StoragePersisterInterface* persister) {
      return FlatVector(*run_table).Write(8, persister);
    });
  }
  AppendSizedTable(&image, tables.expansions.data(), 4 * tables.expansions.size());
  AppendSizedTable(&image, tables.scores.data(), tables.scores.size());
  return image;
}

}  // namespace i18n_input::engine::hmm
