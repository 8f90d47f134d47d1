// Decoding every program chain of a VTS IFO into ChainStreams records.
#pragma once

#include <cstdint>

#include "ifo/chain_streams.h"
#include "ifo/ifo_file.h"

// Decodes every chain of `ifo`; a chain that is absent lists nothing and
// says why in its record's `presence`. On
// success `*chains` is an array of `*count` records (null when the file has
// no chain) to be freed with FreeChainStreams. False when memory runs out.
bool DecodeIfoStreams(const IfoFile* ifo, ChainStreams** chains, int32_t* count);

// Opens the VTS IFO at `path` and decodes it as above. An absent or empty
// path succeeds with no chains. When the file cannot be used, writes the one
// diagnostic line to standard error and fails.
bool LoadIfoStreams(const char* path, ChainStreams** chains, int32_t* count);

// Frees the records of DecodeIfoStreams/LoadIfoStreams; accepts null.
void FreeChainStreams(ChainStreams* chains);
