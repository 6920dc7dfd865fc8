// Data blobs linked into a bundle library. A blob named N is the bytes between the symbols
// "_binary_N_start" and "_binary_N_end", the names that a linker gives to a file it links in as
// binary data.
#ifndef KEYLATTICE_DATA_BUNDLE_BLOB_H_
#define KEYLATTICE_DATA_BUNDLE_BLOB_H_

#include <string>

#include "storage/memory_chunk.h"

namespace i18n_input::engine::hmm {

// Finds the blob `name` in the shared library `library`, or among the symbols of the whole
// process when `library` is empty or doesn't open. On success `blob` views the blob's bytes in
// place, and the library stays loaded for as long as any chunk views them. Logs and gives false
// when the blob isn't there.
bool LookUpBundleBlob(const std::string& library, const std::string& name, MemoryChunk* blob);

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DATA_BUNDLE_BLOB_H_
