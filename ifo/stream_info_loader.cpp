#include "ifo/stream_info_loader.h"

#include <cstdio>
#include <cstring>

#include "ifo/ifo_streams.h"
#include "ifo/stream_kind.h"

namespace {

void ApplyAudio(const ChainAudio& from, AudioStreamInfo* to, StreamInfoTable* table) {
  to->streamId = from.streamId;
  to->substreamId = from.substreamId;
  to->channels = from.channels;
  // Codes 2 and 3 name no rate; the entry keeps whatever it held.
  if (from.frequencyCode == 0) to->sampleRateKHz = 48;
  if (from.frequencyCode == 1) to->sampleRateKHz = 96;
  // The whole 0x8_ row is AC-3 to the outputs, DTS's 0x88-0x8F included.
  if ((from.substreamId >> 4) == 0x8) {
    to->kind = KIND_AC3;
    table->hasAc3 = 1;
  } else if ((from.substreamId >> 4) == 0xA) {
    to->kind = KIND_LPCM;
    table->hasLpcm = 1;
  }
  // Labels always fit (at most 8 + 6 + 3 + 16 characters); the bounded
  // formatter keeps it so should the tables ever grow. The field is cleared
  // first so no tail of an earlier, longer label survives the terminator.
  std::memset(to->label, 0, sizeof(to->label));
  std::snprintf(to->label, sizeof(to->label), "%s[0x%x] - %s", from.codingName,
                static_cast<unsigned>(from.substreamId), from.languageName);
}

void ApplySubpicture(const ChainSubpicture& from, SubpictureStreamInfo* to) {
  to->streamId = 0xBD;
  to->substreamId = from.substreamId;
  std::memset(to->label, 0, sizeof(to->label));
  std::snprintf(to->label, sizeof(to->label), "%s[0x%x]", from.languageName,
                static_cast<unsigned>(from.substreamId));
}

}  // namespace

int32_t ApplyChainStreams(const ChainStreams* chains, int32_t count, int32_t chainIndex, StreamInfoTable* table) {
  if (table == nullptr) return -1;
  table->audioCount = 0;
  table->subpictureCount = 0;
  if (chains == nullptr || count <= 0) return -1;
  const int32_t chosen = chainIndex >= 0 && chainIndex < count ? chainIndex : 0;
  const ChainStreams& chain = chains[chosen];
  for (int32_t i = 0; i < chain.audioCount && i < kChainAudioStreams; ++i) {
    ApplyAudio(chain.audio[i], &table->audio[table->audioCount], table);
    ++table->audioCount;
  }
  for (int32_t i = 0; i < chain.subpictureCount && i < kChainSubpictureStreams; ++i) {
    ApplySubpicture(chain.subpictures[i], &table->subpictures[table->subpictureCount]);
    ++table->subpictureCount;
  }
  if (chain.subpictureListed) std::memcpy(table->palette, chain.palette, sizeof(table->palette));
  return chosen;
}

void LoadStreamInfo(const char* path, StreamInfoTable* table, int32_t chainIndex, StreamInfoLoadReport* report) {
  StreamInfoLoadReport found{false, 0, chainIndex, -1, CHAIN_READ};
  if (report != nullptr) *report = found;
  if (table == nullptr) return;
  ChainStreams* chains = nullptr;
  int32_t count = 0;
  if (!LoadIfoStreams(path, &chains, &count)) return;
  found.fileRead = path != nullptr && path[0] != '\0';
  found.chainCount = count;
  found.described = ApplyChainStreams(chains, count, chainIndex, table);
  if (found.described >= 0) found.describedPresence = chains[found.described].presence;
  FreeChainStreams(chains);
  if (report != nullptr) *report = found;
}
