#include "load_helpers.h"

#include <gtest/gtest.h>

#include <ostream>

#include "ifo/stream_info_loader.h"
#include "temp_file.h"

std::unique_ptr<StreamInfoTable> NewTable() {
  auto table = std::make_unique<StreamInfoTable>();
  InitStreamInfoTable(table.get());
  return table;
}

std::string LoadPath(const char* path, StreamInfoTable* table, int32_t index) {
  ::testing::internal::CaptureStderr();
  LoadStreamInfo(path, table, index);
  return ::testing::internal::GetCapturedStderr();
}

std::string LoadImage(const std::vector<uint8_t>& image, StreamInfoTable* table, int32_t index) {
  CTempFile file(image);
  return LoadPath(file.Path().c_str(), table, index);
}

std::vector<AudioEntry> ListedAudio(const StreamInfoTable& table) {
  std::vector<AudioEntry> out;
  for (int32_t i = 0; i < table.audioCount && i < kStreamInfoEntries; ++i) {
    const AudioStreamInfo& a = table.audio[i];
    out.push_back({a.streamId, a.substreamId, a.kind, a.channels, a.sampleRateKHz, a.label});
  }
  return out;
}

std::vector<SubpictureEntry> ListedSubpictures(const StreamInfoTable& table) {
  std::vector<SubpictureEntry> out;
  for (int32_t i = 0; i < table.subpictureCount && i < kStreamInfoEntries; ++i) {
    const SubpictureStreamInfo& s = table.subpictures[i];
    out.push_back({s.streamId, s.substreamId, s.label});
  }
  return out;
}

void PrintTo(const AudioEntry& e, std::ostream* os) {
  *os << std::hex << "{0x" << e.streamId << ", 0x" << e.substreamId << std::dec << ", kind " << e.kind << ", "
      << e.channels << " ch, " << e.sampleRateKHz << " kHz, \"" << e.label << "\"}";
}

void PrintTo(const SubpictureEntry& e, std::ostream* os) {
  *os << std::hex << "{0x" << e.streamId << ", 0x" << e.substreamId << std::dec << ", \"" << e.label << "\"}";
}
