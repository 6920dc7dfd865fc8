#include "trie/phrase_table_container.h"

#include <string>

#include "storage/framing.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr uint64_t kAlignment = 8;
constexpr char kZeros[kAlignment] = {};

}  // namespace

bool WritePhraseTableWithTypeName(const PhraseTableInterface* table,
                                  StoragePersisterInterface* writer) {
  if (table == nullptr || writer == nullptr) return false;
  const std::string name = table->GetTypeName();
  if (!WriteStringPadded(name.data(), name.size(), kAlignment, writer) || !table->Save(writer)) {
    return false;
  }
  const uint64_t size = table->GetSerializedSize();
  return writer->Write(kZeros, RoundUpToAlignment(size, kAlignment) - size);
}

std::unique_ptr<PhraseTableInterface> ReadPhraseTableWithTypeName(const MemoryChunk& chunk,
                                                                  uint64_t alignment,
                                                                  uint64_t* offset) {
  if (offset == nullptr || alignment == 0) return nullptr;
  uint64_t pos = *offset;
  std::string name;
  if (!ReadTypeName(chunk.data(), chunk.size(), &pos, kAlignment, &name)) return nullptr;
  std::unique_ptr<PhraseTableInterface> table = CreatePhraseTableByName(name);
  if (table == nullptr || pos > chunk.size()) return nullptr;
  const uint64_t consumed = table->Load(chunk.SubChunk(pos, chunk.size() - pos));
  if (consumed == 0) return nullptr;
  const uint64_t rounded = RoundUpToAlignment(consumed, alignment);
  if (rounded < consumed || rounded > chunk.size() - pos) return nullptr;
  *offset = pos + rounded;
  return table;
}

}  // namespace i18n_input::engine::hmm
