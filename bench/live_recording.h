// Recordings that are written while they are played, for the latency
// benchmarks: packets of one stream, each with a time stamp of its own,
// where each ends in the file and where its payload ends in the stream the
// filter gives back; and a writer that appends one at a steady pace.
#pragma once

#include <functional>

#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

#include "tests/support/ps_builder.h"

namespace qor_bench {

using LiveClock = std::chrono::steady_clock;

struct LiveRecording {
  qor_test::Bytes bytes;             // the file
  std::vector<size_t> packetEnds;    // file offset just past packet k
  std::vector<size_t> payloadEnds;   // elementary-stream bytes up to and including packet k's payload
  uint64_t ticksPerPacket = 0;       // 90 kHz ticks between two packets' stamps
};

// The first packet's time stamp.
constexpr uint64_t kLiveFirstPts = 90000;

// MPEG-1 layer II at 128 kb/s and 48 kHz: 384-byte frames of 24 ms, five to
// a packet.
LiveRecording AudioLiveRecording(double seconds);
// MPEG-2 video in 2048-byte packs, packsPerPicture of them to a picture of
// 40 ms (5 for about 2 Mb/s, 20 for about 8 Mb/s), a sequence header every
// twelve pictures.
LiveRecording VideoLiveRecording(double seconds, int packsPerPicture);

// A recording and how a recorder writes it.
struct LiveScenario {
  const char* name;
  LiveRecording recording;
  double bytesPerSecond;  // the writer's pace
  size_t cbPiece;         // bytes per write
};
// MPEG audio alone at 128 kb/s in 2 KiB pieces, as a radio recorder writes it.
LiveScenario AudioScenario(double seconds);
// Video of packsPerPicture packs a picture (5: about 2 Mb/s, 20: about
// 8 Mb/s) in 16 KiB pieces.
LiveScenario VideoScenario(double seconds, int packsPerPicture);

// What a writer did: the file offset just past each piece, and when the
// piece was written.
using WrittenPieces = std::vector<std::pair<size_t, LiveClock::time_point>>;
// Appends bytes [cbFrom, end) through append (which answers whether the
// piece was written) in pieces of cbPiece at bytesPerSecond; piece i is due
// i pieces' time after the call. Stops at a failed write.
WrittenPieces WriteAtPace(const std::function<bool(const uint8_t*, size_t)>& append, const qor_test::Bytes& bytes,
                          size_t cbFrom, double bytesPerSecond, size_t cbPiece);
// When the piece that wrote the byte just before offset `end` was written;
// false for a byte after every piece. (Bytes from before the first piece,
// which the caller wrote itself, get the first piece's time.)
bool WrittenAt(const WrittenPieces& pieces, size_t end, LiveClock::time_point* pAt);

// The p-quantile (0 to 1) of v, nearest rank; 0 for none.
double Percentile(std::vector<double> v, double p);

}  // namespace qor_bench
