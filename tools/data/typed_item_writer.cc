#include "tools/data/typed_item_writer.h"

#include <cstdint>

namespace i18n_input::engine::hmm {
namespace {

constexpr size_t kAlignment = 8;

void PadToAlignment(std::string* bytes) {
  bytes->append((kAlignment - bytes->size() % kAlignment) % kAlignment, '\0');
}

}  // namespace

std::string TypedItemBytes(const std::string& class_name, const std::string& image) {
  std::string bytes;
  const auto length = static_cast<uint32_t>(class_name.size());
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>(length >> shift));
  bytes += class_name;
  PadToAlignment(&bytes);
  bytes += image;
  PadToAlignment(&bytes);
  return bytes;
}

}  // namespace i18n_input::engine::hmm
