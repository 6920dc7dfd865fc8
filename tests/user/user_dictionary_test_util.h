// User dictionaries of either class for tests, the plain reading of their content, and the
// pieces of hand-written user dictionary files.
#ifndef KEYLATTICE_TESTS_USER_USER_DICTIONARY_TEST_UTIL_H_
#define KEYLATTICE_TESTS_USER_USER_DICTIONARY_TEST_UTIL_H_

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dictionary/dictionary_interface.h"
#include "storage/memory_chunk.h"
#include "tests/user/mutable_dictionary_test_util.h"
#include "user/user_dictionary.h"

namespace i18n_input::engine::hmm::testing {

using Fields = UserDictionary::PayloadFields;
// Every stored pair by (key, value), as the entry iterator decodes it.
using Contents = std::map<std::pair<std::string, std::string>, Fields>;

inline constexpr const char* kUserDictionaryClasses[] = {DoubleTrieUserDictionary::kClassName,
                                                         SingleTrieUserDictionary::kClassName};

// A new, unloaded user dictionary of the class.
inline std::unique_ptr<UserDictionary> NewUserDictionary(const std::string& class_name) {
  return UserDictionaryRegisterer::Create(class_name);
}

// A new one with empty content.
inline std::unique_ptr<UserDictionary> NewEmptyUserDictionary(const std::string& class_name,
                                                              uint32_t token_category = 0) {
  std::unique_ptr<UserDictionary> dictionary = NewUserDictionary(class_name);
  if (dictionary == nullptr || !dictionary->CreateEmpty(token_category)) return nullptr;
  return dictionary;
}

inline Contents ReadContents(const UserDictionary& dictionary) {
  Contents contents;
  std::unique_ptr<UserDictionary::EntryIterator> it = dictionary.NewEntryIterator();
  if (it == nullptr) return contents;
  for (; !it->Done(); it->Next()) {
    UserDictionary::CompactionEntry entry;
    if (it->Get(&entry)) contents[{entry.key, entry.value}] = entry.fields;
  }
  return contents;
}

// Little-endian words, as the files hold them.
inline std::string U16(uint16_t word) { return std::string(reinterpret_cast<char*>(&word), 2); }
inline std::string U32(uint32_t word) { return std::string(reinterpret_cast<char*>(&word), 4); }
inline std::string U64(uint64_t word) { return std::string(reinterpret_cast<char*>(&word), 8); }
inline std::string Zeros(size_t n) { return std::string(n, '\0'); }
inline std::string Padded(std::string bytes) {
  bytes.resize((bytes.size() + 7) / 8 * 8, '\0');
  return bytes;
}

// The header checksum computed bit by bit: the degree-32 CRC whose register starts at the
// polynomial (0xb9e50c1d, reflected), taking bits least significant first, with nothing XORed
// into the result.
inline uint32_t BitwiseVersionChecksum(const std::string& versions) {
  constexpr uint32_t kPolynomial = 0xb9e50c1d;
  uint32_t crc = kPolynomial;
  for (const char c : versions) {
    crc ^= static_cast<uint8_t>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? (crc >> 1) ^ kPolynomial : crc >> 1;
  }
  return crc;
}

// A 16-byte file header with a correct checksum.
inline std::string FileHeader(uint32_t major, uint32_t minor) {
  const std::string versions = U32(major) + U32(minor);
  return U64(BitwiseVersionChecksum(versions)) + versions;
}

// Payload words written by hand: the layout of files of major 2 and 3, and that of 0 and 1.
inline uint32_t WordV21(uint32_t count, bool modified, bool canonical, bool value_key,
                        uint32_t kind) {
  return count | (value_key ? 1u << 27 : 0) | kind << 28 | (canonical ? 1u << 30 : 0) |
         (modified ? 1u << 31 : 0);
}
inline uint32_t WordV10(uint32_t count, bool modified, bool canonical) {
  return count | (canonical ? 1u << 30 : 0) | (modified ? 1u << 31 : 0);
}

// One stored pair with its raw payload.
struct RawEntry {
  std::string key;
  std::string value;
  uint32_t word = 0;
  uint16_t day = 0;
};

// The image of the class's inner dictionary holding the entries, as it saves it (its metadata
// chunk first), built as new content is.
inline std::string InnerImage(const std::string& class_name, const std::vector<RawEntry>& raw) {
  std::unique_ptr<UserDictionary> user = NewUserDictionary(class_name);
  DictionaryBuilderInterface::Options options;
  for (auto* trie : {&options.key_trie_options, &options.value_trie_options}) {
    trie->trie_type = "VariableValueLengthTrie";
    trie->inner_trie_type = "DATrie";
  }
  options.payload_size = 6;
  options.value_fingerprints = true;
  std::vector<DictionaryBuilderInterface::Entry> entries;
  for (const RawEntry& entry : raw) {
    DictionaryBuilderInterface::Entry& built = entries.emplace_back();
    built.key = entry.key;
    built.value = entry.value;
    built.payload = ChunkOf(U32(entry.word) + U16(entry.day));
  }
  std::unique_ptr<DictionaryInterface> inner =
      BuildWithRegisteredBuilder(user->GetInnerDictionaryTypeName(), options, &entries);
  return inner == nullptr ? "" : SaveToString(*inner);
}

// The inner image with its metadata chunk in the legacy form of file majors 0 to 2: six u32,
// unused, payload size, value data size, key and value fingerprint flags, number of entries.
inline std::string LegacyInnerImage(const std::string& image, uint32_t entries) {
  uint32_t length = 0;
  std::memcpy(&length, image.data(), sizeof(length));
  const size_t metadata_size = (4 + length + 7) / 8 * 8;
  return U32(0) + U32(6) + U32(0) + U32(0) + U32(1) + U32(entries) + image.substr(metadata_size);
}

// A file of major 3 with the given serialized metadata.
inline std::string CurrentFile(const std::string& metadata, const std::string& inner) {
  return FileHeader(3, 1) + Padded(U32(static_cast<uint32_t>(metadata.size())) + metadata) +
         Padded(inner);
}

// A file of a legacy major, whose property chunk is there only when major and minor are both
// above 0.
inline std::string LegacyFile(uint32_t major, uint32_t minor, uint64_t total, uint64_t sync_time,
                              const std::string& property, const std::string& legacy_inner) {
  std::string file = FileHeader(major, minor) + U64(total) + U64(sync_time);
  if (major != 0 && minor != 0) file += U64(property.size()) + Padded(property);
  return file + Padded(legacy_inner);
}

}  // namespace i18n_input::engine::hmm::testing

#endif  // KEYLATTICE_TESTS_USER_USER_DICTIONARY_TEST_UTIL_H_
