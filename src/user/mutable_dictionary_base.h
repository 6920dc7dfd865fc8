// What the two mutable dictionaries share: the metadata and the loaded flag, the version handling
// of loading, saving and sizing, and the answers that come straight from the metadata. A subclass
// reads, writes and sizes its own pieces of the image (mutable_dictionary_format.h).
#ifndef KEYLATTICE_USER_MUTABLE_DICTIONARY_BASE_H_
#define KEYLATTICE_USER_MUTABLE_DICTIONARY_BASE_H_

#include <cstdint>

#include "proto/mutable_dictionary_metadata.pb.h"
#include "user/mutable_dictionary_interface.h"

namespace i18n_input::engine::hmm {

class MutableDictionaryBase : public MutableDictionaryInterface {
 public:
  // `LoadByVersion` at the current version.
  uint64_t Load(const MemoryChunk& image) override;
  // Reads an image written for the file version; images of majors 0 to 2 carry the legacy
  // header. 0 for a null version or a refused image, which leaves the dictionary as it was.
  uint64_t LoadByVersion(const MemoryChunk& image, const DictionaryVersion* version) override;
  // Always writes the current version; false when not loaded or without a writer.
  bool Save(StoragePersisterInterface* writer) const override;
  uint64_t GetSerializedSize() const override;
  // 0 when not loaded or without a version.
  uint64_t GetSizeByVersion(const DictionaryVersion* version) const override;
  uint32_t GetNumEntries() const override;
  uint32_t GetTokenCategory() const override;
  bool IsReadOnly() const override { return true; }
  uint32_t GetPayloadSize() const override;

  bool loaded() const { return loaded_; }
  const proto::MutableDictionaryMetaData& metadata() const { return metadata_; }

 protected:
  MutableDictionaryBase() = default;

  // Whether no size or count of the metadata is negative.
  static bool HasSoundSizes(const proto::MutableDictionaryMetaData& metadata);
  // Whether a breadth-first iterator type is one that a key trie serves (exact or prefix
  // match); logs any other.
  static bool IsKnownBFSType(uint32_t type);

  // Parses an image whose metadata piece is of the file major and, only when every piece is
  // sound, replaces the metadata and the parts and sets `loaded_`; the bytes used, or 0.
  virtual uint64_t ReadImage(const MemoryChunk& image, uint32_t major) = 0;
  // Writes the current image; called only when loaded.
  virtual bool WriteImage(StoragePersisterInterface* writer) const = 0;
  // The size of the image of the file major; called only when loaded.
  virtual uint64_t SizeOfImage(uint32_t major) const = 0;

  bool loaded_ = false;
  proto::MutableDictionaryMetaData metadata_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_USER_MUTABLE_DICTIONARY_BASE_H_
