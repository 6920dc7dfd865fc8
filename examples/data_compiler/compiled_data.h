// The output of the data compiler: the data items of one language, written as one file each
// into the output folder, and the data scheme that enrols them by file path.
#ifndef KEYLATTICE_EXAMPLES_DATA_COMPILER_COMPILED_DATA_H_
#define KEYLATTICE_EXAMPLES_DATA_COMPILER_COMPILED_DATA_H_

#include <cstdint>
#include <string>
#include <vector>

#include "proto/data.pb.h"
#include "storage/memory_chunk.h"
#include "storage/persister.h"

namespace i18n_input::engine::hmm::examples {

struct DataItem {
  // The data id that the settings name the item by.
  std::string data_id;
  proto::DataInfo::DataType data_type = proto::DataInfo::NO_DATA_TYPE;
  std::string bytes;
};

// Writes each item to `folder`/<data id>.bin and the scheme listing them to
// `folder`/data.scheme. The scheme names the files by their absolute paths. False, after a
// message on standard error, when a file can't be written.
bool WriteCompiledData(const std::string& folder, const std::vector<DataItem>& items);

// A memory chunk holding a copy of `bytes`.
MemoryChunk ChunkOf(const std::string& bytes);

// The quantizer index of a cost (0.0 to 20.0 in 255 steps; higher costs are clamped).
uint8_t CostIndex(double cost);

// The bytes of a saved object (a dictionary, a token dictionary); empty when saving fails.
template <typename Saved>
std::string SavedImage(const Saved& saved) {
  MemoryChunk image;
  MemoryChunkStoragePersister writer(&image);
  if (!saved.Save(&writer) || !writer.Close() || image.size() == 0) return "";
  return std::string(image.data(), image.size());
}

}  // namespace i18n_input::engine::hmm::examples

#endif  // KEYLATTICE_EXAMPLES_DATA_COMPILER_COMPILED_DATA_H_
