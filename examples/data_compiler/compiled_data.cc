/*
 * Turns compiled items into files, adding a scheme entry after each file is written and saving the
 * scheme at the end. Two helpers serve the code that makes the items: one copies bytes into a
 * chunk, the other turns costs into one-byte levels.
 */
#include "examples/data_compiler/compiled_data.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "tools/model/language_model_writer.h"

namespace i18n_input::engine::hmm::examples {
namespace {

bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // A failed open, write or final flush leaves the stream in a failed state, so one test after the
  // close covers all three. Testing before it would miss data still buffered.
  if (!out) {
    std::cerr << "Unable to write " << path << "\n";
    return false;
  }
  return true;
}

}  // namespace

bool WriteCompiledData(const std::string& folder, const std::vector<DataItem>& items) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::filesystem::path root = std::filesystem::absolute(folder, error);
  if (error) {
    std::cerr << "Unable to create " << folder << ": " << error.message() << "\n";
    return false;
  }
  proto::DataScheme scheme;
  for (const DataItem& item : items) {
    const std::filesystem::path path = root / (item.data_id + ".bin");
    if (!WriteFile(path, item.bytes)) return false;
    proto::DataInfo* info = scheme.add_data_info();
    info->set_data_type(item.data_type);
    info->set_data_id(item.data_id);
    info->set_location(proto::DataInfo::FILE_PATH);
    info->set_path(path.string());
  }
  // The scheme goes last, so a failed item returns before a scheme naming it is written.
  return WriteFile(root / "data.scheme", scheme.SerializeAsString());
}

MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  if (!bytes.empty() && chunk.Resize(bytes.size())) {
    std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  }
  return chunk;
}

uint8_t CostIndex(double cost) {
  // Clamping also takes the infinite cost of a zero probability, which becomes 20.0.
  return CostLevel(static_cast<float>(std::clamp(cost, 0.0, 20.0)));
}

}  // namespace i18n_input::engine::hmm::examples
