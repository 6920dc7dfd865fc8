// A trie stored inside a larger image together with its type name:
//
//   type name   u32 length L, L bytes, zero padding so that 4 + L is a multiple of 8
//   image       the bytes of the trie's `Save`
//   padding     zero bytes up to the next multiple of 8 of the image size
#ifndef KEYLATTICE_TRIE_TRIE_CONTAINER_H_
#define KEYLATTICE_TRIE_TRIE_CONTAINER_H_

#include <cstdint>
#include <memory>
#include <string>

#include "storage/framing.h"
#include "storage/memory_chunk.h"
#include "storage/persister.h"
#include "trie/trie_interface.h"

namespace i18n_input::engine::hmm {

// The container layout above for any stored object with `GetTypeName`, `Save`,
// `GetSerializedSize` and `Load`; the tries and the phrase tables share it.
namespace container_internal {

inline constexpr uint64_t kNameAlignment = 8;

// The object's image and zero bytes up to the next multiple of 8; false at the first failed write.
template <typename Stored>
bool SavePadded(const Stored& object, StoragePersisterInterface* writer) {
  static constexpr char kZeros[kNameAlignment] = {};
  if (!object.Save(writer)) return false;
  const uint64_t size = object.GetSerializedSize();
  return writer->Write(kZeros, RoundUpToAlignment(size, kNameAlignment) - size);
}

template <typename Stored>
bool WriteWithTypeName(const Stored* object, StoragePersisterInterface* writer) {
  if (object == nullptr || writer == nullptr) return false;
  const std::string name = object->GetTypeName();
  return WriteStringPadded(name.data(), name.size(), kNameAlignment, writer) &&
         SavePadded(*object, writer);
}

// `create` makes an empty object of the named class, or null for a name it does not know.
template <typename Stored, typename Create>
std::unique_ptr<Stored> ReadWithTypeName(const MemoryChunk& chunk, uint64_t alignment,
                                         uint64_t* offset, Create create) {
  if (offset == nullptr || alignment == 0) return nullptr;
  uint64_t pos = *offset;
  std::string name;
  if (!ReadTypeName(chunk.data(), chunk.size(), &pos, kNameAlignment, &name)) return nullptr;
  std::unique_ptr<Stored> object = create(name);
  if (object == nullptr || pos > chunk.size()) return nullptr;
  const uint64_t consumed = object->Load(chunk.SubChunk(pos, chunk.size() - pos));
  if (consumed == 0) return nullptr;
  const uint64_t rounded = RoundUpToAlignment(consumed, alignment);
  if (rounded < consumed || rounded > chunk.size() - pos) return nullptr;
  *offset = pos + rounded;
  return object;
}

}  // namespace container_internal

// A trie's image and zero bytes up to the next multiple of 8, as every image that embeds a trie
// stores it; false at the first failed write.
bool SaveTriePadded(const TrieInterface& trie, StoragePersisterInterface* writer);

// The bytes that `SaveTriePadded` writes.
uint64_t PaddedTrieSize(const TrieInterface& trie);

// False at the first failed write.
bool WriteTrieWithTypeName(const TrieInterface* trie, StoragePersisterInterface* writer);

// Reads the trie stored at *offset and advances *offset past it, rounded up to `alignment`.
// Null, with *offset unchanged, on any failure.
std::unique_ptr<TrieInterface> ReadTrieWithTypeName(const MemoryChunk& chunk, uint64_t alignment,
                                                    uint64_t* offset);

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TRIE_TRIE_CONTAINER_H_
