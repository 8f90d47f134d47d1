// Feeds a VTS IFO image to the reader through an in-memory file and applies
// what it decodes to a table; then hands the image's first sector and the
// bytes after it to the chain decoder as a VTSI and a chain. Any read past a
// block is caught by the sanitizers; the checks catch a table left unsound.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ifo/chain_streams.h"
#include "ifo/file_reader.h"
#include "ifo/ifo_file.h"
#include "ifo/ifo_streams.h"
#include "ifo/stream_info_loader.h"
#include "ifo/stream_info_table.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckTable(const StreamInfoTable& table) {
  Check(table.audioCount >= 0 && table.audioCount <= kChainAudioStreams);
  Check(table.subpictureCount >= 0 && table.subpictureCount <= kChainSubpictureStreams);
  for (int32_t i = 0; i < table.audioCount; ++i) Check(std::memchr(table.audio[i].label, 0, 34) != nullptr);
  for (int32_t i = 0; i < table.subpictureCount; ++i) Check(std::memchr(table.subpictures[i].label, 0, 34) != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static StreamInfoTable* table = [] {
    auto* t = new StreamInfoTable;
    InitStreamInfoTable(t);
    return t;
  }();

  FileReader* reader = FileOpenMemory(data, size);
  IfoFile* ifo = ReadIfo(reader);
  FileClose(reader);
  ChainStreams* chains = nullptr;
  int32_t count = 0;
  if (ifo != nullptr && DecodeIfoStreams(ifo, &chains, &count)) {
    Check(count == GetProgramChainCount(ifo));
    ApplyChainStreams(chains, count, 0, table);
    CheckTable(*table);
    ApplyChainStreams(chains, count, count - 1, table);
    CheckTable(*table);
  }
  FreeChainStreams(chains);
  CloseIfo(ifo);

  ChainStreams direct;
  const size_t vtsiSize = size < kVtsiSize ? size : kVtsiSize;
  DecodeChainStreams(data, vtsiSize, data + vtsiSize, size - vtsiSize, &direct);
  Check(direct.audioCount <= kChainAudioStreams && direct.subpictureCount <= kChainSubpictureStreams);
  return 0;
}
