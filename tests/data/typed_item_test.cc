/*
 * Checks LoadTypedItem, which reads a class name from the front of an item, has a factory create
 * that class, and loads the object from the bytes after the name. The test object reports whatever
 * count its image tells it to, so the cases can steer the check of consumed bytes against the
 * bytes present. Helpers build the name field and the image, and their concatenation is the item.
 */
#include "data/typed_item.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "storage/mmap.h"

namespace i18n_input::engine::hmm {
namespace {

// An object whose image is a u64 that says how many bytes its Load reports.
class SelfSizedObject {
 public:
  uint64_t Load(const MemoryChunk& image) {
    loaded_size_ = image.size();
    uint64_t consumed = 0;
    // An image shorter than 8 bytes leaves the count at 0, which the loader takes as a failed
    // load.
    if (image.size() >= sizeof(consumed)) std::memcpy(&consumed, image.data(), sizeof(consumed));
    return consumed;
  }

  uint64_t loaded_size() const { return loaded_size_; }

 private:
  uint64_t loaded_size_ = 0;
};

std::unique_ptr<SelfSizedObject> CreateKnown(const std::string& name) {
  return name == "SelfSized" ? std::make_unique<SelfSizedObject>() : nullptr;
}

// The type name field: u32 length, the name, zero padding to 8.
std::string NameField(const std::string& name) {
  std::string field(4, '\0');
  const uint32_t length = name.size();
  std::memcpy(field.data(), &length, 4);
  field += name;
  // "SelfSized" takes 4 + 9 = 13 bytes, which rounds up to 16 with three zeros.
  field.resize((field.size() + 7) / 8 * 8, '\0');
  return field;
}

// An image of `size` bytes that reports `consumed`.
std::string Image(uint64_t consumed, size_t size) {
  std::string image(size, '\0');
  // Writes 8 bytes, so `size` must be at least 8.
  std::memcpy(image.data(), &consumed, sizeof(consumed));
  return image;
}

std::unique_ptr<SelfSizedObject> Load(const std::string& item) {
  // The chunk wraps the string's own bytes, so `item` has to stay alive during the load.
  return LoadTypedItem(MemoryChunk(std::make_unique<PointerWrapperMMap>(item.data(), item.size())),
                       &CreateKnown);
}

TEST(TypedItemTest, LoadsTheNamedClassFromTheRestOfTheItem) {
  const std::string item = NameField("SelfSized") + Image(16, 16) + "trailing bytes";
  const std::unique_ptr<SelfSizedObject> object = Load(item);
  ASSERT_NE(object, nullptr);
  // The object gets the whole rest of the item, 30 bytes, and may report fewer, here 16.
  EXPECT_EQ(object->loaded_size(), 16u + 14u);
}

TEST(TypedItemTest, RefusesItemsThatDontNameOrHoldAnObject) {
  const struct {
    const char* name;
    std::string item;
  } kCases[] = {
      {"nothing", ""},
      {"truncated name", NameField("SelfSized").substr(0, 10)},
      {"name only: Load gets no bytes", NameField("SelfSized")},
      {"unknown class", NameField("Other") + Image(8, 8)},
      {"name of 129 bytes", NameField(std::string(129, 'a')) + Image(8, 8)},
      {"name with a byte above 0x7f", NameField("Self\x80Sized") + Image(8, 8)},
      {"Load fails", NameField("SelfSized") + Image(0, 8)},
      {"count past the end", NameField("SelfSized") + Image(17, 16)},
      {"padded count past the end", NameField("SelfSized") + Image(12, 12)},
      {"count that wraps when padded", NameField("SelfSized") + Image(~uint64_t{0}, 16)},
  };
  // Counts are padded to 8 before the check: 12 becomes 16, past an image of 12. The largest u64
  // wraps to 0 when rounded up, so a check of the padded value alone would let it through.
  for (const auto& c : kCases) EXPECT_EQ(Load(c.item), nullptr) << c.name;
}

TEST(TypedItemTest, PaddedCountMayEndExactlyAtTheEnd) {
  EXPECT_NE(Load(NameField("SelfSized") + Image(12, 16)), nullptr);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
