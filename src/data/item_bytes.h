// The bytes of an enrolled data item, mapped or shared, never copied.
#ifndef KEYLATTICE_DATA_ITEM_BYTES_H_
#define KEYLATTICE_DATA_ITEM_BYTES_H_

#include <optional>

#include "config/data_enrollment.h"
#include "storage/memory_chunk.h"

namespace i18n_input::engine::hmm {

// A file item is mapped whole, a descriptor window is mapped, and a memory item gives its own
// buffer. A file or window that can't be mapped (missing, empty, unreadable) gives an empty
// chunk, which the object's loader then judges. Nothing for a path record that is not of the file
// kind.
std::optional<MemoryChunk> MapItemBytes(const DataEnrollment& record);

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DATA_ITEM_BYTES_H_
