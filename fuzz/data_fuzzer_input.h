// The input of the data fuzzer, shared with the seed generator:
//
//   u8               the data type of the item
//   kPlanSize bytes  the arguments of the calls made on the loaded object
//   ...              the item's bytes
#ifndef KEYLATTICE_FUZZ_DATA_FUZZER_INPUT_H_
#define KEYLATTICE_FUZZ_DATA_FUZZER_INPUT_H_

#include <cstddef>

namespace i18n_input::engine::fuzz {

inline constexpr size_t kPlanSize = 32;

}  // namespace i18n_input::engine::fuzz

#endif  // KEYLATTICE_FUZZ_DATA_FUZZER_INPUT_H_
