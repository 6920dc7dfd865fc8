/*
 * Puts one guard in front of the image work of the subclasses. Loading and saving pass through
 * here to the virtual `ReadImage` and `WriteImage`, and running out of memory in either becomes a
 * logged 0 or false; sizing goes to `SizeOfImage` only once a dictionary is loaded. The plain
 * queries are answered from `metadata_` alone.
 */
#include "user/mutable_dictionary_base.h"

#include <new>

#include "base/logging.h"
#include "trie/trie_interface.h"
#include "user/mutable_dictionary_format.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr DictionaryVersion kCurrentVersion = {0, mutable_dictionary::kCurrentMajor,
                                               mutable_dictionary::kCurrentMinor};

}  // namespace

uint64_t MutableDictionaryBase::Load(const MemoryChunk& image) {
  return LoadByVersion(image, &kCurrentVersion);
}

uint64_t MutableDictionaryBase::LoadByVersion(const MemoryChunk& image,
                                              const DictionaryVersion* version) {
  if (version == nullptr) return 0;
  try {
    // Only the major reaches the subclass, so two versions that differ just in the minor are read
    // alike.
    return ReadImage(image, version->major);
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory while loading a mutable dictionary.";
    return 0;
  }
}

bool MutableDictionaryBase::Save(StoragePersisterInterface* writer) const {
  if (!loaded_ || writer == nullptr) return false;
  try {
    return WriteImage(writer);
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory while saving a mutable dictionary.";
    return false;
  }
}

uint64_t MutableDictionaryBase::GetSerializedSize() const {
  return GetSizeByVersion(&kCurrentVersion);
}

uint64_t MutableDictionaryBase::GetSizeByVersion(const DictionaryVersion* version) const {
  return loaded_ && version != nullptr ? SizeOfImage(version->major) : 0;
}

uint32_t MutableDictionaryBase::GetNumEntries() const {
  // The cast would turn a count of -1 into 4294967295; `HasSoundSizes` is the test that rules
  // negative counts out.
  return loaded_ ? static_cast<uint32_t>(metadata_.legacy_word_5()) : 0;
}

uint32_t MutableDictionaryBase::GetTokenCategory() const {
  // Not tied to `loaded_`: before a load this gives the default of the metadata field.
  return static_cast<uint32_t>(metadata_.token_category());
}

uint32_t MutableDictionaryBase::GetPayloadSize() const {
  return static_cast<uint32_t>(metadata_.payload_size());
}

bool MutableDictionaryBase::HasSoundSizes(const proto::MutableDictionaryMetaData& metadata) {
  return metadata.payload_size() >= 0 && metadata.value_record_size() >= 0 &&
         metadata.legacy_word_5() >= 0;
}

bool MutableDictionaryBase::IsKnownBFSType(uint32_t type) {
  if (type == TrieInterface::kExactMatch || type == TrieInterface::kPrefixMatch) return true;
  LOG(ERROR) << "Unknown BFSIterator Type : " << type;
  return false;
}

}  // namespace i18n_input::engine::hmm
