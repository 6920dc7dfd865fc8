// A reader of a fuzzer's input bytes: small numbers and strings taken from the front, whatever
// the bytes hold. Once the bytes run out every read gives zero or an empty string, so a target
// that reads a fixed plan always finishes.
#ifndef KEYLATTICE_FUZZ_FUZZ_INPUT_H_
#define KEYLATTICE_FUZZ_FUZZ_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace i18n_input::engine::fuzz {

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool empty() const { return pos_ >= size_; }

  uint8_t Byte() { return empty() ? 0 : data_[pos_++]; }
  bool Bool() { return (Byte() & 1) != 0; }
  // A value in [0, n) for n > 0.
  uint32_t Below(uint32_t n) { return n == 0 ? 0 : U32() % n; }
  uint32_t U32() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | Byte();
    return value;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  float Score() { return -static_cast<float>(Byte()) / 16.0f; }
  // A string of up to `max_length` bytes, its length in the first byte.
  std::string String(size_t max_length) {
    const size_t length = Byte() % (max_length + 1);
    std::string text;
    while (text.size() < length && !empty()) text.push_back(static_cast<char>(Byte()));
    return text;
  }
  // Everything that is left.
  std::string Rest() {
    std::string rest(reinterpret_cast<const char*>(data_ + pos_), empty() ? 0 : size_ - pos_);
    pos_ = size_;
    return rest;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace i18n_input::engine::fuzz

#endif  // KEYLATTICE_FUZZ_FUZZ_INPUT_H_
