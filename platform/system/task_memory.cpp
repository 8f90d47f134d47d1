// Task memory: the allocator shared by every module of the process.
#include <cstdlib>

#include "com.h"

extern "C" {

LPVOID CoTaskMemAlloc(size_t cb) { return std::malloc(cb ? cb : 1); }

LPVOID CoTaskMemRealloc(LPVOID pv, size_t cb) { return std::realloc(pv, cb ? cb : 1); }

void CoTaskMemFree(LPVOID pv) { std::free(pv); }
}
