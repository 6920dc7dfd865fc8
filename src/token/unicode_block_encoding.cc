#include "token/unicode_block_encoding.h"

#include <cstring>
#include <memory>

#include "base/callback.h"
#include "base/logging.h"
#include "base/utf8.h"
#include "storage/framing.h"
#include "token/out_of_memory.h"
#include "token/token_value.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr uint64_t kFieldAlignment = 8;
constexpr uint32_t kFirstEncodedByte = 0x80;
constexpr uint32_t kLastEncodedByte = 0xff;

struct LanguageBlock {
  int language;
  uint32_t base;
};

// The characters base + 0x80 .. base + 0xFF of each served language.
constexpr LanguageBlock kBlocks[] = {
    {kDevanagariLanguage, 0x880},  // U+0900..U+097F
    {kKoreanLanguage, 0x30b0},     // U+3130..U+31AF, the compatibility jamo first
    {kTamilLanguage, 0xb00},       // U+0B80..U+0BFF
    {kBopomofoLanguage, 0x3085},   // U+3105..U+3184
};

TokenEncodingInterface* NewUnicodeBlockEncoding() { return new UnicodeBlockEncoding(); }

const TokenEncodingRegisterer::Registration kRegistration = TokenEncodingRegisterer::Register(
    UnicodeBlockEncoding::kTypeName, "token/unicode_block_encoding.h",
    NewPermanentCallback(&NewUnicodeBlockEncoding));

}  // namespace

bool UnicodeBlockEncoding::Initialize(int language) {
  for (const LanguageBlock& block : kBlocks) {
    if (block.language == language) {
      base_ = block.base;
      return true;
    }
  }
  LOG(ERROR) << "Unsupported language : " << language;
  return false;
}

void UnicodeBlockEncoding::AppendDecodedByte(uint8_t byte, std::string* out) const {
  if (byte < kFirstEncodedByte) {
    out->push_back(static_cast<char>(byte));
    return;
  }
  char buffer[kMaxUTF8CharBytes];
  out->append(buffer, EncodeUTF8Char(buffer, base_ + byte));
}

bool UnicodeBlockEncoding::Encode(const char* text, int length, std::string* out) const {
  return UnlessOutOfMemory<bool>(false, [&]() -> bool {
    if (base_ == 0) return false;
    int i = 0;
    while (i < length) {
      if (i > 0 && writes_separators_) out->push_back(static_cast<char>(separator_));
      const auto lead = static_cast<uint8_t>(text[i]);
      if (lead < kFirstEncodedByte) {
        out->push_back(static_cast<char>(lead));
        ++i;
        continue;
      }
      uint32_t code_point = kReplacementCharacter;
      const int32_t consumed = DecodeUTF8CharN(text + i, length - i, &code_point);
      if (consumed <= 0 || code_point == kReplacementCharacter) return false;
      i += consumed;
      // Below the base the difference wraps to a large number and is refused with the rest.
      const uint32_t offset = code_point - base_;
      if (offset < kFirstEncodedByte || offset > kLastEncodedByte) return false;
      out->push_back(static_cast<char>(offset));
    }
    return true;
  });
}

bool UnicodeBlockEncoding::Decode(const char* bytes, int length, std::string* out) const {
  return UnlessOutOfMemory<bool>(false, [&]() -> bool {
    if (base_ == 0) return false;
    for (int i = 0; i < length; ++i) {
      const auto byte = static_cast<uint8_t>(bytes[i]);
      if (byte != separator_) AppendDecodedByte(byte, out);
    }
    return true;
  });
}

bool UnicodeBlockEncoding::DecodeTokens(const char* bytes, size_t length,
                                        std::vector<std::string>* out) const {
  return UnlessOutOfMemory<bool>(false, [&]() -> bool {
    if (base_ == 0) return false;
    for (size_t i = 0; i < length; ++i) {
      auto byte = static_cast<uint8_t>(bytes[i]);
      if (byte != separator_) {
        out->emplace_back();
      } else {
        // A separator joins the next character to the current token, so it can neither open nor
        // close the text, nor follow another separator.
        if (i == 0 || i + 1 == length) return false;
        byte = static_cast<uint8_t>(bytes[++i]);
        if (byte == separator_) return false;
      }
      AppendDecodedByte(byte, &out->back());
    }
    return true;
  });
}

uint64_t UnicodeBlockEncoding::Load(const MemoryChunk& image) {
  uint64_t pos = 0;
  uint32_t base = 0;
  uint8_t separator = 0;
  uint8_t flag = 0;
  if (!ReadBytesAligned(image.data(), image.size(), &pos, sizeof(base), kFieldAlignment, &base) ||
      !ReadBytesAligned(image.data(), image.size(), &pos, sizeof(separator), kFieldAlignment,
                        &separator) ||
      !ReadBytes(image.data(), image.size(), &pos, sizeof(flag), &flag)) {
    return 0;
  }
  base_ = base;
  separator_ = separator;
  writes_separators_ = flag != 0;
  return kImageSize;
}

bool UnicodeBlockEncoding::Save(StoragePersisterInterface* writer) const {
  if (writer == nullptr) return false;
  const uint8_t flag = writes_separators_ ? 1 : 0;
  return WritePadded(&base_, sizeof(base_), kFieldAlignment, writer) &&
         WritePadded(&separator_, sizeof(separator_), kFieldAlignment, writer) &&
         WritePadded(&flag, sizeof(flag), kFieldAlignment, writer);
}

}  // namespace i18n_input::engine::hmm
