// Items that name their own class: token dictionaries and token expanders.
//
//   0              u32 length L, the class name (L <= 128 ASCII bytes), zero padding to 8
//   after the name the object's image, as its Load reads it; Load's byte count, rounded up
//                  to 8, must fit in what is left. Bytes after that are ignored.
#ifndef KEYLATTICE_DATA_TYPED_ITEM_H_
#define KEYLATTICE_DATA_TYPED_ITEM_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "storage/framing.h"
#include "storage/memory_chunk.h"

namespace i18n_input::engine::hmm {

inline constexpr uint64_t kTypedItemAlignment = 8;

// Creates the object named at the head of `item` with `create` (class name -> std::unique_ptr of
// a class with `uint64_t Load(const MemoryChunk&)`) and loads it from the rest of the item. Null
// when the name can't be read, no object is created, or the image doesn't load or doesn't fit.
template <typename Create>
auto LoadTypedItem(const MemoryChunk& item, Create create)
    -> decltype(create(std::declval<const std::string&>())) {
  uint64_t pos = 0;
  std::string class_name;
  if (!ReadTypeName(item.data(), item.size(), &pos, kTypedItemAlignment, &class_name)) {
    return nullptr;
  }
  auto object = create(class_name);
  if (object == nullptr || pos > item.size()) return nullptr;
  const uint64_t consumed = object->Load(item.SubChunk(pos, item.size() - pos));
  const uint64_t left = item.size() - pos;
  if (consumed == 0 || consumed > left) return nullptr;
  const uint64_t padding =
      (kTypedItemAlignment - consumed % kTypedItemAlignment) % kTypedItemAlignment;
  if (padding > left - consumed) return nullptr;
  return object;
}

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_DATA_TYPED_ITEM_H_
