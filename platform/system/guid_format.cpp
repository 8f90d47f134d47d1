// Text form of a GUID, as the registry and diagnostics write it.
#include <cstdio>

#include "guid.h"

char* GuidToString(REFGUID g, char* buffer, size_t size) {
  // Data1 is a DWORD: unsigned int here, unsigned long in the Windows SDK.
  std::snprintf(buffer, size, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buffer;
}
