#include "model/ngram/word_id_table.h"

#include <cstring>
#include <new>

#include "base/string_util.h"
#include "model/ngram/language_model_reader_base.h"
#include "storage/framing.h"

namespace i18n_input::engine::hmm {

WordIDTable::WordIDTable(bool with_classes)
    : reserved_id_count_(with_classes ? kClassReservedIdCount : kReservedIdCount) {}

WordIDTable::~WordIDTable() = default;
WordIDTable::WordIDTable(WordIDTable&&) noexcept = default;
WordIDTable& WordIDTable::operator=(WordIDTable&&) noexcept = default;

uint64_t WordIDTable::Load(const MemoryChunk& image) {
  const uint64_t header_size = uint64_t{4} * reserved_id_count_;
  MemoryChunk header;
  uint64_t pos = 0;
  uint64_t has_trie = 0;
  if (!ReadChunk(image, &pos, header_size, &header) ||
      !ReadBytes(image.data(), image.size(), &pos, sizeof has_trie, &has_trie)) {
    return 0;
  }
  uint64_t base_id = 0;
  std::unique_ptr<MarisaTrie> trie;
  if (has_trie != 0) {
    if (!ReadBytes(image.data(), image.size(), &pos, sizeof base_id, &base_id)) return 0;
    trie = std::make_unique<MarisaTrie>();
    const uint64_t used = trie->Load(image.SubChunk(pos, image.size() - pos));
    const uint64_t padded = RoundUpToAlignment(used, kModelAlignment);
    if (used == 0 || padded > image.size() - pos) return 0;
    pos += padded;
  }
  header_ = std::move(header);
  base_id_ = static_cast<uint32_t>(base_id);
  key_trie_ = std::move(trie);
  return pos;
}

uint32_t WordIDTable::GetReservedId(int index) const {
  if (index < 0 || static_cast<uint32_t>(index) >= reserved_id_count_ || header_.size() == 0) {
    return kNoId;
  }
  uint32_t id;
  std::memcpy(&id, header_.data() + 4 * index, sizeof id);
  return id;
}

uint32_t WordIDTable::WordToId(const char* word, uint64_t length) const {
  if (has_classes() && length > kClassPrefixLength &&
      std::memcmp(word, kClassPrefix, kClassPrefixLength) == 0) {
    int32_t n = 0;
    const uint32_t first = GetReservedId(kFirstClassIndex);
    const auto span = static_cast<int32_t>(GetReservedId(kLastClassIndex) - first);
    if (SafeStrToInt32(TextSpan(word + kClassPrefixLength, length - kClassPrefixLength), &n, 10) &&
        n >= 0 && n <= span) {
      return first + static_cast<uint32_t>(n);
    }
  }
  uint32_t key_id = 0;
  if (key_trie_ != nullptr && key_trie_->Lookup(word, length, &key_id)) return base_id_ + key_id;
  return GetReservedId(kUnknownWordIndex);
}

bool WordIDTable::IdToWord(uint32_t id, std::string* word) const {
  if (word == nullptr) return false;
  try {
    const uint32_t first = GetReservedId(kFirstClassIndex);
    const uint32_t last = GetReservedId(kLastClassIndex);
    if (has_classes() && static_cast<int32_t>(first) < static_cast<int32_t>(last) && first <= id &&
        id <= last) {
      *word = FormatString("%s%d", kClassPrefix, static_cast<int32_t>(id - first));
      return true;
    }
    return key_trie_ != nullptr && id >= base_id_ && key_trie_->GetKey(id - base_id_, word);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace i18n_input::engine::hmm
