// The separator table of the input: one signed byte per input vertex, read by every decoder that
// must not let a token or a word run across a separator. A positive value stands at a separator;
// 1 is a separator the user typed, 2 or more a hard word boundary. Vertex 0 holds 2 from the
// start, and positions beyond the table read as 0.
#ifndef KEYLATTICE_DECODER_INPUT_SEPARATOR_MANAGER_H_
#define KEYLATTICE_DECODER_INPUT_SEPARATOR_MANAGER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace i18n_input::engine::hmm {

class SeparatorManager {
 public:
  static constexpr int8_t kNoSeparator = 0;
  static constexpr int8_t kSeparator = 1;
  static constexpr int8_t kHardBoundary = 2;

  SeparatorManager() : values_{kHardBoundary} {}

  // The value at `position`; 0 for a negative position or one beyond the table.
  int8_t Get(int64_t position) const {
    if (position < 0 || static_cast<size_t>(position) >= values_.size()) return kNoSeparator;
    return values_[position];
  }
  // A separator of any kind stands at `position`.
  bool IsSeparator(int64_t position) const { return Get(position) > 0; }
  // A word may start or end at `position` only as at the start of the input.
  bool IsHardBoundary(int64_t position) const { return Get(position) >= kHardBoundary; }

  // Stores `value` at `position`, growing the table with zeros. False, and nothing changes, for
  // a negative position, one at or past the last possible vertex, or when memory runs out.
  bool Set(int64_t position, int8_t value);

  // Keeps the first max(size, 1) entries when the table is longer.
  void Shorten(int64_t size);

  // The number of stored entries (at least 1).
  size_t size() const { return values_.size(); }

 private:
  std::vector<int8_t> values_;
};

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DECODER_INPUT_SEPARATOR_MANAGER_H_
