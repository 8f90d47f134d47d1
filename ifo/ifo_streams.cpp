#include "ifo/ifo_streams.h"

#include <cstdio>

#include "ifo/ifo_memory.h"

bool DecodeIfoStreams(const IfoFile* ifo, ChainStreams** chains, int32_t* count) {
  if (chains == nullptr || count == nullptr) return false;
  *chains = nullptr;
  *count = 0;
  const int32_t total = GetProgramChainCount(ifo);
  if (total == 0) return true;
  // At most 65535 records, so the product cannot overflow.
  ChainStreams* records = static_cast<ChainStreams*>(IfoAllocate(sizeof(ChainStreams) * static_cast<size_t>(total)));
  if (records == nullptr) return false;
  for (int32_t i = 0; i < total; ++i) {
    size_t available = 0;
    const uint8_t* chain = GetProgramChain(ifo, i, &available);
    // The index is in range, so a chain that cannot be had points outside
    // the table; one that can but does not decode is cut off by its end.
    const bool decoded = DecodeChainStreams(ifo->vtsi, kVtsiSize, chain, available, &records[i]);
    if (!decoded) records[i].presence = chain == nullptr ? CHAIN_OUTSIDE_TABLE : CHAIN_CUT_OFF;
  }
  *chains = records;
  *count = total;
  return true;
}

bool LoadIfoStreams(const char* path, ChainStreams** chains, int32_t* count) {
  if (chains == nullptr || count == nullptr) return false;
  *chains = nullptr;
  *count = 0;
  if (path == nullptr || path[0] == '\0') return true;
  IfoFile* ifo = OpenIfo(path);
  const bool decoded = ifo != nullptr && DecodeIfoStreams(ifo, chains, count);
  CloseIfo(ifo);
  if (!decoded) {
    std::fprintf(stderr, "* Unable to parse \"%s\" as IFO-File\n", path);
    return false;
  }
  return true;
}

void FreeChainStreams(ChainStreams* chains) { IfoFree(chains); }
