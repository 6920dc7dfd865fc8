/*
 * Loads, saves and describes a dictionary whose whole stored form is a set of character tables.
 * Load parses into a local object and hands it to the derived kind's Adopt, which sets the loaded
 * state that the other methods test first. Until then the size is 0, saving fails, and category
 * and language report their neutral constants.
 */
#include "token/dictionary/character_table_token_dictionary.h"

#include <utility>

namespace i18n_input::engine::hmm {

uint64_t CharacterTableTokenDictionary::Load(const MemoryChunk& image) {
  CharacterTables tables;
  const uint64_t consumed = CharacterTables::Read(image, &tables);
  if (consumed == 0 || !Adopt(std::move(tables))) return 0;
  return consumed;
}

bool CharacterTableTokenDictionary::Save(StoragePersisterInterface* writer) const {
  return loaded_ && writer != nullptr && tables_.Write(writer);
}

uint64_t CharacterTableTokenDictionary::GetSerializedSize() const {
  return loaded_ ? tables_.GetSerializedSize() : 0;
}

int32_t CharacterTableTokenDictionary::GetCategory() const {
  return loaded_ ? static_cast<int32_t>(tables_.category) : kNoCategory;
}

int32_t CharacterTableTokenDictionary::GetLanguage() const {
  return loaded_ ? static_cast<int32_t>(tables_.language) : kAnyLanguage;
}

}  // namespace i18n_input::engine::hmm
