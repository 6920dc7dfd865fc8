/*
 * Loads, stores and searches the paired tables. `FindKeyId` binary-searches the index table and
 * takes the key id at the same position, so both must stay equally long and in the same order.
 */
#include "token/dictionary/token_key_id_table.h"

#include <cstring>
#include <utility>

namespace i18n_input::engine::hmm {
namespace {

// Shared by `Read` and `Write`, which must agree on it.
constexpr uint64_t kAlignment = 8;

}  // namespace

bool TokenKeyIdTable::Read(const MemoryChunk& image, uint64_t* pos) {
  uint64_t position = *pos;
  FlatVector indices, key_ids;
  if (indices.ReadAligned(image, kAlignment, &position) == 0 ||
      key_ids.ReadAligned(image, kAlignment, &position) == 0 || indices.size() != key_ids.size()) {
    return false;
  }
  // Replaced only after both tables have passed, so a failed read keeps the old pair.
  indices_ = std::move(indices);
  key_ids_ = std::move(key_ids);
  *pos = position;
  return true;
}

bool TokenKeyIdTable::Write(StoragePersisterInterface* writer) const {
  return indices_.Write(kAlignment, writer) && key_ids_.Write(kAlignment, writer);
}

uint64_t TokenKeyIdTable::GetSerializedSize() const {
  return indices_.GetSerializedSize() + key_ids_.GetSerializedSize();
}

bool ReadLeadingWord(const MemoryChunk& value, uint32_t* word) {
  if (value.size() < sizeof(*word)) return false;
  // Copied bytewise because a trie value may start at an unaligned address.
  std::memcpy(word, value.data(), sizeof(*word));
  return true;
}

uint32_t LowerBoundOf(const FlatVector& ascending, uint32_t value) {
  uint32_t low = 0, high = ascending.size();
  // Values before `low` are below `value`, those from `high` on are not. For {3, 7, 9}, 7 gives 1
  // and 10 gives 3.
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    if (ascending.Get(middle) < value) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

bool TokenKeyIdTable::FindKeyId(uint32_t index, uint32_t* key_id) const {
  const uint32_t low = LowerBoundOf(indices_, index);
  if (low == indices_.size() || indices_.Get(low) != index) return false;
  *key_id = key_ids_.Get(low);
  return true;
}

}  // namespace i18n_input::engine::hmm
