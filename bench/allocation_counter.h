// Counts every allocation of the process, so that a benchmark can read off how many an operation
// makes. Linking this replaces the global `operator new` and `operator delete`.
#ifndef KEYLATTICE_BENCH_ALLOCATION_COUNTER_H_
#define KEYLATTICE_BENCH_ALLOCATION_COUNTER_H_

#include <cstdint>

namespace i18n_input::engine::bench {

// The number of allocations made so far by the whole process.
uint64_t AllocationCount();

}  // namespace i18n_input::engine::bench

#endif  // KEYLATTICE_BENCH_ALLOCATION_COUNTER_H_
