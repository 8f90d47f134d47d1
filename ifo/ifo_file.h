// Opening a DVD video title set information file (VTS IFO): the identifier
// check, the first sector (VTSI) and the program-chain information table
// (VTS_PGCIT), held in memory; the file is closed again before the open
// returns. All numbers inside the file are big-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ifo/file_reader.h"

// Bytes of one sector; tables are addressed by sector number.
constexpr uint32_t kIfoSectorSize = 2048;
// Size of the VTSI block: the file's first sector.
constexpr size_t kVtsiSize = kIfoSectorSize;
// Offset in the VTSI of the sector number of the VTS_PGCIT.
constexpr size_t kVtsiPgcitSectorOffset = 0xCC;
// Size of the VTS_PGCIT header: chain count, reserved, offset of last byte.
constexpr uint32_t kPgcitHeaderSize = 8;
// Size of one search entry of the VTS_PGCIT (category, chain offset).
constexpr uint32_t kPgcitEntrySize = 8;

struct IfoFile {
  uint8_t* vtsi;       // owned: the first kVtsiSize bytes, zero beyond the file's end
  uint8_t* pgcit;      // owned: the whole VTS_PGCIT
  uint32_t pgcitSize;  // the table's length in bytes, all of them read from the file
};

// Opens the VTS IFO at `path`. Null when the file cannot be opened or read,
// is not a VTS IFO, lacks a complete program-chain table, or memory runs out.
IfoFile* OpenIfo(const char* path);

// The same over an already open reader, which stays open and owned by the
// caller.
IfoFile* ReadIfo(FileReader* reader);

// Reads the table starting at `sector`: the whole table as its header's
// length field gives it. Null for sector 0, a read error, a table whose
// length overflows, exceeds what the file holds or cannot even hold its own
// header, or when memory runs out. On success `*tableSize` is the length.
uint8_t* ReadTableAtSector(FileReader* reader, uint32_t sector, uint32_t* tableSize);

// Number of program chains: the table's count, limited to the search entries
// the table actually holds. 0 for no file.
int32_t GetProgramChainCount(const IfoFile* ifo);

// Start of chain `i`'s information inside the table, or null when `i` is out
// of range or the chain's offset lies outside the table. When `available` is
// given it receives the number of table bytes from the chain's start to the
// table's end, which bounds every read of the chain.
const uint8_t* GetProgramChain(const IfoFile* ifo, int32_t i, size_t* available = nullptr);

// Frees both blocks and the file; accepts null.
void CloseIfo(IfoFile* ifo);
