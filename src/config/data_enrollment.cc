/*
 * Checks a record by its fields alone, without touching the descriptor or the file.
 */
#include "config/data_enrollment.h"

namespace i18n_input::engine::hmm {

bool DataEnrollment::IsValid() const {
  if (data_type == proto::DataInfo::NO_DATA_TYPE) return false;
  if (!path.empty()) {
    return location_kind != kReservedLocation && location_kind != kNonFileLocation &&
           fd == kNoDescriptor;
  }
  // Memory and empty items both pass here; the buffer is not looked at.
  if (fd == kNoDescriptor) return true;
  return fd >= 0 && offset >= 0 && length > 0;
}

}  // namespace i18n_input::engine::hmm
