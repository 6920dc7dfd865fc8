// Empty mutable dictionaries of a chosen layout, made from their parts, small chunk helpers, and
// a reload through the registry that the model tests share.
#ifndef KEYLATTICE_TESTS_USER_MUTABLE_DICTIONARY_TEST_UTIL_H_
#define KEYLATTICE_TESTS_USER_MUTABLE_DICTIONARY_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "base/crc.h"
#include "storage/persister.h"
#include "trie/trie_factory.h"
#include "user/mutable_dictionary.h"

namespace i18n_input::engine::hmm {

// Turns a layout of sizes and flags into an empty dictionary: the layout fixes the metadata and,
// from the same numbers, the byte sizes of trie node values and table records, which have to agree
// with each other. Two sides, one for keys and one for values, are built alike from an empty trie,
// a slot table and a record table. The other helpers move bytes between strings and chunks, draw
// random data from a caller's generator, and put a dictionary through save and load by its class
// name.
struct MutableLayout {
  int32_t payload_size = 6;
  int32_t value_data_size = 0;
  bool key_fingerprints = false;
  bool value_fingerprints = false;
  // "DATrie" keeps 4-byte node values only.
  std::string trie_type = "VariableValueLengthTrie";
  int32_t token_category = 0;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// layout; a failing parameterized test then prints the sizes and flags instead of raw bytes.
inline void PrintTo(const MutableLayout& layout, std::ostream* out) {
  *out << layout.trie_type << " payload " << layout.payload_size << " value data "
       << layout.value_data_size << (layout.key_fingerprints ? " key fingerprints" : "")
       << (layout.value_fingerprints ? " value fingerprints" : "");
}

inline MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  chunk.Resize(bytes.size());
  // An empty chunk may have no buffer, and `memcpy` must not get a null pointer even for zero
  // bytes.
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
  // Byte 0 stays out of the alphabet. The counter is an `int` because a `uint8_t` would wrap from
  // 255 to 0 and the loop would not end.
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
  // Each node value starts with 4 bytes, a fingerprint adds 2, and value data is added on the
  // value side only. With value fingerprints and 3 bytes of value data, key nodes take 4 bytes and
  // value nodes 4 + 2 + 3 = 9; a 6-byte payload makes key records 4 + 6 = 10 bytes, while value
  // records stay at 4.
  const int32_t key_node = 4 + (layout.key_fingerprints ? 2 : 0);
  const int32_t value_node = 4 + (layout.value_fingerprints ? 2 : 0) + layout.value_data_size;
  return std::make_unique<MutableDictionary>(
      metadata, NewSide(layout.trie_type, key_node, 4 + layout.payload_size),
      NewSide(layout.trie_type, value_node, 4));
}

// A string of 1 to `max_length` of the letters.
inline std::string RandomString(std::mt19937* random, const std::string& letters, int max_length) {
  const int length = std::uniform_int_distribution<int>(1, max_length)(*random);
  std::string text;
  for (int i = 0; i < length; ++i) {
    // `letters` must not be empty: `size() - 1` would wrap to the largest `size_t`.
    text += letters[std::uniform_int_distribution<size_t>(0, letters.size() - 1)(*random)];
  }
  return text;
}

inline std::string RandomBytes(std::mt19937* random, size_t n) {
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>((*random)() & 0xff);
  return bytes;
}

inline uint16_t Crc16(const std::string& text) {
  const CRC* crc = CRC::Default(16, 0);
  uint64_t lo = 0;
  uint64_t hi = 0;
  crc->Empty(&lo, &hi);
  crc->Extend(&lo, &hi, text.data(), text.size());
  return static_cast<uint16_t>(lo);
}

// Saves `*dictionary` and replaces it with a dictionary of its class, made by the registry and
// loaded from those bytes, which must save the same bytes again. The caller releases its editors
// first.
template <typename Dictionary>
void ReloadThroughRegistry(std::unique_ptr<Dictionary>* dictionary) {
  const std::string image = SaveToString(**dictionary);
  ASSERT_FALSE(image.empty());
  ASSERT_EQ(image.size(), (*dictionary)->GetSerializedSize());
  std::unique_ptr<DictionaryInterface> loaded =
      DictionaryRegisterer::Create(Dictionary::kClassName);
  ASSERT_NE(loaded, nullptr);
  const MemoryChunk chunk = ChunkOf(image);
  ASSERT_EQ(loaded->Load(chunk), chunk.size());
  // The cast relies on the registry making a `Dictionary` for that class name. `release` hands the
  // ownership over, and `reset` destroys the old dictionary only now, after the load has
  // succeeded.
  dictionary->reset(static_cast<Dictionary*>(loaded.release()));
  // A second save of the reloaded dictionary gives the same bytes.
  EXPECT_EQ(SaveToString(**dictionary), image);
}

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TESTS_USER_MUTABLE_DICTIONARY_TEST_UTIL_H_
