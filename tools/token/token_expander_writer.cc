/*
 * Writes three kinds of expander image, each opening with the same metadata field. The trie kind
 * encodes source ids as keys and packs each expansion into one number, then has a trie builder
 * produce the body. The other two lay out their input directly, without sorting it or checking it
 * for repeats. Only the trie kind reports a failed build, by an empty string.
 */
#include "tools/token/token_expander_writer.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "storage/flat_vector.h"
#include "storage/framing.h"
#include "storage/memory_chunk.h"
#include "storage/persister.h"
#include "tools/storage/image_bytes.h"
#include "trie/trie_builder_interface.h"
#include "trie/trie_factory.h"

namespace i18n_input::engine::hmm {
namespace {

// Copies the number in native byte order, which image_bytes.h asserts to be little-endian.
MemoryChunk U32Chunk(uint32_t value) {
  MemoryChunk chunk;
  chunk.Resize(sizeof(value));
  std::memcpy(chunk.mutable_data(), &value, sizeof(value));
  return chunk;
}

}  // namespace

std::string ExpanderMetadataField(const proto::TokenExpanderMetaData& metadata) {
  return StringField(metadata.SerializeAsString());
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
  // Byte order of varints isn't numeric order: 300 is AC 02 and 200 is C8 01, so 300 sorts first.
  std::sort(keyed.begin(), keyed.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<TrieBuilderInterface::Entry> entries;
  for (const auto& [key, source] : keyed) {
    TrieBuilderInterface::Entry entry;
    // The span is made from the string inside `keyed`, which is neither moved nor changed after
    // the sort and lives past the build. Binding by reference matters here, as a loop copy would
    // be gone after each turn.
    entry.key = TextSpan(key.data(), key.size());
    for (const auto& [target_id, score_index] : source->targets) {
      // The score index fills the low 8 bits and the target id sits above it: target 5 with score
      // index 3 gives 0x503.
      entry.values.push_back(U32Chunk(target_id << 8 | score_index));
    }
    entries.push_back(std::move(entry));
  }
  TrieBuilderInterface::Options options;
  options.inner_type_name = inner_type_name;
  const std::unique_ptr<TrieBuilderInterface> builder = CreateTrieBuilder("MultiValueTrie");
  // An unavailable builder and a failed build both end as a null trie, so one check covers them.
  const std::unique_ptr<TrieInterface> trie =
      builder == nullptr ? nullptr : builder->Build(options, &entries);
  if (trie == nullptr) return "";
  const std::string trie_image =
      BytesWrittenBy([&](StoragePersisterInterface* persister) { return trie->Save(persister); });
  if (trie_image.empty()) return "";
  // The metadata field is already a multiple of 8 long, so the trie starts aligned and the padding
  // only follows it.
  return Padded(ExpanderMetadataField(metadata) + trie_image);
}

std::string InMemoryTokenExpanderImage(const proto::TokenExpanderMetaData& metadata,
                                       const std::vector<InMemoryExpanderSource>& sources) {
  std::string image = ExpanderMetadataField(metadata);
  // From here on there is no padding: one source with two targets adds 4 bytes for the count, 8
  // for its id and target count, and 16 for the pairs.
  AppendLittleEndian(&image, static_cast<uint32_t>(sources.size()));
  for (const InMemoryExpanderSource& source : sources) {
    AppendLittleEndian(&image, source.source_id);
    AppendLittleEndian(&image, static_cast<uint32_t>(source.targets.size()));
    for (const auto& [target_id, score] : source.targets) {
      AppendLittleEndian(&image, target_id);
      AppendLittleEndian(&image, score);
    }
  }
  return image;
}

std::string DirectMappingTokenExpanderImage(const proto::TokenExpanderMetaData& metadata,
                                            const DirectMappingTables& tables) {
  std::string image = ExpanderMetadataField(metadata);
  // These two tables go through FlatVector's own format, key ids first; the two below are stored
  // as raw elements.
  for (const std::vector<uint32_t>* run_table : {&tables.key_ids, &tables.start_positions}) {
    image += BytesWrittenBy([&](StoragePersisterInterface* persister) {
      return FlatVector(*run_table).Write(kImageAlignment, persister);
    });
  }
  // The size prefix counts bytes, not elements: three expansions give 12, followed by 12 bytes and
  // 4 of padding.
  image += SizedField(std::string_view(reinterpret_cast<const char*>(tables.expansions.data()),
                                       sizeof(uint32_t) * tables.expansions.size()));
  image += SizedField(
      std::string_view(reinterpret_cast<const char*>(tables.scores.data()), tables.scores.size()));
  return image;
}

}  // namespace i18n_input::engine::hmm
