// What the generation model asks of its user-dictionary members: the total count that weighs
// them and the count smoothing that the generation-model setting hands them. Any member may be
// listed as a user dictionary; one that is not a user dictionary has neither.
#ifndef KEYLATTICE_MODEL_GENERATION_USER_DICTIONARY_MEMBER_H_
#define KEYLATTICE_MODEL_GENERATION_USER_DICTIONARY_MEMBER_H_

#include <cstdint>

namespace i18n_input::engine::hmm {

class DictionaryInterface;

// The total count of a user dictionary; 0 for any other dictionary, and for a count below 0.
int64_t UserDictionaryCount(const DictionaryInterface* dictionary);

// Hands a user dictionary its count smoothing; leaves any other dictionary alone.
void SetUserDictionarySmoothing(DictionaryInterface* dictionary, int32_t smoothing);

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_MODEL_GENERATION_USER_DICTIONARY_MEMBER_H_
