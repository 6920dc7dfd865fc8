// The token encoding that maps one 128-character stretch of a Unicode block, chosen by language,
// onto the bytes 0x80-0xFF and keeps ASCII as it is, so that every character of a token becomes
// one byte. A byte b of 0x80-0xFF stands for the code point base + b.
//
// An optional separator byte joins a character to the token before it, which lets a byte string
// made of several encoded tokens be split back into its tokens: one three-letter token encodes as
// first letter, separator, second letter, separator, third letter.
//
// Image (24 bytes, little-endian):
//   0   u32 base code point, then 4 zero bytes
//   8   u8 separator byte, then 7 zero bytes
//   16  u8 separator flag (0 or 1), then 7 zero bytes
#ifndef KEYLATTICE_TOKEN_UNICODE_BLOCK_ENCODING_H_
#define KEYLATTICE_TOKEN_UNICODE_BLOCK_ENCODING_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "token/token_encoding.h"

namespace i18n_input::engine::hmm {

class UnicodeBlockEncoding : public TokenEncodingInterface {
 public:
  static constexpr char kTypeName[] = "UnicodeBlockEncoding";
  static constexpr uint8_t kDefaultSeparator = '\t';
  static constexpr uint64_t kImageSize = 24;

  // Writes separators.
  UnicodeBlockEncoding() = default;
  explicit UnicodeBlockEncoding(bool writes_separators) : writes_separators_(writes_separators) {}
  ~UnicodeBlockEncoding() override = default;

  // Languages 35 (U+0900..), 9 (U+3130..), 46 (U+0B80..) and 69 (U+3105..); any other logs and
  // leaves the encoding as it was.
  bool Initialize(int language) override;
  // False while not initialised, for a malformed character or for one outside the block.
  bool Encode(const char* text, int length, std::string* out) const override;
  // Separator bytes are dropped, whether or not separators are written.
  bool Decode(const char* bytes, int length, std::string* out) const override;
  bool DecodeTokens(const char* bytes, size_t length, std::vector<std::string>* out) const override;
  std::string GetTypeName() const override { return kTypeName; }
  uint64_t Load(const MemoryChunk& image) override;
  bool Save(StoragePersisterInterface* writer) const override;
  uint64_t GetSerializedSize() const override { return kImageSize; }

  uint32_t base() const { return base_; }
  // The text of one encoded byte.
  void AppendDecodedByte(uint8_t byte, std::string* out) const;

 private:
  uint32_t base_ = 0;  // 0: not initialised
  uint8_t separator_ = kDefaultSeparator;
  bool writes_separators_ = true;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOKEN_UNICODE_BLOCK_ENCODING_H_
