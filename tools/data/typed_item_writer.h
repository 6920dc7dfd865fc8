// Writes data items that name their own class at their head (token dictionaries and expanders):
// the class name as a string field padded to 8, then the object's image.
#ifndef KEYLATTICE_TOOLS_DATA_TYPED_ITEM_WRITER_H_
#define KEYLATTICE_TOOLS_DATA_TYPED_ITEM_WRITER_H_

#include <string>

namespace i18n_input::engine::hmm {

// The item's bytes: u32 length of `class_name`, its bytes, zero padding to 8, then `image` and
// zero padding to 8.
std::string TypedDataItem(const std::string& class_name, const std::string& image);

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOOLS_DATA_TYPED_ITEM_WRITER_H_
