// Seeking by time in a paused graph over a 1 GiB recording from the page
// cache: 20 seeks to random times (a fixed seed, so runs compare; set
// QOR_SEEK_SEED for others) through the video pin's IMediaSeeking. For each:
// the 64 KiB windows the search read (the source's SyncRead calls during
// SetPositions; the pull reader reads with SyncReadAligned), how long
// SetPositions took, and the first stamped video sample afterwards relative
// to the target (the search aims 0.75 to 0.5 s before it). Goal: every seek
// within 2 + log2(size / 128 KiB) windows and under 10 ms.
//
// Then a few seeks back from the live edge, where a timeshift player spends
// most of its time: the reader has read all there is and polls the length,
// and a seek first has to reach its worker. Each comes a random 0-99 ms
// after the reader began a poll, as a viewer's would.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "bench/bench_graph.h"
#include "bench/bench_recordings.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSeeks = 20;
constexpr int kLiveEdgeSeeks = 5;
constexpr REFERENCE_TIME kMs = 10000;
constexpr auto kWait = std::chrono::seconds(10);

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Reads the whole file once so that the seeks find it in the page cache.
bool Warm(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  std::vector<char> buffer(1 << 20);
  while (read(fd, buffer.data(), buffer.size()) > 0) {
  }
  close(fd);
  return true;
}

struct Seek {
  REFERENCE_TIME target = 0;   // requested time
  LONGLONG windows = 0;        // SyncRead calls during SetPositions
  double ms = 0;               // SetPositions, call to return
  bool delivered = false;      // a stamped video sample followed
  REFERENCE_TIME first = 0;    // its time, relative to the target (the seek base)
  double toFirstMs = 0;        // from the call to that sample's arrival
};

// One seek of the paused graph, and its figures.
Seek SeekTo(CBenchGraph& graph, IMediaSeeking* pSeeking, CCountingInputPin& video, REFERENCE_TIME target) {
  Seek s;
  s.target = target;
  const LONGLONG flushes = video.Flushes();
  graph.ResetCounters();
  REFERENCE_TIME position = target;
  const Clock::time_point start = Clock::now();
  const HRESULT hr = pSeeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
  const Clock::time_point done = Clock::now();
  s.windows = graph.Counters().cSyncReads;
  s.ms = Ms(done - start);
  CCountingInputPin::FirstStamp stamp;
  s.delivered = SUCCEEDED(hr) && video.WaitForFirstStamp(flushes + 1, kWait, &stamp);
  if (s.delivered) {
    s.first = stamp.rtStart;
    s.toFirstMs = Ms(stamp.at - start);
  }
  return s;
}

void PrintHeader() {
  std::printf("%4s %12s %8s %16s %15s %12s\n", "seek", "target_s", "windows", "SetPositions_ms", "first_video_ms",
              "to_first_ms");
}

void PrintRow(int i, const Seek& s) {
  std::printf("%4d %12.3f %8lld %16.3f ", i, double(s.target) / 1e7, static_cast<long long>(s.windows), s.ms);
  if (s.delivered) {
    std::printf("%15.1f %12.3f\n", double(s.first) / kMs, s.toFirstMs);
  } else {
    std::printf("%15s %12s\n", "none", "-");
  }
}

// Waits until the reader has read all it can and only polls the length:
// two length queries without a read in between.
bool WaitUntilPolling(const CBenchGraph& graph) {
  const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(5);
  QOR_FILE_SOURCE_COUNTERS last = graph.Counters();
  while (Clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const QOR_FILE_SOURCE_COUNTERS now = graph.Counters();
    if (now.cAlignedReads != last.cAlignedReads) {
      last = now;
    } else if (now.cLengthQueries >= last.cLengthQueries + 2) {
      return true;
    }
  }
  return false;
}

