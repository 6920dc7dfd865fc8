// The read-only compact trie kind, "MarisaTrie": a static key set in the trie library's image,
// searched in place by our own reader, with an optional fixed-width value per key. Keys get the
// dense ids 0 to K - 1. It is the one kind that walks its nodes one by one for the traversable
// lexicons; node ids are those of the image.
//
//   0           u64 T: byte size of the trie image
//   8           u64 V: value size (0 when the trie has no values)
//   16          T bytes of the trie image, zero padding to 8
//   16 + T'     K * V bytes of values in key id order (absent when K * V is 0), zero padding to 8
#ifndef KEYLATTICE_TRIE_MARISA_MARISA_TRIE_H_
#define KEYLATTICE_TRIE_MARISA_MARISA_TRIE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/memory_chunk.h"
#include "trie/marisa/marisa_image.h"
#include "trie/trie_interface.h"

namespace i18n_input::engine::hmm {

// The state of a breadth-first node: the image node reached and the trailing bytes of the node's
// key that lie inside the label of an edge beyond it.
struct TrieSearchStatus {
  uint32_t node_id = 0;
  int16_t pending_length = 0;
  // A stored key ends exactly at the node's key.
  uint8_t is_key = 0;
};

class MarisaTrie : public TrieInterface {
 public:
  static constexpr char kTypeName[] = "MarisaTrie";

  MarisaTrie() = default;
  // A loaded trie from built parts; not loaded when `image` is not a trie image.
  MarisaTrie(MemoryChunk image, MemoryChunk values, uint64_t value_size);
  ~MarisaTrie() override = default;

  std::string GetTypeName() const override { return kTypeName; }
  uint64_t Load(const MemoryChunk& image) override;
  bool Save(StoragePersisterInterface* writer) const override;
  uint64_t GetSerializedSize() const override;
  uint64_t GetNumKeys() const override { return loaded_ ? reader_.num_keys() : 0; }
  IteratorPtr NewIterator(uint32_t type) const override;
  BFSIteratorPtr NewBFSIterator(const BFSIteratorOptions& options) const override;
  bool GetKey(uint32_t id, std::string* key) const override;
  bool GetValue(uint32_t id, uint64_t value_index, MemoryChunk* value) const override;
  bool GetValueU32(uint32_t id, uint64_t value_index, uint32_t* out) const override;
  bool GetValueWord(uint32_t id, uint64_t value_index, uint64_t* out) const override;
  bool Lookup(const char* key, uint64_t length, uint32_t* id) const override;
  bool IsValidKey(const char* /*key*/, uint64_t /*length*/) const override { return true; }
  bool IsValidSearchKey(const char* /*key*/, uint64_t /*length*/) const override { return false; }
  EditorPtr NewEditor() override { return nullptr; }
  bool GetRootNode(uint32_t* node) const override;
  bool GetChildNodes(uint32_t node, std::vector<std::string>* labels,
                     std::vector<uint32_t>* children) const override;
  bool GetNodeKey(uint32_t node, std::string* key) const override;
  bool GetNodeTailKey(uint32_t node, std::string* key) const override;
  bool GetNodeKeyId(uint32_t node, uint32_t* id) const override;

  bool loaded() const { return loaded_; }
  const MarisaImage& reader() const { return reader_; }

 private:
  bool NodeKey(uint32_t node, uint32_t mode, std::string* key) const;

  bool loaded_ = false;
  // The reader points into `image_`, which keeps the bytes alive.
  MemoryChunk image_;
  MarisaImage reader_;
  MemoryChunk values_;
  // The bytes of `values_`, which the value getters read in place for every breadth-first entry;
  // copies of the chunk share them, as the reader shares the image's.
  std::string_view value_bytes_;
  uint64_t value_size_ = 0;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TRIE_MARISA_MARISA_TRIE_H_
