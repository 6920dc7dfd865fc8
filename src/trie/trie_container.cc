#include "trie/trie_container.h"

#include <string>

#include "storage/framing.h"
#include "trie/trie_factory.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr uint64_t kAlignment = 8;
constexpr char kZeros[kAlignment] = {};

// Wrapping kinds store their inner trie in this same layout, so a damaged image could nest
// type names without end; real images nest two or three deep.
constexpr int kMaxNesting = 8;
thread_local int nesting = 0;

class NestingGuard {
 public:
  NestingGuard() { ++nesting; }
  ~NestingGuard() { --nesting; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
  bool too_deep() const { return nesting > kMaxNesting; }
};

}  // namespace

bool WriteTrieWithTypeName(const TrieInterface* trie, StoragePersisterInterface* writer) {
  if (trie == nullptr || writer == nullptr) return false;
  const std::string name = trie->GetTypeName();
  if (!WriteStringPadded(name.data(), name.size(), kAlignment, writer)) return false;
  if (!trie->Save(writer)) return false;
  const uint64_t size = trie->GetSerializedSize();
  return writer->Write(kZeros, RoundUpToAlignment(size, kAlignment) - size);
}

std::unique_ptr<TrieInterface> ReadTrieWithTypeName(const MemoryChunk& chunk, uint64_t alignment,
                                                    uint64_t* offset) {
  if (offset == nullptr || alignment == 0) return nullptr;
  NestingGuard guard;
  if (guard.too_deep()) return nullptr;
  uint64_t pos = *offset;
  std::string name;
  if (!ReadTypeName(chunk.data(), chunk.size(), &pos, kAlignment, &name)) return nullptr;
  std::unique_ptr<TrieInterface> trie = CreateTrie(name);
  if (trie == nullptr || pos > chunk.size()) return nullptr;
  const uint64_t consumed = trie->Load(chunk.SubChunk(pos, chunk.size() - pos));
  if (consumed == 0) return nullptr;
  const uint64_t rounded = RoundUpToAlignment(consumed, alignment);
  if (rounded < consumed || rounded > chunk.size() - pos) return nullptr;
  *offset = pos + rounded;
  return trie;
}

}  // namespace i18n_input::engine::hmm
