// Time-shift latency: a writer appends a recording at a steady bitrate, in
// pieces of a given size, while the graph plays the file; for every packet,
// the time from its last byte being written to its payload reaching a sink.
// Three recordings: a radio-style stream (MPEG audio alone at 128 kb/s in
// 2 KiB pieces) and video at 2 and 8 Mb/s in 16 KiB pieces; the radio
// stream and the 2 Mb/s video once more into a sink that keeps samples as a
// renderer does (2 s of the audio, 768 KiB of the video), which must not
// hold the reader back. The goal: p95 at most 250 ms at every rate, and
// every packet delivered once the writer stops.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_graph.h"
#include "bench/live_recording.h"
#include "tests/support/temp_file.h"

namespace {

using Clock = qor_bench::LiveClock;
using qor_bench::LiveRecording;

struct Result {
  std::vector<double> latenciesMs;  // one per packet written while playing
  size_t cMissing = 0;              // packets written but never delivered
};

// How the sink gives samples back: at once, or keeping the newest as a
// renderer's queue does.
struct Keep {
  const char* label;     // appended to the scenario's name
  LONG cbBytes;          // bytes kept, or 0
  REFERENCE_TIME rtSpan;  // stream time kept when no bytes are given
};

Result Run(const qor_bench::LiveScenario& s, const Keep& keep) {
  Result result;
  const LiveRecording& rec = s.recording;
  // One second of the recording is there before the filter connects, so
  // that the probe meets the stream; the rest follows at the pace.
  size_t cbWritten = std::min(rec.bytes.size(), size_t(s.bytesPerSecond));
  qor_test::CTempFile file(qor_test::Bytes(rec.bytes.begin(), rec.bytes.begin() + std::ptrdiff_t(cbWritten)));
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
    graph.Sink(i).SetKeep(keep.cbBytes, keep.rtSpan);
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

  const qor_bench::WrittenPieces pieces = qor_bench::WriteAtPace(
      [&file](const uint8_t* p, size_t cb) {
        file.Append(p, cb);
        return file.Ok();
      },
      rec.bytes, cbWritten, s.bytesPerSecond, s.cbPiece);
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
    Clock::time_point written;
    if (!qor_bench::WrittenAt(pieces, rec.packetEnds[k], &written)) continue;
    result.latenciesMs.push_back(std::chrono::duration<double, std::milli>(arrived[k] - written).count());
  }
  return result;
}

}  // namespace

int main() {
  const double kSeconds = 8;
  const Keep kNone{"", 0, 0};
  const Keep kAudioRenderer{", kept 2 s", 0, 20000000};
  const Keep kVideoRenderer{", kept 768 KiB", 768 * 1024, 0};
  const struct {
    qor_bench::LiveScenario scenario;
    Keep keep;
  } cases[] = {
      {qor_bench::AudioScenario(kSeconds), kNone},
      {qor_bench::VideoScenario(kSeconds, 5), kNone},
      {qor_bench::VideoScenario(kSeconds, 20), kNone},
      {qor_bench::AudioScenario(kSeconds), kAudioRenderer},
      {qor_bench::VideoScenario(kSeconds, 5), kVideoRenderer},
  };
  std::printf("time-shift latency: from a packet's last byte written to its payload at the sink\n");
  std::printf("%-56s %8s %8s %8s %8s %8s\n", "recording, writer, sink", "packets", "p50 ms", "p95 ms", "max ms",
              "missing");
  bool bMet = true;
  for (const auto& c : cases) {
    const Result r = Run(c.scenario, c.keep);
    const double p95 = qor_bench::Percentile(r.latenciesMs, 0.95);
    const std::string name = std::string(c.scenario.name) + c.keep.label;
    std::printf("%-56s %8zu %8.1f %8.1f %8.1f %8zu\n", name.c_str(), r.latenciesMs.size(),
                qor_bench::Percentile(r.latenciesMs, 0.5), p95,
                r.latenciesMs.empty() ? 0.0 : *std::max_element(r.latenciesMs.begin(), r.latenciesMs.end()),
                r.cMissing);
    bMet = bMet && !r.latenciesMs.empty() && p95 <= 250 && r.cMissing == 0;
  }
  std::printf("goal (p95 <= 250 ms everywhere, nothing missing): %s\n", bMet ? "met" : "NOT met");
  return 0;
}
