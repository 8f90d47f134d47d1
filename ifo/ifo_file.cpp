#include "ifo/ifo_file.h"

#include <cstring>

#include "mpeg/big_endian_reader.h"
#include "ifo/ifo_memory.h"

namespace {

// The identifier that opens every VTS IFO; a video manager says "-VMG".
constexpr char kVtsIdentifier[] = "DVDVIDEO-VTS";
constexpr size_t kVtsIdentifierSize = sizeof(kVtsIdentifier) - 1;

}  // namespace

uint8_t* ReadTableAtSector(FileReader* reader, uint32_t sector, uint32_t* tableSize) {
  if (reader == nullptr || tableSize == nullptr || sector == 0) return nullptr;
  // 64-bit: a sector number of 2^21 or more would wrap a 32-bit offset back
  // into the file and make other bytes pass for the table.
  const int64_t offset = static_cast<int64_t>(sector) * kIfoSectorSize;
  uint8_t* block = static_cast<uint8_t*>(IfoAllocate(kIfoSectorSize));
  if (block == nullptr) return nullptr;
  int64_t got = FileReadAt(reader, offset, block, kIfoSectorSize);
  if (got < static_cast<int64_t>(kPgcitHeaderSize)) {
    IfoFree(block);
    return nullptr;
  }
  CBigEndianReader header(block, kPgcitHeaderSize);
  header.Seek(4);
  // The field is the offset of the table's last byte; 0xFFFFFFFF + 1 needs
  // 33 bits, hence the 64-bit sum.
  const uint64_t length = static_cast<uint64_t>(header.ReadU32()) + 1;
  const int64_t fileSize = FileSize(reader);
  const bool fits = length >= kPgcitHeaderSize && length <= UINT32_MAX && fileSize >= 0 &&
                    length <= static_cast<uint64_t>(fileSize) &&
                    static_cast<uint64_t>(offset) <= static_cast<uint64_t>(fileSize) - length;
  if (!fits) {
    IfoFree(block);
    return nullptr;
  }
  if (length > kIfoSectorSize) {
    uint8_t* larger = static_cast<uint8_t*>(IfoReallocate(block, static_cast<size_t>(length)));
    if (larger == nullptr) {
      IfoFree(block);
      return nullptr;
    }
    block = larger;
    got = FileReadAt(reader, offset, block, static_cast<size_t>(length));
  }
  if (got < 0 || static_cast<uint64_t>(got) < length) {
    IfoFree(block);
    return nullptr;
  }
  if (length < kIfoSectorSize) {
    // Trim the block to the table, so that no byte after the table's end is
    // even addressable. Keeping the larger block when that fails is harmless.
    uint8_t* trimmed = static_cast<uint8_t*>(IfoReallocate(block, static_cast<size_t>(length)));
    if (trimmed != nullptr) block = trimmed;
  }
  *tableSize = static_cast<uint32_t>(length);
  return block;
}

IfoFile* ReadIfo(FileReader* reader) {
  if (reader == nullptr) return nullptr;
  IfoFile* ifo = static_cast<IfoFile*>(IfoAllocate(sizeof(IfoFile)));
  if (ifo == nullptr) return nullptr;
  ifo->vtsi = static_cast<uint8_t*>(IfoAllocate(kVtsiSize));
  // A short first sector is fine (the rest stays zero); an error is not.
  if (ifo->vtsi == nullptr || FileReadAt(reader, 0, ifo->vtsi, kVtsiSize) < 0 ||
      std::memcmp(ifo->vtsi, kVtsIdentifier, kVtsIdentifierSize) != 0) {
    CloseIfo(ifo);
    return nullptr;
  }
  CBigEndianReader vtsi(ifo->vtsi, kVtsiSize);
  vtsi.Seek(kVtsiPgcitSectorOffset);
  const uint32_t sector = vtsi.ReadU32();
  ifo->pgcit = ReadTableAtSector(reader, sector, &ifo->pgcitSize);
  if (ifo->pgcit == nullptr) {
    CloseIfo(ifo);
    return nullptr;
  }
  return ifo;
}

IfoFile* OpenIfo(const char* path) {
  FileReader* reader = FileOpenRead(path);
  if (reader == nullptr) return nullptr;
  IfoFile* ifo = ReadIfo(reader);
  FileClose(reader);
  return ifo;
}

int32_t GetProgramChainCount(const IfoFile* ifo) {
  if (ifo == nullptr || ifo->pgcit == nullptr) return 0;
  CBigEndianReader table(ifo->pgcit, ifo->pgcitSize);
  const uint32_t count = table.ReadU16();
  // A count larger than the entries the table holds would send lookups past
  // its end; the entries that are not there are not chains.
  const uint32_t held = (ifo->pgcitSize - kPgcitHeaderSize) / kPgcitEntrySize;
  return static_cast<int32_t>(count < held ? count : held);
}

const uint8_t* GetProgramChain(const IfoFile* ifo, int32_t i, size_t* available) {
  if (available != nullptr) *available = 0;
  if (i < 0 || i >= GetProgramChainCount(ifo)) return nullptr;
  CBigEndianReader table(ifo->pgcit, ifo->pgcitSize);
  table.Seek(kPgcitHeaderSize + kPgcitEntrySize * static_cast<uint32_t>(i) + 4);
  const uint32_t offset = table.ReadU32();
  if (!table.Ok() || offset >= ifo->pgcitSize) return nullptr;
  if (available != nullptr) *available = ifo->pgcitSize - offset;
  return ifo->pgcit + offset;
}

void CloseIfo(IfoFile* ifo) {
  if (ifo == nullptr) return;
  IfoFree(ifo->vtsi);
  IfoFree(ifo->pgcit);
  IfoFree(ifo);
}
