// Time-shift latency: a writer appends a recording at a steady bitrate, in
// pieces of a given size, while the graph plays the file; for every packet,
// the time from its last byte being written to its payload reaching a sink.
// Three recordings: a radio-style stream (MPEG audio alone at 128 kb/s in
// 2 KiB pieces) and video at 2 and 8 Mb/s in 16 KiB pieces. The goal: p95 at
// most 250 ms at every rate, and every packet delivered once the writer
// stops.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_graph.h"
#include "tests/support/ps_builder.h"
#include "tests/support/temp_file.h"

namespace {

using Clock = std::chrono::steady_clock;
using qor_test::Bytes;

// A recording of packets of one stream, each with a time stamp of its own,
// and where each ends in the file.
struct Recording {
  Bytes bytes;
  std::vector<size_t> packetEnds;  // file offset just past packet k
  uint64_t ticksPerPacket = 0;     // 90 kHz ticks between two packets' stamps
};

constexpr uint64_t kFirstPts = 90000;

// MPEG-1 layer II at 128 kb/s and 48 kHz: 384-byte frames of 24 ms, five to
// a packet.
Recording AudioRecording(double seconds) {
  Recording r;
  r.ticksPerPacket = 5 * 2160;
  const int cPackets = int(seconds * 90000 / double(r.ticksPerPacket));
  for (int k = 0; k < cPackets; ++k) {
    Bytes payload;
    for (int f = 0; f < 5; ++f) qor_test::Append(&payload, qor_test::MpegAudioFrame(0xFF, 0xFD, 0x84, 0x04, 384));
    qor_test::Append(&r.bytes, qor_test::PackHeader(uint64_t(k) * r.ticksPerPacket));
    qor_test::Append(&r.bytes, qor_test::PesPacket(0xC0, payload, kFirstPts + uint64_t(k) * r.ticksPerPacket));
    r.packetEnds.push_back(r.bytes.size());
  }
  return r;
}

// MPEG-2 video in 2048-byte packs, packsPerPicture of them to a picture of
// 40 ms (5 for about 2 Mb/s, 20 for about 8 Mb/s), a sequence header every
// twelve pictures.
Recording VideoRecording(double seconds, int packsPerPicture) {
  Recording r;
  r.ticksPerPacket = 3600 / uint64_t(packsPerPicture);
  const int cPackets = int(seconds * 90000 / double(r.ticksPerPacket));
  const size_t cbPayload = 2048 - 14 - 14;
  for (int k = 0; k < cPackets; ++k) {
    const bool bGop = k % (12 * packsPerPicture) == 0;
    const Bytes payload = bGop ? qor_test::VideoPayload(cbPayload) : qor_test::VideoPictureData(cbPayload);
    qor_test::Append(&r.bytes, qor_test::PackHeader(uint64_t(k) * r.ticksPerPacket));
    qor_test::Append(&r.bytes, qor_test::PesPacket(0xE0, payload, kFirstPts + uint64_t(k) * r.ticksPerPacket));
    r.packetEnds.push_back(r.bytes.size());
  }
  return r;
}

struct Scenario {
  const char* name;
  Recording recording;
  double bytesPerSecond;  // the writer's pace
  size_t cbPiece;         // bytes per write
};

struct Result {
  std::vector<double> latenciesMs;  // one per packet written while playing
  size_t cMissing = 0;              // packets written but never delivered
};

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

Result Run(const Scenario& s) {
  Result result;
  const Recording& rec = s.recording;
  // One second of the recording is there before the filter connects, so
  // that the probe meets the stream; the rest follows at the pace.
  size_t cbWritten = std::min(rec.bytes.size(), size_t(s.bytesPerSecond));
  qor_test::CTempFile file(Bytes(rec.bytes.begin(), rec.bytes.begin() + std::ptrdiff_t(cbWritten)));
  if (!file.Ok()) return result;
  const size_t cFirstTimed = size_t(std::upper_bound(rec.packetEnds.begin(), rec.packetEnds.end(), cbWritten) -
                                    rec.packetEnds.begin());

  std::vector<Clock::time_point> arrived(rec.packetEnds.size());
  std::vector<bool> seen(rec.packetEnds.size(), false);
  std::mutex mutex;
  CBenchGraph graph;
  if (FAILED(graph.Build(file.WidePath(), false))) {
    std::fprintf(stderr, "%s: the graph could not be built\n", s.name);
    return result;
  }
  for (int i = 0; i < graph.OutputCount(); ++i) {
    graph.Sink(i).SetSampleHook([&](REFERENCE_TIME rt, Clock::time_point at) {
      if (rt == INT64_MIN || rt < 0) return;
      const uint64_t ticks = uint64_t(rt) * 9 / 1000;
      const size_t k = size_t((ticks + rec.ticksPerPacket / 2) / rec.ticksPerPacket);
      std::lock_guard<std::mutex> lock(mutex);
      if (k < seen.size() && !seen[k]) {
        seen[k] = true;
        arrived[k] = at;
      }
    });
  }
  graph.Run();

  // The writer: piece i is due at start + i * piece / rate.
  std::vector<std::pair<size_t, Clock::time_point>> pieces;  // end offset, when written
  const Clock::time_point start = Clock::now();
  const double secondsPerPiece = double(s.cbPiece) / s.bytesPerSecond;
  for (size_t i = 1; cbWritten < rec.bytes.size(); ++i) {
    std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(secondsPerPiece * double(i))));
    const size_t cb = std::min(s.cbPiece, rec.bytes.size() - cbWritten);
    file.Append(rec.bytes.data() + cbWritten, cb);
    if (!file.Ok()) break;
    cbWritten += cb;
    pieces.emplace_back(cbWritten, Clock::now());
  }
  // Everything written is delivered soon after the writer stops, or never.
  const Clock::time_point stopped = Clock::now();
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (std::all_of(seen.begin() + std::ptrdiff_t(cFirstTimed), seen.end(), [](bool b) { return b; })) break;
    }
    if (Clock::now() - stopped > std::chrono::seconds(3)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  graph.Stop();

  std::lock_guard<std::mutex> lock(mutex);
  for (size_t k = cFirstTimed; k < rec.packetEnds.size(); ++k) {
    if (!seen[k]) {
      ++result.cMissing;
      continue;
    }
    // The piece that wrote the packet's last byte.
    const auto piece = std::lower_bound(pieces.begin(), pieces.end(), rec.packetEnds[k],
                                        [](const auto& a, size_t end) { return a.first < end; });
    if (piece == pieces.end()) continue;
    result.latenciesMs.push_back(std::chrono::duration<double, std::milli>(arrived[k] - piece->second).count());
  }
  return result;
}

}  // namespace

