// Heap blocks of the IFO code. Every allocation goes through here so that
// running out of memory is one well-defined path (a null result) and so that
// tests can refuse chosen allocations to prove each caller copes with it.
#pragma once

#include <cstddef>

// Returns a zero-filled block of `size` bytes, or null when memory runs out
// (or the refusal hook says no). `size` 0 is treated as 1.
void* IfoAllocate(size_t size);

// Enlarges or shrinks `block` to `size` bytes; bytes beyond the old size are
// not initialised. Null when memory runs out, and `block` is then untouched
// and still owned by the caller.
void* IfoReallocate(void* block, size_t size);

// Frees a block from IfoAllocate/IfoReallocate; accepts null.
void IfoFree(void* block);

// Test seam: when set, every allocation first asks `refuse(size)` and fails
// if it answers true. Null restores normal behaviour. Not thread-safe: set it
// only while no load runs.
using IfoRefuseAllocation = bool (*)(size_t size);
void SetIfoAllocationHook(IfoRefuseAllocation refuse);