int Run() {
  const std::string problem = qor_bench::CheckRecording(qor_bench::kSeekMiB);
  if (!problem.empty()) {
    std::fprintf(stderr, "seek_bench: %s\n", problem.c_str());
    return 1;
  }
  const std::string path = qor_bench::RecordingPath(qor_bench::kSeekMiB);
  const uint64_t cbFile = qor_bench::RecordingBytes(qor_bench::kSeekMiB);
  const double bound = 2 + std::log2(double(cbFile) / 131072);
  // The filter reports a growing file's duration as unknown; the
  // recording's own is known.
  const REFERENCE_TIME duration =
      qor_test::SyntheticRecording::TimeOfPack(qor_bench::Recording(qor_bench::kSeekMiB).Packs());
  if (!Warm(path)) {
    std::perror(path.c_str());
    return 1;
  }

  CBenchGraph graph;
  HRESULT hr = graph.Build(std::wstring(path.begin(), path.end()), true);
  const int iVideo = graph.OutputIndex(L"Video");
  const CComRef<IMediaSeeking> seeking =
      SUCCEEDED(hr) && iVideo >= 0 ? graph.Seeking(iVideo) : CComRef<IMediaSeeking>();
  if (!seeking) {
    std::fprintf(stderr, "seek_bench: no graph with a seekable video pin (0x%08x)\n", unsigned(hr));
    return 1;
  }
  CCountingInputPin& video = graph.Sink(iVideo);
  // Paused, the sinks hold the first stamped sample as renderers do; the
  // first video one carries the sequence header, after which a seek jumps
  // straight to its position.
  CCountingInputPin::FirstStamp stamp;
  hr = graph.Pause();
  if (FAILED(hr) || !video.WaitForFirstStamp(0, kWait, &stamp)) {
    std::fprintf(stderr, "seek_bench: the paused graph delivered no video (0x%08x)\n", unsigned(hr));
    return 1;
  }

  const char* seedText = std::getenv("QOR_SEEK_SEED");
  const unsigned seed = seedText ? unsigned(std::strtoul(seedText, nullptr, 10)) : 20240601u;
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<REFERENCE_TIME> pick(0, duration - 1);
  std::printf("seek_bench: %s, %.0f MiB, %.1f s, seed %u, paused graph\n", path.c_str(), double(cbFile) / (1 << 20),
              double(duration) / 1e7, seed);
  PrintHeader();
  std::vector<Seek> seeks;
  for (int i = 0; i < kSeeks; ++i) {
    seeks.push_back(SeekTo(graph, seeking.Get(), video, pick(random)));
    PrintRow(i + 1, seeks.back());
  }
  LONGLONG maxWindows = 0;
  double maxMs = 0;
  int delivered = 0, inBand = 0;
  for (const Seek& s : seeks) {
    maxWindows = std::max(maxWindows, s.windows);
    maxMs = std::max(maxMs, s.ms);
    if (!s.delivered) continue;
    ++delivered;
    if (s.first >= -750 * kMs && s.first <= -500 * kMs) ++inBand;
  }
  const bool met = maxWindows <= LONGLONG(bound) && maxMs < 10 && delivered == kSeeks;
  std::printf("seeks: %d; most windows %lld (bound %.0f); slowest SetPositions %.3f ms (goal < 10 ms); "
              "video followed %d; first video 0.75-0.5 s before the target in %d: goal %s\n",
              kSeeks, static_cast<long long>(maxWindows), bound, maxMs, delivered, inBand, met ? "met" : "MISSED");

  // From the live edge: a seek to the end lets the reader run out of data
  // (the held samples pin fewer buffers than the last 0.75 s fill), then a
  // seek back to a random time.
  std::printf("\nfrom the live edge (the reader polls for data):\n");
  PrintHeader();
  std::uniform_int_distribution<int> pickDelay(0, 99);
  double maxEdgeMs = 0, sumEdgeMs = 0;
  int cEdge = 0;
  for (int i = 0; i < kLiveEdgeSeeks; ++i) {
    const Seek edge = SeekTo(graph, seeking.Get(), video, duration);
    if (!edge.delivered || !WaitUntilPolling(graph)) {
      std::printf("%4d the reader did not reach the end of the file\n", i + 1);
      continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(pickDelay(random)));
    const Seek back = SeekTo(graph, seeking.Get(), video, pick(random));
    PrintRow(i + 1, back);
    maxEdgeMs = std::max(maxEdgeMs, back.ms);
    sumEdgeMs += back.ms;
    ++cEdge;
  }
  std::printf("from the live edge: %d seeks, SetPositions mean %.3f ms, slowest %.3f ms\n", cEdge,
              cEdge ? sumEdgeMs / cEdge : 0.0, maxEdgeMs);
  graph.Stop();
  return 0;
}

}  // namespace

int main() { return Run(); }
