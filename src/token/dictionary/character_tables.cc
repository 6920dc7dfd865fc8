/*
 * Reads and writes the header and the two tables that single-character dictionaries store,
 * prepares text for searching, and numbers tokens made on the fly. Read and Write must go through
 * the fields in the same order, since nothing in the image labels them.
 */
#include "token/dictionary/character_tables.h"

#include <utility>

#include "base/string_util.h"
#include "storage/framing.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr uint64_t kAlignment = 8;
constexpr uint64_t kHeaderSize = 16;
// The indices that ids made on the fly cycle through.
constexpr uint32_t kOnTheFlyIndexCount = 0x110000;

}  // namespace

uint64_t CharacterTables::Read(const MemoryChunk& image, CharacterTables* out) {
  CharacterTables tables;
  uint64_t pos = 0;
  for (uint32_t* field :
       {&tables.category, &tables.language, &tables.case_sensitive, &tables.uses_reversed_token}) {
    if (!ReadBytes(image.data(), image.size(), &pos, sizeof(*field), field)) return 0;
  }
  // The 16 header bytes already end on a multiple of 8, so the first table follows without
  // padding. The lengths must agree because one index is used for both tables.
  if (tables.first.ReadAligned(image, kAlignment, &pos) == 0 ||
      tables.second.ReadAligned(image, kAlignment, &pos) == 0 ||
      tables.first.size() != tables.second.size()) {
    return 0;
  }
  *out = std::move(tables);
  return pos;
}

bool CharacterTables::Write(StoragePersisterInterface* writer) const {
  for (uint32_t field : {category, language, case_sensitive, uses_reversed_token}) {
    if (!writer->Write(&field, sizeof(field))) return false;
  }
  return first.Write(kAlignment, writer) && second.Write(kAlignment, writer);
}

uint64_t CharacterTables::GetSerializedSize() const {
  return kHeaderSize + first.GetSerializedSize() + second.GetSerializedSize();
}

void CharacterTables::AssignSearchText(TextSpan text, std::string* out) const {
  out->clear();
  if (!text.empty()) out->append(text.data(), text.size());
  if (case_sensitive == 0) LowerString(out);
}

uint32_t OnTheFlyTokenIds::Next(uint32_t attribute_bits, int32_t category) {
  // Relaxed order is enough: the atomic addition alone gives concurrent callers different counts,
  // and no other data depends on it.
  const uint32_t n = counter_.fetch_add(1, std::memory_order_relaxed);
  // Count 0 gives index 0xF0000 and count 0x10FFFF gives 0x1FFFFF, the highest; the next one
  // starts again at 0xF0000. So ids repeat after a full cycle.
  return (kOnTheFlyTokenIndexBase + n % kOnTheFlyIndexCount) | attribute_bits |
         CategoryBits(category);
}

}  // namespace i18n_input::engine::hmm
