/*
 * Joins a padded class-name field and the padded image, so both begin on the alignment.
 */
#include "tools/data/typed_item_writer.h"

#include "tools/storage/image_bytes.h"

namespace i18n_input::engine::hmm {

std::string TypedItemBytes(const std::string& class_name, const std::string& image) {
  return StringField(class_name) + Padded(image);
}

}  // namespace i18n_input::engine::hmm
