#ifndef MAROVIN_TESTS_SUPPORT_ALLOCATIONCOUNTER_H
#define MAROVIN_TESTS_SUPPORT_ALLOCATIONCOUNTER_H

#include <cstddef>

// Counts what the global operator new hands out in the test binary that
// links AllocationCounter.cpp (which replaces operator new and delete
// there, and only there).
namespace allocations {

// Allocations made so far, by any thread.
std::size_t count();
// Bytes allocated and not yet freed, as the allocator sized the blocks.
std::size_t liveBytes();

}  // namespace allocations

#endif
