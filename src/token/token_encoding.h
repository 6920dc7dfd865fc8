// Encodings that turn the UTF-8 text of tokens into compact byte strings for storage in a trie,
// and back. Encodings are created by type name through their registry and stored inside
// dictionary images as their type name followed by their own image:
//
//   type name   u32 length L, L bytes (at most 128, all below 0x80), zero padding so that 4 + L
//               is a multiple of 8
//   image       the encoding's `Save`
//   padding     zero bytes up to a multiple of 8
#ifndef KEYLATTICE_TOKEN_TOKEN_ENCODING_H_
#define KEYLATTICE_TOKEN_TOKEN_ENCODING_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/registerer.h"
#include "storage/memory_chunk.h"
#include "storage/persister.h"

namespace i18n_input::engine::hmm {

class TokenEncodingInterface {
 public:
  virtual ~TokenEncodingInterface() = default;

  // Chooses the encoding's parameters for the language; false for a language it doesn't serve.
  virtual bool Initialize(int language) = 0;
  // Appends the encoded bytes of the UTF-8 text to `out`. On failure what was appended stays.
  virtual bool Encode(const char* text, int length, std::string* out) const = 0;
  // Appends the UTF-8 text of the encoded bytes to `out`.
  virtual bool Decode(const char* bytes, int length, std::string* out) const = 0;
  // Appends one string per encoded token to `out`. On failure the tokens so far stay.
  virtual bool DecodeTokens(const char* bytes, size_t length,
                            std::vector<std::string>* out) const = 0;
  virtual std::string GetTypeName() const = 0;
  // The bytes consumed, 0 when the image doesn't fit.
  virtual uint64_t Load(const MemoryChunk& image) = 0;
  virtual bool Save(StoragePersisterInterface* writer) const = 0;
  virtual uint64_t GetSerializedSize() const = 0;
};

using TokenEncodingRegisterer = Registerer<TokenEncodingInterface>;

// Writes the stored form: type name, image, padding. False at the first failed write.
bool SaveTokenEncoding(const TokenEncodingInterface& encoding, StoragePersisterInterface* writer);

// Creates the encoding registered under `type_name` (read by the caller just before) and loads it
// from *position of `chunk`. On success *position moves past the image rounded up to `alignment`;
// null, with *position unchanged, when nothing is registered under the name or the image doesn't
// load or fit.
std::unique_ptr<TokenEncodingInterface> LoadTokenEncoding(const MemoryChunk& chunk,
                                                          const std::string& type_name,
                                                          uint64_t alignment, size_t* position);

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOKEN_TOKEN_ENCODING_H_
