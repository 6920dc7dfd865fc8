// Reading and writing the user dictionary file (layout in user_dictionary.h).
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "base/crc.h"
#include "base/logging.h"
#include "storage/framing.h"
#include "storage/persister.h"
#include "user/mutable_dictionary_format.h"
#include "user/user_dictionary.h"

namespace i18n_input::engine::hmm {
namespace {

using mutable_dictionary::LoadU32;
using mutable_dictionary::StoreU32;

constexpr uint64_t kAlignment = 8;
constexpr uint64_t kChecksumSize = 8;
// The two u32 version words of the header follow the checksum.
constexpr uint64_t kMajorOffset = kChecksumSize;
constexpr uint64_t kMinorOffset = kMajorOffset + sizeof(uint32_t);
// The metadata of a current file is prefixed by its u32 length.
constexpr uint64_t kMetadataLengthSize = sizeof(uint32_t);
constexpr int kChecksumDegree = 32;

uint64_t LoadU64(const char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof(word));
  return word;
}

// The degree-32 CRC of the version words (header bytes 8-15).
uint64_t VersionChecksum(const char* versions) {
  const CRC* crc = CRC::Default(kChecksumDegree, 0);
  if (crc == nullptr) return 0;
  uint64_t lo = 0;
  uint64_t hi = 0;
  crc->Empty(&lo, &hi);
  crc->Extend(&lo, &hi, versions, UserDictionary::kHeaderSize - kChecksumSize);
  return lo;
}

// The legacy metadata of files of majors 0 to 2, from *pos on.
bool ReadLegacyMetadata(const MemoryChunk& image, uint32_t major, uint32_t minor, uint64_t* pos,
                        proto::UserDictionaryMetaData* metadata) {
  uint64_t counts[2];
  if (!ReadBytes(image.data(), image.size(), pos, sizeof(counts), counts)) {
    LOG(ERROR) << "Failed to load meta data for user dictionary.";
    return false;
  }
  metadata->set_total_count(static_cast<int64_t>(counts[0]));
  metadata->set_last_sync_time(static_cast<int64_t>(counts[1]));
  if (major == 0 || minor == 0) return true;
  MemoryChunk property;
  if (!ReadSizedChunkAligned(image, pos, kAlignment, &property) || *pos > image.size()) {
    LOG(ERROR) << "Failed to load property payload for user dictionary.";
    return false;
  }
  if (property.size() > 0) metadata->set_property(property.data(), property.size());
  return true;
}

bool WriteZeros(uint64_t n, StoragePersisterInterface* writer) {
  static constexpr char kZeros[kAlignment] = {};
  return n == 0 || writer->Write(kZeros, n);
}

// The inner dictionary's image and its padding.
bool WriteInner(const MutableDictionaryInterface& inner, StoragePersisterInterface* writer) {
  const uint64_t size = inner.GetSerializedSize();
  return inner.Save(writer) && WriteZeros(RoundUpToAlignment(size, kAlignment) - size, writer);
}

}  // namespace

struct UserDictionary::Content {
  proto::UserDictionaryMetaData metadata;
  std::unique_ptr<MutableDictionaryInterface> inner;
  EditorPtr editor;
  std::unique_ptr<PayloadEncoderInterface> encoder;
  bool legacy_payloads = false;
};

uint64_t UserDictionary::Load(const MemoryChunk& image) {
  if (image.size() == 0) return 0;
  try {
    // The content keeps bytes of its own, not views of the image: the file that a dictionary
    // came from is written again in place while the dictionary is saved into it.
    MemoryChunk own;
    if (!own.Resize(image.size())) return 0;
    std::memcpy(own.mutable_data(), image.data(), image.size());
    Content content;
    const uint64_t consumed = ReadFile(own, &content);
    if (consumed == 0) return 0;
    // The editor refers to the inner dictionary: it goes first.
    editor_ = std::move(content.editor);
    inner_ = std::move(content.inner);
    metadata_ = std::move(content.metadata);
    encoder_ = std::move(content.encoder);
    legacy_payloads_ = content.legacy_payloads;
    loaded_ = true;
    return consumed;
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory while loading a user dictionary.";
    return 0;
  }
}

