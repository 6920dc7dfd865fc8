#include "token/token_encoding.h"

#include <string>

#include "storage/framing.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr uint64_t kStoredAlignment = 8;

bool WriteZeros(uint64_t n, StoragePersisterInterface* writer) {
  static constexpr char kZeros[kStoredAlignment] = {};
  return n == 0 || writer->Write(kZeros, n);
}

}  // namespace

bool SaveTokenEncoding(const TokenEncodingInterface& encoding, StoragePersisterInterface* writer) {
  if (writer == nullptr) return false;
  const std::string name = encoding.GetTypeName();
  const uint64_t size = encoding.GetSerializedSize();
  return WriteStringPadded(name.data(), name.size(), kStoredAlignment, writer) &&
         encoding.Save(writer) &&
         WriteZeros(RoundUpToAlignment(size, kStoredAlignment) - size, writer);
}

std::unique_ptr<TokenEncodingInterface> LoadTokenEncoding(const MemoryChunk& chunk,
                                                          const std::string& type_name,
                                                          uint64_t alignment, size_t* position) {
  if (position == nullptr) return nullptr;
  std::unique_ptr<TokenEncodingInterface> encoding = TokenEncodingRegisterer::Create(type_name);
  if (encoding == nullptr || *position > chunk.size()) return nullptr;
  const uint64_t left = chunk.size() - *position;
  const uint64_t consumed = encoding->Load(chunk.SubChunk(*position, left));
  if (consumed == 0 || consumed > left) return nullptr;
  const uint64_t rounded = RoundUpToAlignment(consumed, alignment);
  if (rounded > left) return nullptr;
  *position += rounded;
  return encoding;
}

}  // namespace i18n_input::engine::hmm
