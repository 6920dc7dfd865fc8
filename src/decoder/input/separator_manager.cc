/*
 * Grows and shrinks the per-vertex separator table, keeping the entry of vertex 0 through every
 * shortening.
 */
#include "decoder/input/separator_manager.h"

#include <algorithm>
#include <new>

#include "lattice/lattice.h"

namespace i18n_input::engine::hmm {

bool SeparatorManager::Set(int64_t position, int8_t value) {
  if (position < 0 || position >= lib::lattice::kNoVertex) return false;
  const size_t index = static_cast<size_t>(position);
  if (index >= values_.size()) {
    try {
      // Growing comes before the store, so a failed allocation changes nothing. Setting position 5
      // in a one-entry table makes six entries.
      values_.resize(index + 1, kNoSeparator);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  values_[index] = value;
  return true;
}

void SeparatorManager::Shorten(int64_t size) {
  const size_t keep = static_cast<size_t>(std::max<int64_t>(size, 1));
  if (values_.size() > keep) values_.resize(keep);
}

}  // namespace i18n_input::engine::hmm
