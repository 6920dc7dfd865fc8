#include "token/token_key.h"

#include "storage/framing.h"
#include "token/token_value.h"

namespace i18n_input::engine::hmm {

uint32_t TokenIdOfKeyValue(uint32_t key_value, int32_t category) {
  const uint32_t code_point_bit = (key_value & 1u) != 0 ? kCodePointTokenBit : 0;
  return (key_value >> 1) | code_point_bit | CategoryBits(category);
}

void AppendTokenKey(uint32_t id, std::string* key) {
  const uint32_t key_value = TokenKeyValueOf(id);
  if (key_value < 0x80) {
    key->push_back(static_cast<char>(key_value));
  } else {
    AppendVarint32(key, key_value);
  }
}

bool ReadTokenKeyValue(const std::string& key, int32_t* pos, uint32_t* key_value) {
  int position = *pos;
  if (!ReadVarint32(key, &position, key_value)) return false;
  *pos = position;
  return true;
}

}  // namespace i18n_input::engine::hmm