uint64_t UserDictionary::ReadFile(const MemoryChunk& image, Content* content) const {
  if (image.size() < kHeaderSize) {
    LOG(ERROR) << "Failed to read in the header.";
    return 0;
  }
  const char* header = image.data();
  const DictionaryVersion version{LoadU64(header), LoadU32(header + kMajorOffset),
                                  LoadU32(header + kMinorOffset)};
  const uint64_t expected = VersionChecksum(header + kChecksumSize);
  if (version.checksum != expected || version.major > kMajorVersion) {
    LOG(ERROR) << "The header versions are unsupported."
               << "major: " << version.major << " vs. latest supported: " << kMajorVersion
               << ", checksum: " << version.checksum << " vs. expected: " << expected;
    return 0;
  }

  uint64_t pos = kHeaderSize;
  if (version.major == kMajorVersion) {
    std::string bytes;
    if (!ReadStringAligned(image.data(), image.size(), &pos, kAlignment, &bytes) ||
        !content->metadata.ParseFromString(bytes)) {
      return 0;
    }
  } else if (!ReadLegacyMetadata(image, version.major, version.minor, &pos, &content->metadata)) {
    return 0;
  }
  if (pos > image.size()) return 0;

  content->inner = NewInnerDictionary();
  if (content->inner == nullptr) return 0;
  const uint64_t left = image.size() - pos;
  const uint64_t used =
      left == 0 ? 0 : content->inner->LoadByVersion(image.SubChunk(pos, left), &version);
  if (used == 0 || used != content->inner->GetSizeByVersion(&version) ||
      RoundUpToAlignment(used, kAlignment) > left) {
    return 0;
  }
  if (content->inner->GetPayloadSize() != kPayloadSize) return 0;
  content->editor = content->inner->NewEditor();
  content->encoder = user_dictionary::NewPayloadEncoder(version.major);
  if (content->editor == nullptr || content->encoder == nullptr) return 0;
  content->legacy_payloads = version.major <= 1;
  return pos + RoundUpToAlignment(used, kAlignment);
}

uint64_t UserDictionary::LoadOrInitialize(const MemoryChunk& image, uint32_t token_category) {
  const uint64_t consumed = Load(image);
  if (consumed != 0) return consumed;
  return CreateEmpty(token_category) ? GetSerializedSize() : 0;
}

uint64_t UserDictionary::GetSerializedSize() const {
  if (!loaded_) return 0;
  return kHeaderSize +
         RoundUpToAlignment(kMetadataLengthSize + metadata_.ByteSizeLong(), kAlignment) +
         RoundUpToAlignment(inner_->GetSerializedSize(), kAlignment);
}

bool UserDictionary::Save(StoragePersisterInterface* writer) const {
  if (!loaded_ || writer == nullptr) return false;
  try {
    // Old payloads are re-encoded before the first byte goes out, so that a failure writes
    // nothing.
    std::unique_ptr<MutableDictionaryInterface> reencoded;
    if (legacy_payloads_) {
      reencoded = ReencodedInner();
      if (reencoded == nullptr) return false;
    }
    char header[kHeaderSize];
    StoreU32(header + kMajorOffset, kMajorVersion);
    StoreU32(header + kMinorOffset, kMinorVersion);
    const uint64_t checksum = VersionChecksum(header + kChecksumSize);
    std::memcpy(header, &checksum, sizeof(checksum));
    const std::string metadata = metadata_.SerializeAsString();
    return writer->Write(header, sizeof(header)) &&
           WriteStringPadded(metadata.data(), metadata.size(), kAlignment, writer) &&
           WriteInner(reencoded != nullptr ? *reencoded : *inner_, writer);
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Out of memory while saving a user dictionary.";
    return false;
  }
}

std::unique_ptr<MutableDictionaryInterface> UserDictionary::ReencodedInner() const {
  MemoryChunk image;
  MemoryChunkStoragePersister image_writer(&image);
  std::unique_ptr<MutableDictionaryInterface> copy = NewInnerDictionary();
  if (copy == nullptr || !inner_->Save(&image_writer) || copy->Load(image) != image.size()) {
    return nullptr;
  }

  // The pairs first, then the rewrites: a rewrite may move the parts that an iterator reads. The
  // stored number of entries is not checked at load, so the walk alone sizes the list.
  std::vector<CompactionEntry> entries;
  {
    IteratorPtr inner_pairs = copy->NewKeyIterator(kPrefixMatch);
    if (inner_pairs == nullptr) return nullptr;
    EntryIterator pairs(std::move(inner_pairs), encoder_.get());
    for (; !pairs.Done(); pairs.Next()) {
      CompactionEntry entry;
      // A pair that cannot be read cannot be re-encoded either; it stays as it is.
      if (pairs.Get(&entry)) entries.push_back(std::move(entry));
    }
  }

  EditorPtr editor = copy->NewEditor();
  if (editor == nullptr) return nullptr;
  const user_dictionary::PayloadEncoderV21 current;
  MemoryChunk payload;
  for (const CompactionEntry& entry : entries) {
    if (!current.EncodeFields(entry.fields, &payload) ||
        !editor->UpdatePayload(entry.key, entry.value, &payload)) {
      return nullptr;
    }
  }
  return copy;
}

}  // namespace i18n_input::engine::hmm
