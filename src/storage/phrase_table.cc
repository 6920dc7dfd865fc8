/*
 * Keeps equal-sized records back to back in one buffer and finds them by byte offset. Init or Load
 * must succeed before records can be read or added. `used_` marks the end of the records while the
 * size of `data_` is the capacity, so reads and saves go by `used_` and Add fills the gap between
 * the two.
 */
#include "storage/phrase_table.h"

#include <algorithm>
#include <cstring>

#include "storage/framing.h"
#include "storage/persister.h"

namespace i18n_input::engine {
namespace {

constexpr uint64_t kAlignment = 8;

// Written and read as raw bytes, so the order and width of the fields are the image format.
struct Header {
  uint32_t count;
  uint32_t record_size;
};
static_assert(sizeof(Header) == 8);

}  // namespace

bool FixedPhraseTable::Init() {
  if (record_size_ == 0) return false;
  count_ = 0;
  used_ = 0;
  initialized_ = true;
  return true;
}

uint64_t FixedPhraseTable::Load(const MemoryChunk& image) {
  uint64_t pos = 0;
  Header header;
  if (!ReadBytesAligned(image.data(), image.size(), &pos, sizeof(header), kAlignment, &header)) {
    return 0;
  }
  // Offsets are checked against the record size by division.
  if (header.record_size == 0) return 0;
  // Widened before multiplying, since the product of two 32-bit numbers can need 64 bits. A count
  // of 3 with records of 12 bytes gives 36 bytes, which the image pads to 40.
  const uint64_t used = uint64_t{header.count} * header.record_size;
  MemoryChunk records;
  if (!ReadChunkAligned(image, &pos, used, kAlignment, &records)) return 0;
  count_ = header.count;
  record_size_ = header.record_size;
  data_ = std::move(records);
  used_ = used;
  initialized_ = true;
  return pos;
}

bool FixedPhraseTable::Save(StoragePersisterInterface* persister) const {
  if (persister == nullptr || !initialized_) return false;
  const Header header{count_, record_size_};
  // Saves the used bytes alone; spare capacity stays out of the image, which keeps
  // GetSerializedSize in step.
  return WritePadded(&header, sizeof(header), kAlignment, persister) &&
         WriteChunkPadded(data_.SubChunk(0, used_), kAlignment, persister);
}

uint64_t FixedPhraseTable::GetSerializedSize() const {
  if (!initialized_) return 0;
  return sizeof(Header) + RoundUpToAlignment(used_, kAlignment);
}

bool FixedPhraseTable::IsRecord(uint64_t offset) const {
  // `initialized_` comes first because it implies a record size other than 0 for the remainder,
  // and `offset <= used_` keeps the subtraction from wrapping. With 12-byte records and 36 used
  // bytes, offset 24 passes, 30 is no multiple and 36 leaves no room.
  return initialized_ && offset % record_size_ == 0 && offset <= used_ &&
         used_ - offset >= record_size_;
}

bool FixedPhraseTable::Get(uint64_t offset, const char** bytes, uint64_t* length) const {
  if (!IsRecord(offset)) return false;
  if (bytes != nullptr) *bytes = data_.data() + offset;
  if (length != nullptr) *length = record_size_;
  return true;
}

bool FixedPhraseTable::GetMutable(uint64_t offset, char** bytes, uint64_t* length) {
  if (!IsRecord(offset)) return false;
  char* data = data_.mutable_data();
  if (data == nullptr) return false;
  if (bytes != nullptr) *bytes = data + offset;
  if (length != nullptr) *length = record_size_;
  return true;
}

bool FixedPhraseTable::Add(const char* bytes, uint64_t length, uint64_t* offset) {
  if (!initialized_ || bytes == nullptr || length != record_size_ || count_ == UINT32_MAX) {
    return false;
  }
  const uint64_t needed = used_ + record_size_;
  if (needed > data_.size()) {
    // Growing by a quarter spreads the cost of copying over many additions. A full buffer of 100
    // bytes that needs 112 grows to 125; a small or empty one grows to just what is needed.
    const uint64_t grown = data_.size() + data_.size() / 4;
    if (!data_.Resize(std::max(needed, grown))) return false;
  }
  char* data = data_.mutable_data();
  uint64_t pos = used_;
  if (data == nullptr || !WriteBytes(bytes, length, data_.size(), &pos, data)) return false;
  // The count and the end move only once the bytes are in place, so a failed Add leaves the
  // records as they were.
  if (offset != nullptr) *offset = used_;
  ++count_;
  used_ = needed;
  return true;
}

void FixedPhraseTable::Clear() {
  if (!initialized_) return;
  data_.Zero();
  count_ = 0;
  used_ = 0;
}

std::unique_ptr<PhraseTableInterface> CreatePhraseTableByName(const std::string& name) {
  if (name == FixedPhraseTable::kTypeName) return std::make_unique<FixedPhraseTable>();
  return nullptr;
}

}  // namespace i18n_input::engine
