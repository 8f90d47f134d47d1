/*
 * Wraps the C heap, letting one process-wide hook veto allocations and resizes but not frees.
 */
#include "ifo/ifo_memory.h"

#include <cstdlib>

namespace {

// Consulted before each allocation; null in production.
IfoRefuseAllocation g_refuseAllocation = nullptr;

bool Refused(size_t size) { return g_refuseAllocation != nullptr && g_refuseAllocation(size); }

}  // namespace

void* IfoAllocate(size_t size) {
  if (size == 0) size = 1;
  if (Refused(size)) return nullptr;
  return std::calloc(1, size);
}

void* IfoReallocate(void* block, size_t size) {
  // Resizing to 0 could free the block and return null, which callers read as still owning it.
  if (size == 0) size = 1;
  if (Refused(size)) return nullptr;
  return std::realloc(block, size);
}

void IfoFree(void* block) { std::free(block); }

void SetIfoAllocationHook(IfoRefuseAllocation refuse) { g_refuseAllocation = refuse; }
