/*
 * Fingerprints a word as the low 16 bits of its CRC; 0 also results when no CRC is available.
 */
#include "model/generation/contribution.h"

#include "base/crc.h"

namespace i18n_input::engine::hmm {

uint16_t WordFingerprint(std::string_view word) {
  const CRC* crc = CRC::Default(16, 0);
  if (crc == nullptr) return 0;
  uint64_t lo = 0;
  uint64_t hi = 0;
  crc->Empty(&lo, &hi);
  crc->Extend(&lo, &hi, word.data(), word.size());
  return static_cast<uint16_t>(lo);
}

}  // namespace i18n_input::engine::hmm
