// CStreamHeaderScan: reads a recording from its start and gathers the
// payload bytes of each stream asked for, until each one's first header has
// been read (StreamFacts) or a byte limit is reached. The probe names the
// streams the filter met; this tells what they are.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/inspect/stream_facts.h"

// A stream as the filter lists it: PES stream id and, in private stream 1,
// the sub-stream id.
struct StreamKey {
  uint8_t streamId = 0;
  uint8_t substreamId = 0;
  bool hasSubstream = false;
  bool operator<(const StreamKey& o) const {
    return streamId != o.streamId ? streamId < o.streamId
           : hasSubstream != o.hasSubstream ? hasSubstream < o.hasSubstream
                                            : substreamId < o.substreamId;
  }
};

class CStreamHeaderScan {
 public:
  // Payload bytes gathered per stream before the oldest are let go: all but
  // kHeaderTail, the most of a header (a sequence header with both
  // matrices and its extension) that can lie before a packet's end.
  static constexpr size_t kBytesPerStream = 32768;
  static constexpr size_t kHeaderTail = 256;
  // How far a scan for first headers reads by default: a stream met in the
  // filter's first 256 KiB shows its first header long before this, also
  // in a recording that starts in the middle of a group of pictures.
  static constexpr uint64_t kDefaultLimit = uint64_t{16} << 20;

  // Reads `path` up to `limit` bytes for the streams in `keys`. False with a
  // reason when the file cannot be read.
  bool Scan(const std::string& path, const std::vector<StreamKey>& keys, uint64_t limit, std::string* pError);

  // What the first header of a stream said; codecName empty when nothing.
  StreamFacts Facts(const StreamKey& key) const;
  // Bytes read by the last scan.
  uint64_t BytesRead() const { return m_cbRead; }

  // The facts of a stream from its gathered payload bytes.
  static StreamFacts ReadFacts(const StreamKey& key, const std::vector<uint8_t>& payload);

 private:
  struct Gathered {
    std::vector<uint8_t> payload;  // the first payloads, concatenated
    StreamFacts facts;             // once read
    bool done = false;             // facts read, or enough bytes that will not tell
  };
  std::map<StreamKey, Gathered> m_streams;  // the streams asked for
  uint64_t m_cbRead = 0;
};
