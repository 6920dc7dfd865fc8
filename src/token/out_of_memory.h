// The boundary at which the token code turns a failed allocation into its ordinary failure value:
// no exception leaves an operation of a token dictionary, an encoding or a lookup helper.
#ifndef KEYLATTICE_TOKEN_OUT_OF_MEMORY_H_
#define KEYLATTICE_TOKEN_OUT_OF_MEMORY_H_

#include <new>

namespace i18n_input::engine::hmm {

// The result of `operation`, or `failure` when it runs out of memory. The operation must change
// its object's state only once nothing can fail any more.
template <typename Result, typename Operation>
Result UnlessOutOfMemory(Result failure, Operation operation) {
  try {
    return operation();
  } catch (const std::bad_alloc&) {
    return failure;
  }
}

}  // namespace i18n_input::engine::hmm

#endif  // KEYLATTICE_TOKEN_OUT_OF_MEMORY_H_
