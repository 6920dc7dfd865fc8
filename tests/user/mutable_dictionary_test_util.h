// Empty mutable dictionaries of a chosen layout, made from their parts, and small chunk helpers.
#ifndef KEYLATTICE_TESTS_USER_MUTABLE_DICTIONARY_TEST_UTIL_H_
#define KEYLATTICE_TESTS_USER_MUTABLE_DICTIONARY_TEST_UTIL_H_

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "storage/persister.h"
#include "trie/trie_factory.h"
#include "user/mutable_dictionary.h"

namespace i18n_input::engine::hmm {

struct MutableLayout {
  int32_t payload_size = 6;
  int32_t value_data_size = 0;
  bool key_fingerprints = false;
  bool value_fingerprints = false;
  // "DATrie" keeps 4-byte node values only.
  std::string trie_type = "VariableValueLengthTrie";
  int32_t token_category = 0;
};

inline void PrintTo(const MutableLayout& layout, std::ostream* out) {
  *out << layout.trie_type << " payload " << layout.payload_size << " value data "
       << layout.value_data_size << (layout.key_fingerprints ? " key fingerprints" : "")
       << (layout.value_fingerprints ? " value fingerprints" : "");
}

inline MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  chunk.Resize(bytes.size());
  if (!bytes.empty()) std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  return chunk;
}

inline std::string TextOf(const MemoryChunk& chunk) {
  return std::string(chunk.data(), chunk.size());
}

inline std::string SaveToString(const DictionaryInterface& dictionary) {
  MemoryChunk chunk;
  MemoryChunkStoragePersister writer(&chunk);
  if (!dictionary.Save(&writer)) return "";
  writer.Close();
  return TextOf(chunk);
}

inline std::unique_ptr<TrieInterface> NewEmptyTrie(const std::string& type, int32_t value_size) {
  TrieBuilderInterface::Options options;
  for (int byte = 1; byte <= 255; ++byte) options.alphabet.push_back(static_cast<uint8_t>(byte));
  options.inner_type_name = "DATrie";
  options.value_size = value_size;
  std::vector<TrieBuilderInterface::Entry> entries;
  std::unique_ptr<TrieBuilderInterface> builder = CreateTrieBuilder(type);
  return builder == nullptr ? nullptr : builder->Build(options, &entries);
}

inline MutableDictionary::Side NewSide(const std::string& trie_type, int32_t node_size,
                                       uint32_t record_size) {
  MutableDictionary::Side side;
  side.trie = NewEmptyTrie(trie_type, node_size);
  side.slots = std::make_unique<PTable>();
  side.slots->Init();
  side.records = std::make_unique<FixedPhraseTable>(record_size);
  side.records->Init();
  return side;
}

inline std::unique_ptr<MutableDictionary> NewEmptyMutableDictionary(const MutableLayout& layout) {
  proto::MutableDictionaryMetaData metadata;
  metadata.set_payload_size(layout.payload_size);
  metadata.set_value_record_size(layout.value_data_size);
  metadata.set_key_record_extended(layout.key_fingerprints);
  metadata.set_value_record_extended(layout.value_fingerprints);
  metadata.set_token_category(layout.token_category);
  const int32_t key_node = 4 + (layout.key_fingerprints ? 2 : 0);
  const int32_t value_node = 4 + (layout.value_fingerprints ? 2 : 0) + layout.value_data_size;
  return std::make_unique<MutableDictionary>(
      metadata, NewSide(layout.trie_type, key_node, 4 + layout.payload_size),
      NewSide(layout.trie_type, value_node, 4));
}

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TESTS_USER_MUTABLE_DICTIONARY_TEST_UTIL_H_