int main() {
  const double kSeconds = 8;
  const Scenario scenarios[] = {
      {"MPEG audio alone, 128 kb/s, 2 KiB pieces", AudioRecording(kSeconds), 128000 / 8.0 * 1948 / 1920, 2048},
      {"video 2 Mb/s, 16 KiB pieces", VideoRecording(kSeconds, 5), 5 * 25 * 2048.0, 16384},
      {"video 8 Mb/s, 16 KiB pieces", VideoRecording(kSeconds, 20), 20 * 25 * 2048.0, 16384},
  };
  std::printf("time-shift latency: from a packet's last byte written to its payload at the sink\n");
  std::printf("%-44s %8s %8s %8s %8s %8s\n", "recording, writer", "packets", "p50 ms", "p95 ms", "max ms", "missing");
  bool bMet = true;
  for (const Scenario& s : scenarios) {
    const Result r = Run(s);
    const double p95 = Percentile(r.latenciesMs, 0.95);
    std::printf("%-44s %8zu %8.1f %8.1f %8.1f %8zu\n", s.name, r.latenciesMs.size(), Percentile(r.latenciesMs, 0.5),
                p95, r.latenciesMs.empty() ? 0.0 : *std::max_element(r.latenciesMs.begin(), r.latenciesMs.end()),
                r.cMissing);
    bMet = bMet && !r.latenciesMs.empty() && p95 <= 250 && r.cMissing == 0;
  }
  std::printf("goal (p95 <= 250 ms everywhere, nothing missing): %s\n", bMet ? "met" : "NOT met");
  return 0;
}
