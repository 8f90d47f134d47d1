/*
 * Finds the first header of each requested stream by reading the file in order and gathering PES
 * payloads per stream. Scan feeds each block to WalkPesPackets, whose visitor appends the payload
 * to its stream and runs ReadFacts on what has gathered. Reading stops once no stream is open, the
 * limit is reached or the data ends. Facts then hands out the results, so Scan must come first.
 */
#include "host/inspect/stream_header_scan.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "host/inspect/audio_stream_facts.h"
#include "host/inspect/pes_walk.h"
#include "host/inspect/video_stream_facts.h"

namespace {

constexpr size_t kReadSize = 1 << 20;

}  // namespace

// Picks the reader by stream id and, in private stream 1, by sub-stream id. Where the reader finds
// no header, the ids still tell the type and often the codec, so those are filled in.
StreamFacts CStreamHeaderScan::ReadFacts(const StreamKey& key, const std::vector<uint8_t>& payload) {
  StreamFacts f;
  const uint8_t* p = payload.data();
  const size_t cb = payload.size();
  const uint8_t id = key.streamId;
  if (id >= 0xE0 && id <= 0xEF) {
    if (!ReadVideoFacts(p, cb, &f)) {
      f.codecType = "video";
    }
  } else if (id >= 0xC0 && id <= 0xDF) {
    if (!ReadMpegAudioFacts(p, cb, &f)) f.codecType = "audio";
  } else if (id == 0xBD) {
    const uint8_t sub = key.substreamId;
    // Without a sub-stream id the payload is tried as AC-3 only, and no name is filled in if that
    // fails.
    if (!key.hasSubstream) {
      ReadAc3Facts(p, cb, &f);
    } else if ((sub & 0xF8) == 0x80) {
      if (!ReadAc3Facts(p, cb, &f)) {
        f.codecName = "ac3";
        f.codecType = "audio";
      }
    } else if ((sub & 0xF8) == 0x88) {
      if (!ReadDtsFacts(p, cb, &f)) {
        f.codecName = "dts";
        f.codecLongName = "DCA (DTS Coherent Acoustics)";
        f.codecType = "audio";
      }
    } else if ((sub & 0xF8) == 0xA0) {
      if (!ReadLpcmFacts(p, cb, &f)) {
        f.codecName = "pcm_dvd";
        f.codecType = "audio";
      }
    } else if ((sub & 0xE0) == 0x20) {
      f.codecName = "dvd_subtitle";
      f.codecLongName = "DVD subtitles";
      f.codecType = "subtitle";
    }
  }
  return f;
}

bool CStreamHeaderScan::Scan(const std::string& path, const std::vector<StreamKey>& keys, uint64_t limit,
                             std::string* pError) {
  m_streams.clear();
  m_cbRead = 0;
  bool bPrivateWhole = false;
  for (const StreamKey& key : keys) {
    m_streams[key];
    bPrivateWhole = bPrivateWhole || (key.streamId == 0xBD && !key.hasSubstream);
  }
  // Counted from the map, not from keys: a key given twice is one entry and is closed once.
  size_t cOpen = m_streams.size();
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    *pError = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  std::vector<uint8_t> buffer;
  auto visit = [&](const PesPacketView& packet) {
    StreamKey key;
    key.streamId = packet.streamId;
    if (packet.streamId == 0xBD && !bPrivateWhole) {
      if (packet.cbPayload == 0) return true;
      key.hasSubstream = true;
      key.substreamId = packet.payload[0];
    }
    // Packets of streams nobody asked for, or already settled, are passed over.
    auto it = m_streams.find(key);
    if (it == m_streams.end() || it->second.done) return true;
    Gathered& g = it->second;
    g.payload.insert(g.payload.end(), packet.payload, packet.payload + packet.cbPayload);
    // Reads everything gathered again after each packet, since a header can be split between two.
    g.facts = ReadFacts(key, g.payload);
    // Subtitles have no header the probe reads.
    const bool bNoHeader = g.facts.codecType == "subtitle";
    if (g.facts.hasHeader || bNoHeader) {
      g.done = true;
      --cOpen;
    } else if (g.payload.size() > kBytesPerStream) {
      // No header yet (a recording that starts in the middle of a group of
      // pictures): keep looking, with only as much of what came before as a
      // header cut by a packet's end can have begun in.
      g.payload.erase(g.payload.begin(), g.payload.end() - static_cast<std::ptrdiff_t>(kHeaderTail));
    }
    return cOpen > 0;
  };
  // The limit is tested between blocks, so the last read may pass it: a limit of 1.5 MiB can read
  // 2 MiB.
  while (cOpen > 0 && m_cbRead < limit) {
    const size_t kept = buffer.size();
    buffer.resize(kept + kReadSize);
    const ssize_t n = read(fd, buffer.data() + kept, kReadSize);
    if (n < 0 && errno == EINTR) {
      // Drops the space added for the interrupted read, so the retry appends at the same place.
      buffer.resize(kept);
      continue;
    }
    if (n <= 0) {
      buffer.resize(kept);
      break;
    }
    buffer.resize(kept + size_t(n));
    m_cbRead += uint64_t(n);
    const size_t walked = WalkPesPackets(buffer.data(), buffer.size(), visit);
    // Keeps the bytes from the first incomplete packet on; the next block is appended behind them
    // and completes it.
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(std::min(walked, buffer.size())));
  }
  close(fd);
  return true;
}

StreamFacts CStreamHeaderScan::Facts(const StreamKey& key) const {
  auto it = m_streams.find(key);
  return it != m_streams.end() ? it->second.facts : StreamFacts();
}
