// Token keys: the alphabet of the words stored in the dictionaries and user dictionaries. The key
// of a token is one varint32 of k = index * 2 + (1 for a code-point token); the key of a token
// sequence is the concatenation of its tokens' keys. A k below 128 is the one byte k.
#ifndef KEYLATTICE_TOKEN_TOKEN_KEY_H_
#define KEYLATTICE_TOKEN_TOKEN_KEY_H_

#include <cstdint>
#include <string>
#include <vector>

namespace i18n_input::engine::hmm {

// The key value k of a token id.
inline constexpr uint32_t TokenKeyValueOf(uint32_t id) {
  return ((id & 0x1fffffu) << 1) | ((id >> 24) & 1u);
}

// The id that the key value k names in a dictionary of `category`.
uint32_t TokenIdOfKeyValue(uint32_t key_value, int32_t category);

// Appends the key of the token id to `key`.
void AppendTokenKey(uint32_t id, std::string* key);

// Reads the key value at *pos of `key` and moves *pos past it; false, with nothing changed, at
// the end of the key or on a malformed varint.
bool ReadTokenKeyValue(const std::string& key, int32_t* pos, uint32_t* key_value);

// The loop of every `ParseTokenKey` of a dictionary that keys its tokens by key values: from *pos,
// each key value's token string comes from `string_of` (u32 key value, std::string* out) -> bool
// and is appended with `language`; *pos stops before the first key value that is malformed or has
// no string. True when the whole key was read.
template <typename StringOf>
bool ParseTokenKeyValues(const std::string& key, int32_t* pos, uint32_t language,
                         std::vector<std::string>* tokens, std::vector<uint32_t>* languages,
                         StringOf string_of) {
  if (pos == nullptr || tokens == nullptr || languages == nullptr || *pos < 0) return false;
  std::string token;
  while (static_cast<size_t>(*pos) < key.size()) {
    const int32_t start = *pos;
    uint32_t key_value = 0;
    if (!ReadTokenKeyValue(key, pos, &key_value)) break;
    token.clear();
    if (!string_of(key_value, &token)) {
      *pos = start;
      break;
    }
    tokens->push_back(token);
    languages->push_back(language);
  }
  return static_cast<size_t>(*pos) == key.size();
}

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOKEN_TOKEN_KEY_H_
