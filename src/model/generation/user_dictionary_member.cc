#include "model/generation/user_dictionary_member.h"

namespace i18n_input::engine::hmm {

// User dictionaries are not part of the library yet: until they join here, no member is one.

int64_t UserDictionaryCount(const DictionaryInterface* /*dictionary*/) { return 0; }

void SetUserDictionarySmoothing(DictionaryInterface* /*dictionary*/, int32_t /*smoothing*/) {}

}  // namespace i18n_input::engine::hmm
