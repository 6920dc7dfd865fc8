// A non-owning view of bytes, passed by value to parsers, splitters and dictionaries. It is a thin
// layer over std::string_view: the bytes belong to the caller and must outlive the span. A null
// data pointer with size 0 is the empty span.
#ifndef KEYLATTICE_BASE_TEXT_SPAN_H_
#define KEYLATTICE_BASE_TEXT_SPAN_H_

#include <compare>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace i18n_input::engine {

class TextSpan {
 public:
  using size_type = std::size_t;
  using const_iterator = std::string_view::const_iterator;

  // The position that no byte has: "not found".
  static constexpr size_type npos = std::string_view::npos;

  constexpr TextSpan() = default;
  // The bytes up to the terminating NUL; a null `s` is the empty span.
  constexpr TextSpan(const char* s)  // NOLINT(google-explicit-constructor)
      : view_(s == nullptr ? std::string_view() : std::string_view(s)) {}
  constexpr TextSpan(const char* data, size_type size) : view_(data, size) {}
  constexpr TextSpan(std::string_view view) : view_(view) {}  // NOLINT(google-explicit-constructor)
  TextSpan(const std::string& s) : view_(s) {}                // NOLINT(google-explicit-constructor)

  constexpr const char* data() const { return view_.data(); }
  constexpr size_type size() const { return view_.size(); }
  constexpr size_type length() const { return view_.size(); }
  constexpr bool empty() const { return view_.empty(); }
  constexpr const_iterator begin() const { return view_.begin(); }
  constexpr const_iterator end() const { return view_.end(); }
  // The byte at `i`, which must be below the size.
  constexpr char operator[](size_type i) const { return view_[i]; }

  constexpr std::string_view view() const { return view_; }
  constexpr operator std::string_view() const { return view_; }  // NOLINT

  // Drops `n` bytes from the front or the back; at most the whole span.
  constexpr void remove_prefix(size_type n) { view_.remove_prefix(n < size() ? n : size()); }
  constexpr void remove_suffix(size_type n) { view_.remove_suffix(n < size() ? n : size()); }

  // The bytes from `pos` (clamped to the size), at most `n` of them.
  constexpr TextSpan substr(size_type pos, size_type n = npos) const {
    return view_.substr(pos < size() ? pos : size(), n);
  }

  // Byte-wise order over the shorter size, then the shorter span first: -1, 0 or 1.
  constexpr int compare(TextSpan other) const {
    const int order = view_.compare(other.view_);
    return (order > 0) - (order < 0);
  }

  constexpr bool starts_with(TextSpan prefix) const { return view_.starts_with(prefix.view_); }
  constexpr bool ends_with(TextSpan suffix) const { return view_.ends_with(suffix.view_); }

  // The first position at or after `pos` that holds `c`, or npos.
  constexpr size_type find(char c, size_type pos = 0) const { return view_.find(c, pos); }
  // The first occurrence of `needle` at or after `pos`, or npos. An empty needle is found at
  // `pos` when `pos` lies within the span.
  constexpr size_type find(TextSpan needle, size_type pos = 0) const {
    return view_.find(needle.view_, pos);
  }
  // The first position at or after `pos` holding a byte of `set`, or npos (also for an empty set).
  constexpr size_type find_first_of(TextSpan set, size_type pos = 0) const {
    return view_.find_first_of(set.view_, pos);
  }

  std::string as_string() const { return std::string(view_); }
  void CopyToString(std::string* target) const { target->assign(view_); }

  friend constexpr bool operator==(TextSpan a, TextSpan b) { return a.view_ == b.view_; }
  friend constexpr std::strong_ordering operator<=>(TextSpan a, TextSpan b) {
    return a.view_ <=> b.view_;
  }

 private:
  std::string_view view_;
};

inline std::ostream& operator<<(std::ostream& out, TextSpan span) { return out << span.view(); }

}  // namespace i18n_input::engine

#endif  // KEYLATTICE_BASE_TEXT_SPAN_H_
