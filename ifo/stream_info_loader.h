// Filling the stream-description table from one program chain of a VTS IFO.
#pragma once

#include <cstdint>

#include "ifo/chain_streams.h"
#include "ifo/stream_info_table.h"

// What one load found, for callers that must tell a chain that does not
// exist from one that lists nothing.
struct StreamInfoLoadReport {
  bool fileRead;                // the file was read as a VTS IFO (false also for an empty path)
  int32_t chainCount;           // program chains the file has
  int32_t requested;            // the index the load was asked for
  int32_t described;            // the chain the table now describes: the requested one, or 0 when
                                // that names none; -1 when the file has no chain (or was not read)
  ChainPresence describedPresence;  // whether the described chain could be read (CHAIN_READ when none)
};

// Loads the streams of program chain `chainIndex` of the VTS IFO at `path`
// into `table` (chain 0 when the index names no chain). When the file cannot
// be used, the table keeps all its contents and one line goes to standard
// error. An empty path only sets both counts to 0. When `report` is given it
// receives what the load found.
void LoadStreamInfo(const char* path, StreamInfoTable* table, int32_t chainIndex,
                    StreamInfoLoadReport* report = nullptr);

// Writes the chosen chain of `count` decoded records into `table`: both
// counts, the listed entries, the flags (set, never cleared) and, when the
// chain lists a subpicture stream, the palette. Nothing else is touched.
// Returns the index of the chain written, -1 for none.
int32_t ApplyChainStreams(const ChainStreams* chains, int32_t count, int32_t chainIndex, StreamInfoTable* table);
