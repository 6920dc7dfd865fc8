// Writes the data items that name their own class (token dictionaries and token expanders):
//
//   u32 length L, the class name, zero padding to 8; the object's image; zero padding to 8
#ifndef KEYLATTICE_TOOLS_DATA_TYPED_ITEM_WRITER_H_
#define KEYLATTICE_TOOLS_DATA_TYPED_ITEM_WRITER_H_

#include <string>

namespace i18n_input::engine::hmm {

// The item's bytes for an object of `class_name` whose image is `image`.
std::string TypedItemBytes(const std::string& class_name, const std::string& image);

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOOLS_DATA_TYPED_ITEM_WRITER_H_
