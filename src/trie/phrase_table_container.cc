/*
 * Stores and restores a phrase table behind its type name through the same templates that serve
 * the tries, so both kinds of stored object share one layout.
 */
#include "trie/phrase_table_container.h"

#include "trie/trie_container.h"

namespace i18n_input::engine::hmm {

bool WritePhraseTableWithTypeName(const PhraseTableInterface* table,
                                  StoragePersisterInterface* writer) {
  return container_internal::WriteWithTypeName(table, writer);
}

std::unique_ptr<PhraseTableInterface> ReadPhraseTableWithTypeName(const MemoryChunk& chunk,
                                                                  uint64_t alignment,
                                                                  uint64_t* offset) {
  // A null from the name lookup ends the read before any image byte is loaded.
  return container_internal::ReadWithTypeName<PhraseTableInterface>(
      chunk, alignment, offset,
      [](const std::string& name) { return CreatePhraseTableByName(name); });
}

}  // namespace i18n_input::engine::hmm
