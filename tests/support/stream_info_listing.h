// The entries a stream-description table lists, in comparable form, for
// tests that check what a load wrote (the IFO reader's, the filter's).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "ifo/stream_info_table.h"

namespace qor_test {

// One listed audio entry in comparable form.
struct AudioEntry {
  int streamId;
  int substreamId;
  int32_t kind;
  int channels;
  int sampleRateKHz;
  std::string label;
  bool operator==(const AudioEntry& o) const {
    return streamId == o.streamId && substreamId == o.substreamId && kind == o.kind && channels == o.channels &&
           sampleRateKHz == o.sampleRateKHz && label == o.label;
  }
};

struct SubpictureEntry {
  int streamId;
  int substreamId;
  std::string label;
  bool operator==(const SubpictureEntry& o) const {
    return streamId == o.streamId && substreamId == o.substreamId && label == o.label;
  }
};

// The valid entries of a table, in order.
inline std::vector<AudioEntry> ListedAudio(const StreamInfoTable& table) {
  std::vector<AudioEntry> out;
  for (int32_t i = 0; i < table.audioCount && i < kStreamInfoEntries; ++i) {
    const AudioStreamInfo& a = table.audio[i];
    out.push_back({a.streamId, a.substreamId, a.kind, a.channels, a.sampleRateKHz, a.label});
  }
  return out;
}

inline std::vector<SubpictureEntry> ListedSubpictures(const StreamInfoTable& table) {
  std::vector<SubpictureEntry> out;
  for (int32_t i = 0; i < table.subpictureCount && i < kStreamInfoEntries; ++i) {
    const SubpictureStreamInfo& s = table.subpictures[i];
    out.push_back({s.streamId, s.substreamId, s.label});
  }
  return out;
}

inline void PrintTo(const AudioEntry& e, std::ostream* os) {
  *os << std::hex << "{0x" << e.streamId << ", 0x" << e.substreamId << std::dec << ", kind " << e.kind << ", "
      << e.channels << " ch, " << e.sampleRateKHz << " kHz, \"" << e.label << "\"}";
}

inline void PrintTo(const SubpictureEntry& e, std::ostream* os) {
  *os << std::hex << "{0x" << e.streamId << ", 0x" << e.substreamId << std::dec << ", \"" << e.label << "\"}";
}

}  // namespace qor_test
