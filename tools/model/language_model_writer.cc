/*
 * Builds each image by appending little-endian fields and byte arrays to a string, with larger
 * images taking smaller finished ones as input. Word ids are known only once the trie in the word
 * id table is built, so that table comes before any tables indexed by its ids. The table or inner
 * image is then joined to them unchanged. Array lengths are not compared, so the caller must keep
 * them consistent.
 */
#include "tools/model/language_model_writer.h"

#include <memory>

#include "proto/class_ngram_model_metadata.pb.h"
#include "storage/framing.h"
#include "storage/memory_chunk.h"
#include "storage/persister.h"
#include "storage/score_quantizer.h"
#include "tools/storage/image_bytes.h"
#include "trie/trie_builder_interface.h"
#include "trie/trie_factory.h"

namespace i18n_input::engine::hmm {
namespace {

// The last field of a bigram model chunk, written out here rather than taken from the reader.
constexpr uint64_t kBigramTrailer = 0x62696772616d;

std::string SavedTrie(const std::vector<std::string>& words, std::map<std::string, uint32_t>* ids,
                      uint32_t base_id) {
  std::unique_ptr<TrieBuilderInterface> builder = CreateTrieBuilder("MarisaTrie");
  if (builder == nullptr) return {};
  TrieBuilderInterface::Options options;
  // Every byte except zero may occur in a word.
  for (int byte = 1; byte < 256; ++byte) options.alphabet.push_back(static_cast<uint8_t>(byte));
  std::vector<TrieBuilderInterface::Entry> entries(words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    entries[i].key = TextSpan(words[i]);
    entries[i].values.emplace_back();
  }
  std::unique_ptr<TrieInterface> trie = builder->Build(options, &entries);
  if (trie == nullptr) return {};
  std::string saved =
      BytesWrittenBy([&](StoragePersisterInterface* persister) { return trie->Save(persister); });
  if (saved.empty()) return {};
  // Filled only after building and saving have succeeded, so a failure leaves the map as it was.
  // Key ids count from 0: with base id 6, key id 2 becomes word id 8.
  if (ids != nullptr) {
    for (size_t i = 0; i < words.size(); ++i) (*ids)[words[i]] = base_id + entries[i].key_id;
  }
  return saved;
}

}  // namespace

uint8_t CostLevel(float cost) { return static_cast<uint8_t>(ScoreQuantizer().Quantize(cost)); }

std::string WriteWordIdTable(const std::vector<uint32_t>& reserved,
                             const std::vector<std::string>& words, uint32_t base_id,
                             std::map<std::string, uint32_t>* ids) {
  std::string out;
  for (uint32_t id : reserved) AppendLittleEndian(&out, id);
  // A zero trie count ends the table, with no base id after it. With 6 or 8 reserved ids this
  // makes 32 or 40 bytes, so no padding is needed.
  if (words.empty()) {
    AppendLittleEndian<uint64_t>(&out, 0);
    return out;
  }
  AppendLittleEndian<uint64_t>(&out, 1);
  AppendLittleEndian<uint64_t>(&out, base_id);
  out += SavedTrie(words, ids, base_id);
  PadToAlignment(&out);
  return out;
}

std::string WriteArrayBigramModel(const std::string& word_table,
                                  const std::vector<uint8_t>& bigrams,
                                  const std::vector<uint8_t>& unigrams,
                                  const std::vector<uint8_t>& backoffs) {
  // Nothing marks where one array ends and the next begins; for V words they must hold V * V, V
  // and V levels.
  std::string out = word_table;
  out.append(bigrams.begin(), bigrams.end());
  out.append(unigrams.begin(), unigrams.end());
  out.append(backoffs.begin(), backoffs.end());
  return out;
}

std::string WriteBigramChunk(const BigramTables& tables) {
  std::string out;
  AppendLittleEndian<uint32_t>(&out, static_cast<uint32_t>(tables.unigrams.size()));
  uint32_t end = 0;
  for (size_t w = 0; w < tables.unigrams.size(); ++w) {
    // Each word stores where its run ends, and the run starts at the end before it, or at 0 for
    // the first. Runs of 2, 0 and 3 successors give 2, 2 and 5. A word without a run in the list
    // repeats the total, which reads as empty.
    if (w < tables.successors.size()) end += static_cast<uint32_t>(tables.successors[w].size());
    AppendLittleEndian(&out, end);
  }
  AppendLittleEndian(&out, tables.default_unigram);
  AppendLittleEndian(&out, tables.default_backoff);
  out.append(tables.unigrams.begin(), tables.unigrams.end());
  out.append(tables.backoffs.begin(), tables.backoffs.end());
  // All ids come before all levels, in two passes over the same order, so one index finds both
  // halves of a pair. With as many backoffs as unigrams, the two-byte ids start at an even offset.
  for (const auto& run : tables.successors) {
    for (const auto& [id, level] : run) AppendLittleEndian(&out, id);
  }
  for (const auto& run : tables.successors) {
    for (const auto& [id, level] : run) AppendLittleEndian(&out, level);
  }
  // Puts the trailer at a multiple of the alignment, counted from the start of the chunk.
  PadToAlignment(&out);
  AppendLittleEndian(&out, kBigramTrailer);
  return out;
}

std::string WriteBigramModel(const std::string& word_table, const BigramTables& tables) {
  return word_table + WriteBigramChunk(tables);
}

std::string WriteClassNGramModel(const std::string& inner_kind, const WordClassMap& map,
                                 const std::string& inner_image) {
  proto::ClassNGramModelMetadata metadata;
  metadata.set_inner_model_type(inner_kind);
  std::string out;
  out += StringField(metadata.SerializeAsString());
  // Stores the last word id, not the count: 5 deltas give 4. There must be at least one delta, as
  // none would wrap to 4294967295.
  AppendLittleEndian<uint32_t>(&out, static_cast<uint32_t>(map.deltas.size()) - 1);
  AppendLittleEndian(&out, map.first_class_id);
  AppendLittleEndian(&out, map.num_classes);
  for (int16_t delta : map.deltas) AppendLittleEndian(&out, delta);
  out.append(map.levels.begin(), map.levels.end());
  PadToAlignment(&out);
  return out + inner_image;
}

std::string WithTypeName(const std::string& type_name, const std::string& image) {
  return StringField(type_name) + image;
}

std::string WriteComposedModel(const std::string& base_image,
                               const std::vector<ComposedPart>& parts) {
  std::string header;
  std::string body;
  // The header is three u32 and each part's record five. Two parts take 52 bytes, so with
  // alignment 8 the body starts at 56.
  const uint64_t header_size = 12 + 20 * uint64_t{parts.size()};
  const uint64_t body_start = RoundUpToAlignment(header_size, kImageAlignment);
  // Returns the offset from the start of the whole image, taken before appending. Padding
  // afterwards keeps the next image aligned: after a 10-byte base at 56, the first part lands at
  // 72. The sizes stored beside the offsets leave the padding out.
  auto place = [&](const std::string& image) {
    const auto offset = static_cast<uint32_t>(body_start + body.size());
    body += image;
    PadToAlignment(&body);
    return offset;
  };
  AppendLittleEndian<uint32_t>(&header, static_cast<uint32_t>(parts.size()));
  AppendLittleEndian<uint32_t>(&header, place(base_image));
  AppendLittleEndian<uint32_t>(&header, static_cast<uint32_t>(base_image.size()));
  for (const ComposedPart& part : parts) {
    AppendLittleEndian<uint32_t>(&header, place(part.image));
    AppendLittleEndian<uint32_t>(&header, static_cast<uint32_t>(part.image.size()));
    AppendLittleEndian(&header, part.first_word_id);
    AppendLittleEndian(&header, part.last_word_id);
    AppendLittleEndian(&header, part.token_id);
  }
  // Brings the header to exactly body_start, which the offsets already written count on.
  PadToAlignment(&header);
  return header + body;
}

}  // namespace i18n_input::engine::hmm
