// Filling the stream-description table from one program chain of a VTS IFO.
#pragma once

#include <cstdint>

#include "ifo/chain_streams.h"
#include "ifo/stream_info_table.h"

// Loads the streams of program chain `chainIndex` of the VTS IFO at `path`
// into `table` (chain 0 when the index names no chain). When the file cannot
// be used, the table keeps all its contents and one line goes to standard
// error. An empty path only sets both counts to 0.
void LoadStreamInfo(const char* path, StreamInfoTable* table, int32_t chainIndex);

// Writes the chosen chain of `count` decoded records into `table`: both
// counts, the listed entries, the flags (set, never cleared) and, when the
// chain lists a subpicture stream, the palette. Nothing else is touched.
void ApplyChainStreams(const ChainStreams* chains, int32_t count, int32_t chainIndex, StreamInfoTable* table);
