#include "tools/data/typed_item_writer.h"

#include <cstdint>
#include <cstring>

namespace i18n_input::engine::hmm {
namespace {

void PadTo8(std::string* bytes) { bytes->resize((bytes->size() + 7) / 8 * 8, '\0'); }

}  // namespace

std::string TypedDataItem(const std::string& class_name, const std::string& image) {
  const uint32_t length = static_cast<uint32_t>(class_name.size());
  std::string item(sizeof(length), '\0');
  std::memcpy(item.data(), &length, sizeof(length));
  item += class_name;
  PadTo8(&item);
  item += image;
  PadTo8(&item);
  return item;
}

}  // namespace i18n_input::engine::hmm
