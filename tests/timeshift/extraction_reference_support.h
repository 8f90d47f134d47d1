// The reference files of the real recordings under tests/data: what
// ffmpeg's demuxer extracts from each recording (sizes and FNV-1a checksums
// of each stream) and the time stamps ffprobe lists, as the scripts beside
// the recordings write them.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace qor_test {

struct ExtractionReference {
  struct Stream {
    size_t size = 0;   // bytes ffmpeg's stream copy wrote
    uint64_t fnv = 0;  // their FNV-1a 64
  };
  std::map<std::string, Stream> streams;             // "stream <file> <kind> ..." by "<file> <kind>"
  std::map<std::string, uint64_t> base;              // "base <file> <pts>" by file
  std::map<std::string, std::set<int64_t>> pts;      // "pts <file> <kind> <pts>..." by "<file> <kind>"
};

// Reads tests/data/<relative>; a missing file gives an empty reference.
ExtractionReference ReadExtractionReference(const std::string& relative);

}  // namespace qor_test
