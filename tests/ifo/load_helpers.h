// Loading test images into stream-description tables, and reading back
// what a load wrote.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ifo/stream_info_table.h"

// A new table, as the filter makes it.
std::unique_ptr<StreamInfoTable> NewTable();

// Writes `image` to a temporary file and loads chain `index` of it into
// `table`; returns what the load wrote to standard error.
std::string LoadImage(const std::vector<uint8_t>& image, StreamInfoTable* table, int32_t index = 0);

// LoadStreamInfo on `path`; returns what it wrote to standard error.
std::string LoadPath(const char* path, StreamInfoTable* table, int32_t index = 0);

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

std::vector<AudioEntry> ListedAudio(const StreamInfoTable& table);
std::vector<SubpictureEntry> ListedSubpictures(const StreamInfoTable& table);

// Readable forms for failure messages.
void PrintTo(const AudioEntry& e, std::ostream* os);
void PrintTo(const SubpictureEntry& e, std::ostream* os);
