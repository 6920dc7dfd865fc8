// A code-point view over UTF-8 bytes that it either owns or borrows. Whatever it is given is first
// made interchange-valid, so iterating it never meets a bad or cut-off character: valid text is
// borrowed as it stands, other text is copied and repaired (each bad part becomes one blank).
#ifndef KEYLATTICE_BASE_UNICODE_TEXT_H_
#define KEYLATTICE_BASE_UNICODE_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>

namespace i18n_input::engine {

class UnicodeText {
 public:
  // Points at the lead byte of a character.
  class const_iterator {
   public:
    using iterator_concept = std::bidirectional_iterator_tag;
    using iterator_category = std::input_iterator_tag;
    using value_type = uint32_t;
    using difference_type = std::ptrdiff_t;

    const_iterator() = default;

    // The character's code point, from its lead byte without validation.
    uint32_t operator*() const;
    const_iterator& operator++();
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    const_iterator& operator--();
    const_iterator operator--(int) {
      const_iterator before = *this;
      --*this;
      return before;
    }
    friend bool operator==(const_iterator a, const_iterator b) { return a.at_ == b.at_; }

    // Copies the character's 1 to 4 bytes to `out` and returns their number.
    int32_t get_utf8(char* out) const;
    const char* utf8_data() const { return at_; }

   private:
    friend class UnicodeText;
    explicit const_iterator(const char* at) : at_(at) {}

    const char* at_ = nullptr;
  };

  UnicodeText() = default;
  UnicodeText(UnicodeText&& other) noexcept;
  UnicodeText& operator=(UnicodeText&& other) noexcept;
  UnicodeText(const UnicodeText&) = delete;
  UnicodeText& operator=(const UnicodeText&) = delete;
  ~UnicodeText() = default;

  // Borrows the bytes when they are interchange-valid (the caller keeps them alive); otherwise
  // warns, and owns a repaired copy.
  UnicodeText& AttachUTF8(const char* bytes, int32_t length);
  // Owns a copy of the bytes, repaired as AttachUTF8 does.
  UnicodeText& CopyUTF8(const char* bytes, int32_t length);

  // Appends one character; a code point that is not valid for interchange appends a blank and
  // warns.
  void push_back(uint32_t code_point);
  // Becomes the empty text.
  void clear();

  // The number of characters.
  int32_t size() const;
  bool empty() const { return size_ == 0; }
  const_iterator begin() const { return const_iterator(data_); }
  const_iterator end() const { return const_iterator(data_ + size_); }

  const char* utf8_data() const { return data_; }
  int32_t utf8_length() const { return size_; }

 private:
  // Makes room for `n` bytes in an owned buffer, keeping the bytes held.
  void Reserve(int32_t n);
  // Moves to a new owned buffer with room for `n` bytes that starts with the `kept` bytes.
  void Reallocate(int32_t n, const char* kept, int32_t kept_length);
  void CopyBytes(const char* bytes, int32_t n);
  void AliasBytes(const char* bytes, int32_t n);
  void AppendBytes(const char* bytes, int32_t n);
  // Repairs the held bytes, which must be owned, after a warning when they need it.
  void MakeInterchangeValid();

  std::unique_ptr<char[]> buffer_;  // the owned storage, null while borrowing
  const char* data_ = nullptr;      // buffer_ when owned, else the borrowed bytes
  int32_t size_ = 0;
  int32_t capacity_ = 0;
  bool owned_ = true;
};

}  // namespace i18n_input::engine

#endif  // KEYLATTICE_BASE_UNICODE_TEXT_H_
