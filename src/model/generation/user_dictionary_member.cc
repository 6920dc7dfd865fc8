#include "model/generation/user_dictionary_member.h"

#include <algorithm>

#include "user/user_dictionary.h"

namespace i18n_input::engine::hmm {

// A setting may list any dictionary as a user dictionary: only a real one is asked.

int64_t UserDictionaryCount(const DictionaryInterface* dictionary) {
  const auto* user = dynamic_cast<const UserDictionary*>(dictionary);
  return user == nullptr ? 0 : std::max<int64_t>(user->GetTotalCount(), 0);
}

void SetUserDictionarySmoothing(DictionaryInterface* dictionary, int32_t smoothing) {
  if (auto* user = dynamic_cast<UserDictionary*>(dictionary)) user->SetSmoothing(smoothing);
}

}  // namespace i18n_input::engine::hmm
