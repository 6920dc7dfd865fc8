#include "trie/trie_container.h"

#include "trie/nested_trie_scope.h"
#include "trie/trie_factory.h"

namespace i18n_input::engine::hmm {

bool SaveTriePadded(const TrieInterface& trie, StoragePersisterInterface* writer) {
  return container_internal::SavePadded(trie, writer);
}

uint64_t PaddedTrieSize(const TrieInterface& trie) {
  return RoundUpToAlignment(trie.GetSerializedSize(), container_internal::kNameAlignment);
}

bool WriteTrieWithTypeName(const TrieInterface* trie, StoragePersisterInterface* writer) {
  return container_internal::WriteWithTypeName(trie, writer);
}

std::unique_ptr<TrieInterface> ReadTrieWithTypeName(const MemoryChunk& chunk, uint64_t alignment,
                                                    uint64_t* offset) {
  // Wrapping kinds store their inner trie in this same layout, so a damaged image could nest
  // type names without end.
  NestedTrieScope scope;
  if (!scope.allowed()) return nullptr;
  return container_internal::ReadWithTypeName<TrieInterface>(
      chunk, alignment, offset, [](const std::string& name) { return CreateTrie(name); });
}

}  // namespace i18n_input::engine::hmm
