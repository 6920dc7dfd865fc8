#include "base/unicode_text.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/logging.h"
#include "base/utf8.h"

namespace i18n_input::engine {
namespace {

// The lead-byte thresholds of the iterator, which trusts the text to be interchange-valid.
int32_t CharLengthOfValidLead(uint8_t lead) {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

}  // namespace

uint32_t UnicodeText::const_iterator::operator*() const {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(at_);
  const uint32_t lead = bytes[0];
  switch (CharLengthOfValidLead(bytes[0])) {
    case 1:
      return lead;
    case 2:
      return (lead & 0x1F) << 6 | (bytes[1] & 0x3F);
    case 3:
      return (lead & 0x0F) << 12 | (bytes[1] & 0x3F) << 6 | (bytes[2] & 0x3F);
    default:
      return (lead & 0x07) << 18 | (bytes[1] & 0x3F) << 12 | (bytes[2] & 0x3F) << 6 |
             (bytes[3] & 0x3F);
  }
}

UnicodeText::const_iterator& UnicodeText::const_iterator::operator++() {
  at_ += UTF8LengthOfLeadByte(static_cast<uint8_t>(*at_));
  return *this;
}

UnicodeText::const_iterator& UnicodeText::const_iterator::operator--() {
  do {
    --at_;
  } while (IsUTF8ContinuationByte(static_cast<uint8_t>(*at_)));
  return *this;
}

int32_t UnicodeText::const_iterator::get_utf8(char* out) const {
  const int32_t length = CharLengthOfValidLead(static_cast<uint8_t>(*at_));
  std::memcpy(out, at_, length);
  return length;
}

UnicodeText::UnicodeText(UnicodeText&& other) noexcept
    : buffer_(std::move(other.buffer_)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      owned_(std::exchange(other.owned_, true)) {}

UnicodeText& UnicodeText::operator=(UnicodeText&& other) noexcept {
  if (this != &other) {
    buffer_ = std::move(other.buffer_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    owned_ = std::exchange(other.owned_, true);
  }
  return *this;
}

UnicodeText& UnicodeText::AttachUTF8(const char* bytes, int32_t length) {
  length = std::max(length, 0);
  if (SpanInterchangeValid(bytes, length) == length) {
    AliasBytes(bytes, length);
  } else {
    CopyBytes(bytes, length);
    MakeInterchangeValid();
  }
  return *this;
}

UnicodeText& UnicodeText::CopyUTF8(const char* bytes, int32_t length) {
  CopyBytes(bytes, std::max(length, 0));
  if (SpanInterchangeValid(data_, size_) != size_) MakeInterchangeValid();
  return *this;
}

void UnicodeText::MakeInterchangeValid() {
  LOG(WARNING) << "UTF-8 buffer is not interchange-valid.";
  size_ = ConvertToInterchangeValid(buffer_.get(), size_);
}

void UnicodeText::push_back(uint32_t code_point) {
  if (code_point < kSurrogateFirst ||
      (code_point > kSurrogateLast && code_point <= kMaxCodepoint)) {
    char bytes[kMaxUTF8CharBytes];
    const int32_t length = EncodeUTF8Char(bytes, code_point);
    if (SpanInterchangeValid(bytes, length) == length) {
      AppendBytes(bytes, length);
      return;
    }
    LOG(WARNING) << "Unicode value 0x" << std::hex << code_point << " is not valid for interchange";
  } else {
    LOG(WARNING) << "Illegal Unicode value: 0x" << std::hex << code_point;
  }
  AppendBytes(" ", 1);
}

void UnicodeText::clear() {
  buffer_.reset();
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
  owned_ = true;
}

int32_t UnicodeText::size() const {
  return static_cast<int32_t>(std::count_if(data_, data_ + size_, [](char c) {
    return !IsUTF8ContinuationByte(static_cast<uint8_t>(c));
  }));
}

void UnicodeText::Reserve(int32_t n) {
  if (owned_ && capacity_ >= n) return;
  Reallocate(n, data_, size_);
}

void UnicodeText::Reallocate(int32_t n, const char* kept, int32_t kept_length) {
  const int64_t grown = std::min<int64_t>(int64_t{capacity_} * 3 / 2 + 20, INT32_MAX);
  const int32_t capacity = static_cast<int32_t>(std::max<int64_t>(grown, n));
  auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
  if (kept_length > 0) std::memcpy(buffer.get(), kept, kept_length);
  buffer_ = std::move(buffer);
  data_ = buffer_.get();
  capacity_ = capacity;
  owned_ = true;
}

void UnicodeText::CopyBytes(const char* bytes, int32_t n) {
  if (n == 0) {
    clear();
    return;
  }
  if (owned_ && capacity_ >= n) {
    std::memmove(buffer_.get(), bytes, n);  // the bytes may be the text's own
  } else {
    Reallocate(n, bytes, n);
  }
  size_ = n;
}

void UnicodeText::AliasBytes(const char* bytes, int32_t n) {
  buffer_.reset();
  data_ = bytes;
  size_ = n;
  capacity_ = n;
  owned_ = false;
}

void UnicodeText::AppendBytes(const char* bytes, int32_t n) {
  if (n > INT32_MAX - size_) {
    CHECK_FAILED(n <= INT32_MAX - size_);
    return;
  }
  Reserve(size_ + n);
  std::memcpy(buffer_.get() + size_, bytes, n);
  size_ += n;
}

}  // namespace i18n_input::engine
